import { describe, expect, it } from 'vitest';

import { menuLabels } from '../i18n/menuLabels';
import { normalizeBinding } from './bindings';
import { ShortcutStore } from './shortcutStore';
import {
  bindingOwner,
  commandBindings,
  DEFAULT_BINDINGS,
  editorKeyMap,
  loadShortcutOverrides,
  normalizeOverrides,
  resolveBindings,
  saveShortcutOverrides,
  SHORTCUT_TABLE,
  shortcutMenuAccelerators,
  windowKeyMap,
  withOverride,
  type ShortcutOverrides,
} from './shortcuts';
import { STORAGE_KEYS } from './storageKeys';
import { MemoryStorage, throwingStorage } from './testStorage';

describe('shortcut table', () => {
  it('has the 44 entries in order, and every menu entry names a real menu item', () => {
    expect(SHORTCUT_TABLE).toHaveLength(44);
    expect(SHORTCUT_TABLE.slice(0, 3).map((e) => e.id)).toEqual(['new', 'open', 'openFolder']);
    expect(SHORTCUT_TABLE.at(-1)!.id).toBe('clear');
    const menuIds = new Set(Object.keys(menuLabels('en')));
    const menuKeys = Object.keys(shortcutMenuAccelerators(DEFAULT_BINDINGS));
    expect(menuKeys).toHaveLength(40);
    expect(menuKeys.filter((id) => !menuIds.has(id))).toEqual([]);
    expect(SHORTCUT_TABLE.filter((e) => !e.menu).map((e) => e.id)).toEqual(['toggleSource', 'codeComment', 'prevTab', 'nextTab']);
  });
});

describe('binding text', () => {
  it.each([
    ['Mod+s', 'Mod+S'],
    ['Alt+Shift+Mod+k', 'Mod+Shift+Alt+K'],
    ['Mod+f12', 'Mod+F12'],
    ['Mod+Shift+[', 'Mod+Shift+['],
    ['Shift+S', null],
    ['Mod+Mod+S', null],
    ['Mod+Ctrl+S', null],
    ['Mod+Shift', null],
    ['Mod+F13', null],
    ['', null],
    [42, null],
  ])('%j normalises to %j', (text, expected) => {
    expect(normalizeBinding(text)).toBe(expected);
  });
});

/** A few resolved bindings of the given overrides, by id. */
function resolvedFor(overrides: ShortcutOverrides, ids: string[]) {
  const resolved = resolveBindings(overrides) as Record<string, string>;
  return Object.fromEntries(ids.map((id) => [id, resolved[id]]));
}

describe('resolving the bindings', () => {
  it.each<[string, ShortcutOverrides, Record<string, string>]>([
    ['defaults', {}, { save: 'Mod+S', settings: 'Mod+,', toggleSource: 'Mod+/', bold: 'Mod+B' }],
    ['a free override is taken', { save: 'Mod+Alt+S' }, { save: 'Mod+Alt+S', saveAs: 'Mod+Shift+S' }],
    ['a reserved override falls back to the default', { bold: 'Mod+C', save: 'Mod+Shift+Z' }, { bold: 'Mod+B', save: 'Mod+S' }],
    ["an earlier entry's binding falls back to the default", { open: 'Mod+N' }, { new: 'Mod+N', open: 'Mod+O' }],
    ['a later entry whose default is taken by an earlier override is unset', { new: 'Mod+O' }, { new: 'Mod+O', open: '' }],
    [
      'rebinding bold to the mixed-mode key: the mode keeps it, bold its default',
      { bold: 'Mod+Shift+B' },
      { mixedMode: 'Mod+Shift+B', bold: 'Mod+B' },
    ],
    [
      'a freed default can be taken by a later entry',
      { mixedMode: 'Mod+Alt+M', bold: 'Mod+Shift+B' },
      { mixedMode: 'Mod+Alt+M', bold: 'Mod+Shift+B' },
    ],
    ['taking over the mode toggle leaves it unset', { save: 'Mod+/' }, { save: 'Mod+/', toggleSource: '' }],
  ])('%s', (_name, overrides, expected) => {
    expect(resolvedFor(overrides, Object.keys(expected))).toEqual(expected);
  });

  it('never yields one binding twice, whatever the overrides', () => {
    const everyoneWantsB = Object.fromEntries(SHORTCUT_TABLE.map((e) => [e.id, 'Mod+B']));
    const bound = Object.values(resolveBindings(everyoneWantsB)).filter((b) => b !== '');
    expect(new Set(bound).size).toBe(bound.length);
  });

  it('finds the owner of a binding', () => {
    expect(bindingOwner(DEFAULT_BINDINGS, 'Shift+Mod+b')).toBe('mixedMode');
    expect(bindingOwner(DEFAULT_BINDINGS, 'Mod+S', 'save')).toBeNull();
  });
});

