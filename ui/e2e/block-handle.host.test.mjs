// The block drag handle in the real host window with real mouse input: the handle follows the
// pointer to the block under it (not in reading mode), a block dragged below another moves there
// in one undoable step and the save moves only its lines, a drop on its own place or after Escape
// changes nothing, and a block far down a long (windowed) document moves as well.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { drag, moveMouse, press } from './support/input.mjs';
import { TOP_BLOCKS, openInHost, saveByKey, scrollTo, textPoint } from './support/rich.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-handle-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

/**
 * The handle's centre once it stands at the block holding `text`, hovered at its first character.
 * The pointer moves again while the view settles: a scroll of the pane (the long-document window
 * keeping its place) hides the handle until the next move, as it does for a user.
 */
async function handleAt(host, text) {
  const placed = `(() => {
    const handle = document.querySelector('.block-drag-handle.is-visible');
    if (!handle) return false;
    const block = [...document.querySelectorAll(${JSON.stringify(TOP_BLOCKS)})].find((el) => el.textContent.includes(${JSON.stringify(text)}));
    const h = handle.getBoundingClientRect(), b = block.getBoundingClientRect();
    return Math.abs(h.top - b.top - 2) < 1 && Math.abs(h.left - (b.left - 26)) < 1;
  })()`;
  for (let tries = 0; ; tries++) {
    await moveMouse(host, await textPoint(host, text));
    const shown = await host.waitFor(placed, 1000).catch((error) => (tries < 10 ? false : Promise.reject(error)));
    if (shown) break;
  }
  return host.evaluate(`(() => {
    const r = document.querySelector('.block-drag-handle').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
}

/** A point in the lower part of the block holding `text` (below its middle). */
const lowerPart = (host, text) =>
  host.evaluate(`(() => {
    const block = [...document.querySelectorAll(${JSON.stringify(TOP_BLOCKS)})].find((el) => el.textContent.includes(${JSON.stringify(text)}));
    const r = block.getBoundingClientRect();
    return { x: r.left + 20, y: r.bottom - 2 };
  })()`);

const TEXT = ['# First  heading', '', 'Second   paragraph, *kept* as written.', '', '- third', '- list', '', 'Fourth  __para__.', ''].join('\n');

describe('the block handle in the host window', () => {
  test('a block dragged below another moves there as one undoable step; the save moves only its lines; a drop in place or after Escape does nothing', async () => {
    const { host, file } = await openInHost(dir, 'drag.md', TEXT);
    try {
      // The handle follows the pointer from block to block.
      await handleAt(host, 'Second');
      let handle = await handleAt(host, 'First');
      // Dropped on its own place: no drop line, no change.
      await drag(host, handle, { x: handle.x, y: handle.y + 4 });
      await new Promise((ok) => setTimeout(ok, 200));
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), false);

      // Escape during a drag cancels it: the drop line goes and the release moves nothing.
      handle = await handleAt(host, 'First');
      const target = await lowerPart(host, 'third');
      await host.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...handle, button: 'left', buttons: 1, clickCount: 1 });
      await moveMouse(host, target, { pressed: true });
      await host.waitFor(`document.querySelector('.block-drop-line.is-visible') !== null`);
      await press(host, 'Escape');
      await host.waitFor(`document.querySelector('.block-drop-line.is-visible') === null`);
      await host.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...target, button: 'left', buttons: 0, clickCount: 1 });
      await new Promise((ok) => setTimeout(ok, 200));
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), false);

      handle = await handleAt(host, 'First');
      await drag(host, handle, target);
      await host.waitFor(`document.querySelector('.md-editor').lastElementChild.textContent.includes('Fourth')`);
      await host.waitFor(`document.querySelector('.md-editor').children[2].textContent.includes('First')`);
      assert.equal(await host.evaluate(`document.querySelector('.block-drop-line.is-visible, .md-editor.is-block-dragging')`), null);
      await saveByKey(host);
      const lines = TEXT.split('\n');
      assert.equal(readFileSync(file, 'utf8'), [...lines.slice(2, 7), ...lines.slice(0, 2), ...lines.slice(7)].join('\n'));

      // One undo puts it back.
      await press(host, 'z', ['Control']);
      await host.waitFor(`document.querySelector('.md-editor').firstElementChild.textContent.includes('First')`);
      await saveByKey(host);
      assert.equal(readFileSync(file, 'utf8'), TEXT);

      // Reading mode offers no handle.
      await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'browseMode' })`);
      await host.waitFor(`document.querySelector('.rich-editor.is-browse') !== null`);
      await moveMouse(host, await textPoint(host, 'Second'));
      await moveMouse(host, await textPoint(host, 'Fourth'));
      await new Promise((ok) => setTimeout(ok, 300));
      assert.equal(await host.evaluate(`document.querySelector('.block-drag-handle.is-visible')`), null);
    } finally {
      await host.stop();
    }
  });

  test('a heading far down a windowed document is dragged below the paragraph after it', async () => {
    const parts = Array.from({ length: 450 }, (_, i) => (i === 430 ? '## Far heading' : `Paragraph ${i} with some words.`));
    const text = parts.join('\n\n') + '\n';
    const { host, file } = await openInHost(dir, 'long.md', text, { windowed: true });
    try {
      // Long enough to be held in sections: the heading and the paragraph after it may lie in two.
      assert.ok(await host.evaluate(`document.querySelectorAll('.md-editor > .md-section').length > 1`));
      await scrollTo(host, '.md-editor h2');
      const handle = await handleAt(host, 'Far heading');
      await drag(host, handle, await lowerPart(host, 'Paragraph 431 '));
      await saveByKey(host);
      const moved = [...parts];
      [moved[430], moved[431]] = [moved[431], moved[430]];
      assert.equal(readFileSync(file, 'utf8'), moved.join('\n\n') + '\n');
    } finally {
      await host.stop();
    }
  });
});
