// Real input through the DevTools protocol: mouse clicks on elements and key presses with modifiers.

const MODIFIERS = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };

/** Clicks the centre of the first element matching `selector` (or at `offsetX` from its left edge). */
export async function clickElement(host, selector, { offsetX = null } = {}) {
  const box = await host.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  })()`);
  const x = box.x + (offsetX ?? box.w / 2);
  const y = box.y + box.h / 2;
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', clickCount: 1 });
  }
}

/** Presses one key, e.g. press(host, 's', ['Control']) or press(host, 'End'). */
export async function press(host, key, modifiers = []) {
  const mask = modifiers.reduce((m, name) => m | MODIFIERS[name], 0);
  const single = key.length === 1;
  const code = single ? (/[a-z]/i.test(key) ? `Key${key.toUpperCase()}` : key) : key;
  const keyCode = single ? key.toUpperCase().charCodeAt(0) : { End: 35, Home: 36, Enter: 13 }[key] ?? 0;
  const base = { modifiers: mask, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
  await host.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...base });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
}

/** Types text as the keyboard would insert it. */
export async function typeText(host, text) {
  await host.client.Input.insertText({ text });
}