describe('derived maps', () => {
  const bindings = resolveBindings({ save: 'Mod+Alt+S', settings: 'Mod+Shift+,', new: 'Mod+O' });

  it('window key map: commands without an editor action; empty while suspended', () => {
    const map = windowKeyMap(bindings);
    expect(map).toMatchObject({
      'Mod+Alt+S': 'save',
      'Mod+Shift+,': 'settings',
      'Mod+O': 'new',
      'Mod+/': 'toggleSourceMode',
      'Mod+Shift+[': 'prevTab',
      'Mod+Shift+V': 'browseMode',
    });
    expect(map['Mod+S']).toBeUndefined();
    expect(map['Mod+B']).toBeUndefined();
    expect(map['Mod+;']).toBeUndefined();
    expect(Object.values(map)).not.toContain('open');
    expect(windowKeyMap(bindings, true)).toEqual({});
    expect(commandBindings(bindings).has('Mod+Alt+S')).toBe(true);
  });

  it('editor key map: the editor actions', () => {
    expect(editorKeyMap(DEFAULT_BINDINGS)).toMatchObject({ 'Mod+B': 'bold', 'Mod+K': 'link', 'Mod+Shift+8': 'bullet-list', 'Mod+0': 'paragraph' });
    expect(Object.keys(editorKeyMap(DEFAULT_BINDINGS))).toHaveLength(20);
  });

  it('menu accelerators: CmdOrCtrl and key names, keyed by command for editor actions, null when unset', () => {
    const accelerators = shortcutMenuAccelerators(bindings);
    expect(accelerators).toMatchObject({
      save: 'CmdOrCtrl+Alt+S',
      settings: 'CmdOrCtrl+Shift+Comma',
      new: 'CmdOrCtrl+O',
      open: null,
      formatBold: 'CmdOrCtrl+B',
      formatLink: 'CmdOrCtrl+K',
      formatBulletList: 'CmdOrCtrl+Shift+8',
      close: 'CmdOrCtrl+W',
    });
    expect(accelerators.bold).toBeUndefined();
    expect(accelerators.toggleSource).toBeUndefined();
    expect(accelerators.formatRule).toBeUndefined();
    expect(Object.values(shortcutMenuAccelerators(bindings, true)).every((a) => a === null)).toBe(true);
  });
});

describe('stored overrides', () => {
  it('keeps only known ids with valid bindings, normalised', () => {
    expect(normalizeOverrides({ save: 'Alt+Mod+s', bogus: 'Mod+Q', bold: 'Ctrl+B', italic: 7 })).toEqual({ save: 'Mod+Alt+S' });
    expect(normalizeOverrides('nope')).toEqual({});
    expect(normalizeOverrides(['Mod+S'])).toEqual({});
  });

  it('round-trips, removes the key when empty and survives failing storage', () => {
    const storage = new MemoryStorage();
    saveShortcutOverrides(storage, { save: 'Mod+Alt+S' });
    expect(JSON.parse(storage.items.get(STORAGE_KEYS.shortcuts)!)).toEqual({ save: 'Mod+Alt+S' });
    expect(loadShortcutOverrides(storage)).toEqual({ save: 'Mod+Alt+S' });
    saveShortcutOverrides(storage, {});
    expect(storage.items.has(STORAGE_KEYS.shortcuts)).toBe(false);
    storage.items.set(STORAGE_KEYS.shortcuts, '{broken');
    expect(loadShortcutOverrides(storage)).toEqual({});
    expect(loadShortcutOverrides(throwingStorage)).toEqual({});
    expect(saveShortcutOverrides(throwingStorage, { save: 'Mod+Alt+S' })).toBe(false);
  });

  it('an override equal to the default is no override', () => {
    expect(withOverride({ save: 'Mod+Alt+S' }, 'save', 'Mod+s')).toEqual({});
    expect(withOverride({}, 'bold', 'Mod+Shift+B')).toEqual({ bold: 'Mod+Shift+B' });
    expect(withOverride({ bold: 'Mod+Shift+B' }, 'bold', null)).toEqual({});
  });

  it('the store stores, resolves and notifies on every change', () => {
    const storage = new MemoryStorage();
    const store = new ShortcutStore(storage);
    const seen: string[] = [];
    store.subscribe((b) => seen.push(b.save));
    store.setBinding('save', 'Mod+Alt+S');
    expect(new ShortcutStore(storage).bindings().save).toBe('Mod+Alt+S');
    store.restoreDefaults();
    expect(seen).toEqual(['Mod+Alt+S', 'Mod+S']);
    expect(storage.items.has(STORAGE_KEYS.shortcuts)).toBe(false);
  });
});
