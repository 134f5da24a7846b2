import { describe, expect, test } from 'vitest';

import { confirmTakeover, IDLE, press, startRecording, type RecorderState } from './shortcutRecorder';
import { resolveBindings, shortcutMenuAccelerators, type ShortcutOverrides } from './shortcuts';

/** A key press as the browser reports it: "Ctrl+Shift+KeyB", "Escape", "KeyB". */
function key(text: string, repeat = false) {
  const parts = text.split('+');
  const code = parts.pop()!;
  const key = code === 'Escape' ? 'Escape' : code.replace(/^Key|^Digit/, '').toLowerCase();
  return { code, key, ctrlKey: parts.includes('Ctrl'), metaKey: parts.includes('Meta'), shiftKey: parts.includes('Shift'), altKey: parts.includes('Alt'), repeat };
}

/** Records for `id`, pressing `keys` in turn; the final state and overrides. */
function record(id: Parameters<typeof startRecording>[1], keys: string[], overrides: ShortcutOverrides = {}) {
  let state: RecorderState = startRecording(IDLE, id);
  let current = overrides;
  for (const k of keys) {
    if (k === 'confirm') {
      const step = confirmTakeover(state, current);
      state = step.state;
      if (step.store) current = step.store;
      continue;
    }
    const step = press(state, key(k), current);
    state = step.state;
    if (step.store) current = step.store;
  }
  return { state, overrides: current, bindings: resolveBindings(current) };
}

describe('recording a shortcut', () => {
  test.each([
    ['a free combination is stored', 'bold', ['Ctrl+Alt+KeyB'], { bold: 'Mod+Alt+B' }, null],
    ['the default again removes the override', 'bold', ['Ctrl+KeyB'], {}, null],
    ['no Ctrl or Cmd', 'bold', ['KeyB'], {}, 'settings.shortcutNeedMod'],
    ['both Ctrl and Cmd', 'bold', ['Ctrl+Meta+KeyB'], {}, 'settings.shortcutNeedMod'],
    ['a reserved combination', 'bold', ['Ctrl+KeyC'], {}, 'settings.shortcutReserved'],
    ['a combination of another entry', 'bold', ['Ctrl+KeyS'], {}, 'settings.shortcutConflict'],
    ['the mode toggle offers a takeover', 'bold', ['Ctrl+Slash'], {}, 'settings.shortcutTakeover'],
  ])('%s', (_name, id, keys, overrides, message) => {
    const result = record(id as 'bold', keys);
    expect(result.overrides).toEqual(overrides);
    expect(result.state.message?.key ?? null).toBe(message);
  });

  test('a repeat and a lone modifier are ignored; Escape stops', () => {
    let state = startRecording(IDLE, 'save');
    state = press(state, key('Ctrl+KeyJ', true), {}).state;
    expect(state.recording).toBe('save');
    state = press(state, { ...key('Ctrl+KeyJ'), key: 'Control' }, {}).state;
    expect(state.recording).toBe('save');
    expect(press(state, key('Escape'), {}).state).toEqual(IDLE);
  });

  test('taking over the mode toggle leaves it unset until it records anew; Escape restores both', () => {
    const taken = record('save', ['Ctrl+Slash', 'confirm']);
    expect(taken.state.recording).toBe('toggleSource');
    expect(taken.state.message?.key).toBe('settings.shortcutTakeoverHint');
    expect(taken.bindings.save).toBe('Mod+/');
    expect(taken.bindings.toggleSource).toBe('');
    const step = press(taken.state, key('Escape'), taken.overrides);
    expect(step.store).toEqual({});
    expect(resolveBindings(step.store!).toggleSource).toBe('Mod+/');
    expect(resolveBindings(step.store!).save).toBe('Mod+S');
  });

  test('a new combination for the toggle completes the takeover', () => {
    const done = record('bold', ['Ctrl+Slash', 'confirm', 'Ctrl+Shift+KeyJ']);
    expect(done.state).toEqual(IDLE);
    expect(done.bindings.bold).toBe('Mod+/');
    expect(done.bindings.toggleSource).toBe('Mod+Shift+J');
    // The menu hears the new combinations; the freed default of bold is no accelerator any more.
    expect(shortcutMenuAccelerators(done.bindings)).toMatchObject({ formatBold: 'CmdOrCtrl+Slash', new: 'CmdOrCtrl+N' });
  });
});

describe('format keys inside the rich editor', async () => {
  const { editorKeyOutcome } = await import('../editor/shortcutKeys');
  const { commandBindings, editorKeyMap } = await import('./shortcuts');
  const source = (overrides: ShortcutOverrides) => {
    const bindings = resolveBindings(overrides);
    return { editorKeys: () => editorKeyMap(bindings), commandBindings: () => commandBindings(bindings) };
  };

  test.each([
    ['the default runs its action', {}, 'Mod+B', { run: 'bold' }],
    ['rebinding bold leaves Mod+B swallowed', { bold: 'Mod+Alt+B' }, 'Mod+B', 'swallow'],
    ['and its new combination runs it', { bold: 'Mod+Alt+B' }, 'Mod+Alt+B', { run: 'bold' }],
    ['a command that takes Mod+B gets it', { bold: 'Mod+Alt+B', save: 'Mod+B' }, 'Mod+B', 'pass'],
    ['command bindings pass to the window', {}, 'Mod+S', 'pass'],
  ])('%s', (_name, overrides, binding, outcome) => {
    expect(editorKeyOutcome(binding, source(overrides as ShortcutOverrides))).toEqual(outcome);
  });
});
