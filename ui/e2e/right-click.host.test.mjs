// A right-button click in either editor pane of the real host window leaves the selection where
// it was (the context menu acts on it), while a left click still moves the caret.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { press } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-right-click-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const TEXT = '# Right click\n\nThe first paragraph, selected.\n\nA middle paragraph.\n\nThe last paragraph, clicked.\n';

/** The point a few characters into the first element matching `selector` whose text starts with `prefix`. */
function pointIn(host, selector, prefix) {
  return host.evaluate(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.startsWith(${JSON.stringify(prefix)}));
    const r = el.getBoundingClientRect();
    return { x: r.left + 40, y: r.top + Math.min(r.height / 2, 10) };
  })()`);
}

async function click(host, point, button) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, ...point, button, clickCount: 1 });
  }
}

const selectedText = (host) => host.evaluate(`getSelection().toString()`);

/** Selects the line at `start` with Home, Shift+End; right-clicks at `elsewhere`; the selection stays. */
async function rightClickKeepsSelection(host, start, elsewhere) {
  await click(host, start, 'left');
  await press(host, 'Home');
  await press(host, 'End', ['Shift']);
  const selected = await selectedText(host);
  assert.equal(selected, 'The first paragraph, selected.');
  await click(host, elsewhere, 'right');
  await new Promise((ok) => setTimeout(ok, 200));
  assert.equal(await selectedText(host), selected);
  // A left click still places the caret.
  await click(host, elsewhere, 'left');
  await host.waitFor(`getSelection().isCollapsed && getSelection().anchorNode.textContent.startsWith('The last')`);
}

test('a right click keeps the selection in the rich editor and in the source editor', async () => {
  const file = join(dir, 'right.md');
  writeFileSync(file, TEXT);
  const host = await startHost([file]);
  try {
    await host.waitFor(`document.querySelector('.md-editor > p') !== null`);
    await rightClickKeepsSelection(host, await pointIn(host, '.md-editor > p', 'The first'), await pointIn(host, '.md-editor > p', 'The last'));

    await host.evaluate(`window.__inkora.shell.dispatch('sourceMode')`);
    await host.waitFor(`document.querySelector('.source-pane .cm-line') !== null`);
    await rightClickKeepsSelection(host, await pointIn(host, '.source-pane .cm-line', 'The first'), await pointIn(host, '.source-pane .cm-line', 'The last'));
  } finally {
    await host.stop();
  }
});
