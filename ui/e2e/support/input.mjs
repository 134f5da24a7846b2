// Real input through the DevTools protocol: mouse clicks on elements and key presses with modifiers.

const MODIFIERS = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };

/** Clicks the centre of the first element matching `selector` (or at `offsetX` from its left edge). */
export async function clickElement(host, selector, { offsetX = null } = {}) {
  const box = await host.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  })()`);
  await clickAt(host, { x: box.x + (offsetX ?? box.w / 2), y: box.y + box.h / 2 });
}

/** A left click at a point of the page (CSS pixels). */
export async function clickAt(host, { x, y }) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', clickCount: 1 });
  }
}

/** Moves the mouse to a point of the page (CSS pixels), with the left button held when `pressed`. */
export async function moveMouse(host, { x, y }, { pressed = false } = {}) {
  await host.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, button: pressed ? 'left' : 'none', buttons: pressed ? 1 : 0 });
}

/** A left-button drag from one point to another, moving in `steps` steps. */
export async function drag(host, from, to, { steps = 6 } = {}) {
  await moveMouse(host, from);
  await host.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...from, button: 'left', buttons: 1, clickCount: 1 });
  for (let i = 1; i <= steps; i++) {
    await moveMouse(host, { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }, { pressed: true });
  }
  await host.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...to, button: 'left', buttons: 0, clickCount: 1 });
}

/** Physical key codes and Windows key codes of the punctuation keys. */
const PUNCTUATION = {
  ',': ['Comma', 188],
  '.': ['Period', 190],
  '/': ['Slash', 191],
  ';': ['Semicolon', 186],
  "'": ['Quote', 222],
  '[': ['BracketLeft', 219],
  ']': ['BracketRight', 221],
  '-': ['Minus', 189],
  '=': ['Equal', 187],
  '\\': ['Backslash', 220],
  '`': ['Backquote', 192],
};
const NAMED_KEYS = { End: 35, Home: 36, Enter: 13, Escape: 27, Tab: 9, Backspace: 8, Delete: 46, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };

function keyCodes(key) {
  if (key in PUNCTUATION) return PUNCTUATION[key];
  if (/^[a-z]$/i.test(key)) return [`Key${key.toUpperCase()}`, key.toUpperCase().charCodeAt(0)];
  if (/^[0-9]$/.test(key)) return [`Digit${key}`, key.charCodeAt(0)];
  return [key, NAMED_KEYS[key] ?? 0];
}

/** Presses one key, e.g. press(host, 's', ['Control']), press(host, ',', ['Control']) or press(host, 'End'). */
export async function press(host, key, modifiers = []) {
  const mask = modifiers.reduce((m, name) => m | MODIFIERS[name], 0);
  const [code, keyCode] = keyCodes(key);
  const base = { modifiers: mask, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
  await host.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...base });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
}

/** Presses a key that types `char` (a key down with its text, as a keyboard sends it), e.g. typeKey(host, ' '). */
export async function typeKey(host, char) {
  const [code, keyCode] = char === ' ' ? ['Space', 32] : keyCodes(char);
  const base = { key: char, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
  await host.client.Input.dispatchKeyEvent({ type: 'keyDown', ...base, text: char, unmodifiedText: char });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
}

/** Types text as the keyboard would insert it. */
export async function typeText(host, text) {
  await host.client.Input.insertText({ text });
}

/**
 * Presses a key that an input method takes (key code 229, as Chromium reports it) and lets the
 * input method commit `text`: through a composition when `compose` is set, else directly.
 */
export async function imeKey(host, code, text, { shift = false, compose = false } = {}) {
  const base = { modifiers: shift ? MODIFIERS.Shift : 0, key: 'Process', code, windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 };
  await host.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...base });
  if (compose) await host.client.Input.imeSetComposition({ text, selectionStart: text.length, selectionEnd: text.length });
  await host.client.Input.insertText({ text });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
}
