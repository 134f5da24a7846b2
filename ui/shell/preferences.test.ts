import { describe, expect, it } from 'vitest';

import type { HostClient, Messages } from '../host';
import { translate } from '../i18n/catalog';
import { LanguageController } from '../settings/language';
import { SettingsStore } from '../settings/settingsStore';
import { ShortcutStore } from '../settings/shortcutStore';
import { STORAGE_KEYS } from '../settings/storageKeys';
import { MemoryStorage } from '../settings/testStorage';
import { ThemeController } from '../settings/theme';
import { ShellPreferences } from './preferences';
import { ShellController } from './ShellController';

type Call = [name: string, arg?: unknown];

/**
 * A host that records every call. Commands answer nothing, lists are empty, events never fire,
 * and the association commands fail as they do while the host side is not built.
 */
function fakeHost(overrides: Partial<Record<keyof HostClient, (...args: unknown[]) => unknown>> = {}) {
  const calls: Call[] = [];
  const answers: Partial<Record<string, (...args: unknown[]) => unknown>> = {
    recentList: async () => [],
    takePendingOpen: async () => null,
    assocStatus: async () => Promise.reject('assoc_status: this command is not built yet'),
    assocAddOpenWith: async () => Promise.reject('assoc_add_open_with: this command is not built yet'),
    setShortcuts: () => undefined,
    ...overrides,
  };
  const host = new Proxy({ environment: 'qt' } as unknown as HostClient, {
    get(_target, name: string) {
      if (name === 'environment') return 'qt';
      if (name === 'then') return undefined;
      return (...args: unknown[]) => {
        calls.push([name, args[0]]);
        if (answers[name]) return answers[name]!(...args);
        if (name.startsWith('on')) return Promise.resolve(() => undefined);
        return Promise.resolve(undefined);
      };
    },
  });
  return { host, calls };
}

function shell(storage = new MemoryStorage(), hostOverrides = {}) {
  const { host, calls } = fakeHost(hostOverrides);
  const language = new LanguageController({ storage, root: null, platformLanguage: () => 'zh-CN' });
  const theme = new ThemeController({ storage, root: null, colorScheme: null });
  const messages: Messages = { t: (key, vars) => language.text(key as never, vars), has: () => true };
  const shortcuts = new ShortcutStore(storage);
  const controller = new ShellController({ host, messages, language, theme, settings: new SettingsStore(storage), shortcuts, storage });
  controller.start();
  return { controller, calls, storage, shortcuts };
}

