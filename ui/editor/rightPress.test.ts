import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { rightPressGuard } from './rightPress';

/** An editor whose selection is a number, on a document object that an edit replaces. */
function editor() {
  const state = { doc: {}, selection: 1 };
  const restored: number[] = [];
  const guard = rightPressGuard<number>({
    read: () => ({ doc: state.doc, selection: state.selection }),
    same: (a, b) => a === b,
    restore: (selection) => {
      restored.push(selection);
      state.selection = selection;
    },
  });
  return { state, restored, guard };
}

function press(button: number, ctrlKey = false) {
  const event = { button, ctrlKey, defaultPrevented: false, preventDefault: () => (event.defaultPrevented = true) };
  return event as unknown as MouseEvent & { defaultPrevented: boolean };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('rightPressGuard', () => {
  it('prevents the right press and puts back a selection the opening menu moved', () => {
    const { state, restored, guard } = editor();
    const event = press(2);
    expect(guard.press(event)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    state.selection = 7; // the platform selected the word under the pointer
    guard.contextMenu();
    vi.runAllTimers();
    expect(restored).toEqual([1]);
  });

  it.each([
    ['a Ctrl+click (the context click of macOS), not prevented', press(0, true), [1]],
    ['a left press', press(0), []],
  ])('after %s', (_name, event, expected) => {
    const { state, restored, guard } = editor();
    expect(guard.press(event)).toBe(false);
    expect(event.defaultPrevented).toBe(false);
    state.selection = 7;
    guard.contextMenu();
    vi.runAllTimers();
    expect(restored).toEqual(expected);
  });

  it('leaves the selection when the document changed, when nothing moved, and for a keyboard menu', () => {
    const edited = editor();
    edited.guard.press(press(2));
    edited.state.doc = {};
    edited.state.selection = 9;
    edited.guard.contextMenu();

    const still = editor();
    still.guard.press(press(2));
    still.guard.contextMenu();

    const keyboard = editor();
    keyboard.state.selection = 4;
    keyboard.guard.contextMenu();

    vi.runAllTimers();
    expect([edited.restored, still.restored, keyboard.restored]).toEqual([[], [], []]);
  });
});
