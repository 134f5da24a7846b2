// The reference pane in the real host window: with one tab the split toggle only says that two are
// needed; with two it shows the other tab read-only beside the document, and dragging the divider
// far to the left keeps the pane within its limits.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { makePng } from './support/images.mjs';
import { clickElement } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-reference-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

test('the split toggle shows the other tab read-only, and the divider keeps its limits', async () => {
  const a = join(dir, 'a.md');
  const b = join(dir, 'b.md');
  writeFileSync(a, '# Alpha\n\nThe first document.\n');
  writeFileSync(b, '---\ntitle: x\n---\n# Beta\n\nThe reference text.\n');
  const host = await startHost([a]);
  try {
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Alpha')`);
    await clickElement(host, '.split-toggle');
    await host.waitFor(`document.querySelector('.toast')?.textContent === 'Open at least two tabs to use the reference pane'`);
    assert.equal(await host.evaluate(`document.querySelector('.reference-pane')`), null);

    assert.equal(await host.evaluate(`window.__inkora.shell.openPath(${JSON.stringify(b)})`), true);
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Beta')`);
    await clickElement(host, '.split-toggle');
    await host.waitFor(`document.querySelector('.reference-pane .md-editor') !== null`);
    assert.equal(await host.evaluate(`document.querySelector('.reference-pane .md-editor').textContent.includes('The first document.')`), true);
    assert.equal(await host.evaluate(`document.querySelector('.reference-pane .md-editor').getAttribute('contenteditable')`), 'false');
    assert.equal(await host.evaluate(`document.querySelector('.split-toggle').getAttribute('aria-pressed')`), 'true');

    const box = await host.evaluate(`(() => {
      const d = document.querySelector('.split-divider').getBoundingClientRect();
      const body = document.querySelector('.document-body').getBoundingClientRect();
      return { x: d.left + d.width / 2, y: d.top + d.height / 2, left: body.left, width: body.width };
    })()`);
    const { Input } = host.client;
    await Input.dispatchMouseEvent({ type: 'mousePressed', x: box.x, y: box.y, button: 'left', clickCount: 1 });
    assert.equal(await host.evaluate(`document.body.classList.contains('is-split-resizing')`), true);
    await Input.dispatchMouseEvent({ type: 'mouseMoved', x: box.left + 5, y: box.y, button: 'left', buttons: 1 });
    await Input.dispatchMouseEvent({ type: 'mouseReleased', x: box.left + 5, y: box.y, button: 'left', clickCount: 1 });
    const ratio = await host.evaluate(`parseFloat(document.querySelector('.document-body').style.getPropertyValue('--split-ratio')) / 100`);
    assert.ok(Math.abs(ratio - Math.min(0.8, 1 - 320 / box.width)) < 0.001, `share ${ratio} of ${box.width}`);
    assert.equal(await host.evaluate(`document.body.classList.contains('is-split-resizing')`), false);

    await clickElement(host, '.reference-close');
    await host.waitFor(`document.querySelector('.reference-pane') === null`);
  } finally {
    await host.stop();
  }
});

test('the reference shows its own folder’s pictures, follows its links from there and draws its previews again when the theme changes', async () => {
  // Both documents name "pic.png", each in a folder of its own: 12 pixels wide beside the first,
  // 30 beside the second.
  const first = join(dir, 'first');
  const second = join(dir, 'second');
  mkdirSync(first);
  mkdirSync(second);
  writeFileSync(join(first, 'pic.png'), makePng(12, 8, () => [200, 40, 40, 255]));
  writeFileSync(join(second, 'pic.png'), makePng(30, 8, () => [40, 40, 200, 255]));
  const a = join(first, 'notes.md');
  const b = join(second, 'notes.md');
  mkdirSync(join(first, 'sub'));
  writeFileSync(join(first, 'sub', 'next.md'), '# Next\n');
  writeFileSync(a, '# Reference\n\n![pic](pic.png) and [the next note](sub/next.md).\n\n```mermaid\nflowchart LR\n  A[Start] --> B[End]\n```\n');
  writeFileSync(b, '# Active\n\n![pic](pic.png)\n');
  const host = await startHost([a]);
  try {
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Reference')`);
    assert.equal(await host.evaluate(`window.__inkora.shell.openPath(${JSON.stringify(b)})`), true);
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Active')`);
    await clickElement(host, '.split-toggle');
    const width = (pane) => `document.querySelector('${pane} img.md-image')?.naturalWidth`;
    await host.waitFor(`${width('.reference-pane')} > 0 && ${width('.rich-pane')} > 0`, 15000);
    assert.equal(await host.evaluate(width('.reference-pane')), 12);
    assert.equal(await host.evaluate(width('.rich-pane')), 30);

    const diagram = `document.querySelector('.reference-pane .md-code-wrap[data-lang="mermaid"] .md-preview svg')`;
    await host.waitFor(`${diagram} !== null`, 20000);
    await host.evaluate(`${diagram}.dataset.drawnBefore = '1'; true`);
    await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'themeDark' })`);
    await host.waitFor(`document.documentElement.dataset.theme === 'dark'`);
    // A new drawing, in the dark theme's colours.
    await host.waitFor(`${diagram} !== null && !${diagram}.dataset.drawnBefore && getComputedStyle(${diagram}.querySelector('text') ?? document.body).fill !== 'rgb(0, 0, 0)'`, 20000);
    // Pictures of both panes stay their own after the redraw.
    assert.equal(await host.evaluate(width('.reference-pane')), 12);
    assert.equal(await host.evaluate(width('.rich-pane')), 30);

    // A relative link of the reference leads from the reference's folder.
    await clickElement(host, '.reference-pane a');
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Next')`);
    assert.equal(await host.evaluate(`window.__inkora.shell.tabs().length`), 3);
  } finally {
    await host.stop();
  }
});
