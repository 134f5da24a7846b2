// The tab bar of the real host window with more tabs than fit: the active tab is always in view.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-tabs-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const COUNT = 24;

/** The active tab's place against the visible part of the strip (its horizontal bounds). */
const activePlace = (host) =>
  host.evaluate(`(() => {
    const strip = document.querySelector('.tab-bar').getBoundingClientRect();
    const tab = document.querySelector('.tab.is-active');
    const box = tab.getBoundingClientRect();
    return { name: tab.querySelector('.tab-name').textContent, inView: box.left >= strip.left - 0.5 && box.right <= strip.right + 0.5 };
  })()`);

test('the active tab stays in view when many tabs are opened and when activation wraps around; the wheel scrolls the strip', async () => {
  const files = Array.from({ length: COUNT }, (_, i) => {
    const file = join(dir, `chapter-${String(i + 1).padStart(2, '0')}-a-rather-long-name.md`);
    writeFileSync(file, `# Chapter ${i + 1}\n\nText.\n`);
    return file;
  });
  const host = await startHost([files[0]]);
  try {
    await host.waitFor(`document.querySelector('.tab.is-active') !== null`);
    for (const file of files.slice(1)) {
      assert.equal(await host.evaluate(`window.__inkora.shell.openPath(${JSON.stringify(file)})`), true);
      const place = await activePlace(host);
      assert.deepEqual(place, { name: file.slice(dir.length + 1), inView: true });
    }
    assert.ok(await host.evaluate(`(() => { const s = document.querySelector('.tab-bar'); return s.scrollWidth > s.clientWidth * 2; })()`), 'more tabs than fit');

    // Right arrow on the last tab activates the first, far out of view until then.
    await clickElement(host, '.tab.is-active .tab-name');
    await press(host, 'ArrowRight');
    await host.waitFor(`window.__inkora.shell.activeId() === window.__inkora.shell.tabs()[0].id`);
    assert.deepEqual(await activePlace(host), { name: 'chapter-01-a-rather-long-name.md', inView: true });
    // A mouse wheel over the strip scrolls it sideways.
    const strip = await host.evaluate(`(() => { const r = document.querySelector('.tab-bar').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
    await host.client.Input.dispatchMouseEvent({ type: 'mouseWheel', ...strip, deltaX: 0, deltaY: 240 });
    await host.waitFor(`document.querySelector('.tab-bar').scrollLeft > 100`);
    // And the previous-tab shortcut from there goes back to the last one.
    await press(host, '[', ['Control', 'Shift']);
    await host.waitFor(`window.__inkora.shell.activeId() === window.__inkora.shell.tabs()[${COUNT - 1}].id`);
    assert.equal((await activePlace(host)).inView, true);
  } finally {
    await host.stop();
  }
});
