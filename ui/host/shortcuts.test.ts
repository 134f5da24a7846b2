import { describe, expect, it } from 'vitest';

import { bindingFromKeyEvent, type KeyLike } from './shortcuts';

const key = (code: string, k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  code,
  key: k,
  ctrlKey: true,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

describe('bindingFromKeyEvent', () => {
  it.each([
    [key('KeyS', 's'), 'Mod+S'],
    [key('KeyS', 'S', { shiftKey: true }), 'Mod+Shift+S'],
    [key('KeyS', 'ß', { altKey: true, shiftKey: true }), 'Mod+Shift+Alt+S'],
    [key('Digit8', '*', { shiftKey: true }), 'Mod+Shift+8'],
    [key('Comma', ','), 'Mod+,'],
    [key('BracketRight', '}', { shiftKey: true }), 'Mod+Shift+]'],
    [key('F5', 'F5'), 'Mod+F5'],
    [key('KeyB', 'b', { ctrlKey: false, metaKey: true }), 'Mod+B'],
    [key('KeyB', 'b', { metaKey: true }), null], // both Ctrl and Cmd
    [key('KeyB', 'b', { ctrlKey: false }), null], // neither
    [key('Enter', 'Enter'), null],
    [key('IntlRo', 'a'), 'Mod+A'], // a produced letter when the code is unknown
  ])('%o → %s', (event, binding) => {
    expect(bindingFromKeyEvent(event)).toBe(binding);
  });
});