/** The menu and window-theme pushes among the recorded calls, in order, in a readable form. */
function pushes(calls: Call[]): string[] {
  return calls.flatMap(([name, arg]) => {
    if (name === 'setMenuLabels') return [`labels:${(arg as Record<string, string>).save}`];
    if (name === 'setMenuChecked') return [`checked:${[...(arg as string[])].join(',')}`];
    if (name === 'setWindowTheme') return [`dark:${String(arg)}`];
    return [];
  });
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('what the shell pushes to the host', () => {
  it('at start: labels, check marks, the window theme, accelerators and the window key map', () => {
    const { calls } = shell();
    expect(pushes(calls)).toEqual(['labels:保存', 'checked:editMode,langAuto,themeSystem', 'dark:false']);
    const accelerators = calls.find(([name]) => name === 'setMenuAccelerators')![1] as Record<string, string | null>;
    expect(accelerators).toMatchObject({ save: 'CmdOrCtrl+S', settings: 'CmdOrCtrl+Comma', formatBold: 'CmdOrCtrl+B' });
    const keys = calls.find(([name]) => name === 'setShortcuts')![1] as Record<string, string>;
    expect(keys).toMatchObject({ 'Mod+S': 'save', 'Mod+,': 'settings', 'Mod+/': 'toggleSourceMode' });
  });

  it('labels then check marks on a language change; check marks on theme and mode changes', async () => {
    const { controller, calls } = shell();
    calls.length = 0;
    controller.dispatcher.dispatch('langEn');
    controller.dispatcher.dispatch('themeDark');
    controller.dispatcher.dispatch('browseMode');
    controller.dispatcher.dispatch('langZh');
    await settle();
    expect(pushes(calls)).toEqual([
      'labels:Save',
      'checked:editMode,langEn,themeSystem',
      'dark:true',
      'checked:editMode,langEn,themeDark',
      'checked:browseMode,langEn,themeDark',
      'labels:保存',
      'checked:browseMode,langZh,themeDark',
    ]);
  });

  it('clears the accelerators and the key map while the preferences dialog is open, and restores them', () => {
    const { controller, calls } = shell();
    calls.length = 0;
    controller.dispatcher.dispatch('settings');
    expect(controller.preferences.getState().dialog).toEqual({ kind: 'settings' });
    const last = (name: string) => calls.filter(([n]) => n === name).at(-1)![1] as Record<string, unknown>;
    expect(Object.values(last('setMenuAccelerators')).every((a) => a === null)).toBe(true);
    expect(Object.keys(last('setMenuAccelerators'))).toHaveLength(40);
    expect(last('setShortcuts')).toEqual({});
    controller.preferences.closeDialog();
    expect(last('setMenuAccelerators')).toMatchObject({ save: 'CmdOrCtrl+S', formatBold: 'CmdOrCtrl+B' });
    expect(last('setShortcuts')).toMatchObject({ 'Mod+S': 'save', 'Mod+,': 'settings' });
  });

  it('sends a rebound shortcut to the menu and the key map, and stores it', () => {
    const { calls, storage, shortcuts } = shell();
    calls.length = 0;
    shortcuts.setBinding('save', 'Mod+Alt+S');
    expect(calls.find(([name]) => name === 'setShortcuts')![1]).toMatchObject({ 'Mod+Alt+S': 'save' });
    expect(calls.find(([name]) => name === 'setMenuAccelerators')![1]).toMatchObject({ save: 'CmdOrCtrl+Alt+S' });
    expect(JSON.parse(storage.getItem(STORAGE_KEYS.shortcuts)!)).toEqual({ save: 'Mod+Alt+S' });
  });

  it('menu "openWith" shows its failure gracefully while the host side is missing', async () => {
    const { controller } = shell();
    controller.dispatcher.dispatch('openWith');
    await settle();
    expect(controller.getState().status).toEqual({ key: 'openWith.failed' });
    expect(controller.getState().error).toBeNull();
    expect(translate('en', 'openWith.failed')).toContain('Open With');
  });

  it('menu "openWith" names the target when the host adds it', async () => {
    const { controller } = shell(new MemoryStorage(), { assocAddOpenWith: async () => ({ supported: true, target: '/Applications/Inkora.app' }) });
    controller.dispatcher.dispatch('openWith');
    await settle();
    expect(controller.getState().status).toEqual({ key: 'openWith.done', vars: { target: '/Applications/Inkora.app' } });
  });
});

describe('preferences outside the menu', () => {
  function preferences(assocAnswers: unknown[]) {
    const storage = new MemoryStorage();
    const { host } = fakeHost({ assocStatus: async () => assocAnswers.shift() });
    const listeners = new Map<string, (event: unknown) => void>();
    const target = { addEventListener: (type: string, f: (event: unknown) => void) => listeners.set(type, f), removeEventListener: () => undefined };
    const toasts: string[] = [];
    let assoc: unknown = null;
    const settings = new SettingsStore(storage);
    const prefs = new ShellPreferences(
      {
        host,
        language: new LanguageController({ storage, root: null, platformLanguage: () => 'en' }),
        theme: new ThemeController({ storage, root: null, colorScheme: null }),
        settings,
        shortcuts: new ShortcutStore(storage),
        style: null,
        window: target as never,
      },
      {
        mode: () => 'edit',
        assoc: () => assoc as never,
        setAssoc: (next) => (assoc = next),
        showToast: (key) => toasts.push(key),
        setStatus: () => undefined,
        showError: () => undefined,
        languageChanged: () => undefined,
      },
    );
    prefs.start();
    return { prefs, settings, toasts, fire: (type: string, event: unknown) => listeners.get(type)!(event) };
  }

  const status = (...owned: boolean[]) => ({ supported: true, openWithSupported: true, registered: true, extensions: owned.map((isDefault, i) => ({ ext: `.e${i}`, isDefault })) });

  it('a focus refresh toasts once the app has become the default app', async () => {
    const { toasts, fire } = preferences([status(true, false), status(true, true), status(true, true)]);
    await settle();
    fire('focus', {});
    await settle();
    fire('focus', {});
    await settle();
    expect(toasts).toEqual(['settings.defaultAppApplied']);
  });

  it('Ctrl + wheel steps the font scale per 40 px, not while the dialog is open, not when handled', async () => {
    const { prefs, settings, fire } = preferences([]);
    const wheel = (deltaY: number, extra: Record<string, unknown> = {}) => {
      let prevented = false;
      fire('wheel', { deltaY, deltaMode: 0, ctrlKey: true, metaKey: false, defaultPrevented: false, preventDefault: () => (prevented = true), ...extra });
      return prevented;
    };
    expect(wheel(-25)).toBe(true);
    expect(settings.settings().fontScale).toBe('normal');
    wheel(-25);
    expect(settings.settings().fontScale).toBe('large');
    expect(wheel(100, { ctrlKey: false })).toBe(false);
    wheel(100, { defaultPrevented: true });
    expect(settings.settings().fontScale).toBe('large');
    prefs.openSettings();
    expect(wheel(100)).toBe(false);
    prefs.closeDialog();
    wheel(40);
    expect(settings.settings().fontScale).toBe('normal');
  });
});
