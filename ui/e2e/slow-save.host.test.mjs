// Saving in the real host window while the disk is slow: what the user does during the write is
// neither lost nor mistaken for a change on disk.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickAt, clickElement, press, typeKey } from './support/input.mjs';
import { waitForDocument } from './support/window.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-slow-save-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

/** Long enough that the keys typed after Ctrl+S surely arrive before the write ends. */
const WRITE_DELAY_MS = 2000;

const dirtyOf = (host, name) =>
  host.evaluate(`window.__inkora.shell.tabs().find((tab) => tab.path.endsWith('/${name}')).dirty`);

async function typeAtEnd(host, selector, text) {
  await clickElement(host, selector);
  await press(host, 'End');
  for (const char of text) await typeKey(host, char);
}

test('typing during a slow save stays unsaved and the next Ctrl+S writes it; a tab switch during one keeps the saved tab clean', async () => {
  const a = join(dir, 'a.md');
  const b = join(dir, 'b.md');
  writeFileSync(a, '# A\n\nFirst line.\n');
  writeFileSync(b, '# B\n\nOther file.\n');
  const host = await startHost([a]);
  try {
    await waitForDocument(host, 'a.md');
    await host.control('test_delay_writes', { ms: WRITE_DELAY_MS });

    // Typing while the write is on its way.
    await typeAtEnd(host, '.md-editor > p', ' one');
    await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
    await press(host, 's', ['Control']);
    for (const char of ' two') await typeKey(host, char);
    assert.equal(readFileSync(a, 'utf8'), '# A\n\nFirst line.\n', 'the keys arrived before the write ended');
    await host.waitFor(`window.__inkora.shell.richText().includes('First line. one two')`);
    await host.waitFor(`document.querySelector('.toast') !== null`);
    assert.equal(readFileSync(a, 'utf8'), '# A\n\nFirst line. one\n');
    assert.equal(await dirtyOf(host, 'a.md'), true);
    await press(host, 's', ['Control']);
    await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`, 10000);
    assert.equal(readFileSync(a, 'utf8'), '# A\n\nFirst line. one two\n');

    // Switching to another tab while the write is on its way.
    assert.equal(await host.evaluate(`window.__inkora.shell.openPath(${JSON.stringify(b)})`), true);
    await waitForDocument(host, 'b.md');
    await clickElement(host, '.tab:not(.is-active) .tab-name');
    await waitForDocument(host, 'a.md');
    await typeAtEnd(host, '.md-editor > p', ' three');
    await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
    await press(host, 's', ['Control']);
    await clickElement(host, '.tab:not(.is-active) .tab-name');
    await waitForDocument(host, 'b.md');
    assert.equal(await dirtyOf(host, 'a.md'), true, 'switched before the write ended');
    await host.waitFor(`!window.__inkora.shell.tabs().find((tab) => tab.path.endsWith('/a.md')).dirty`, 10000);
    assert.equal(readFileSync(a, 'utf8'), '# A\n\nFirst line. one two three\n');

    // Its next save is no conflict.
    await host.control('test_delay_writes', { ms: 0 });
    await clickElement(host, '.tab:not(.is-active) .tab-name');
    await waitForDocument(host, 'a.md');
    await typeAtEnd(host, '.md-editor > p', ' four');
    await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
    await press(host, 's', ['Control']);
    await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
    assert.equal(await host.evaluate(`document.querySelector('.error-banner') === null`), true);
    assert.equal(readFileSync(a, 'utf8'), '# A\n\nFirst line. one two three four\n');
  } finally {
    await host.stop();
  }
});

test('in split mode, a source edit saved before it reaches the rich pane stays saved once it does', async () => {
  const file = join(dir, 'split.md');
  writeFileSync(file, '# Split\n\nFirst line.\n');
  const host = await startHost([file]);
  try {
    await waitForDocument(host, 'split.md');
    await press(host, 'b', ['Control', 'Shift']);
    await host.waitFor(`window.__inkora.shell.mode() === 'mixed' && document.querySelector('.source-pane .cm-content') !== null`);
    const line = await host.evaluate(`(() => {
      const el = [...document.querySelectorAll('.source-pane .cm-line')].find((l) => l.textContent === 'First line.');
      const r = el.getBoundingClientRect();
      return { x: r.left + 10, y: r.top + r.height / 2 };
    })()`);
    await clickAt(host, line);
    await press(host, 'End');
    for (const char of ' more') await typeKey(host, char);
    await press(host, 's', ['Control']);
    await host.waitFor(`window.__inkora.shell.richText().includes('First line. more')`);
    assert.equal(readFileSync(file, 'utf8'), '# Split\n\nFirst line. more\n');
    await new Promise((ok) => setTimeout(ok, 400));
    assert.equal(await dirtyOf(host, 'split.md'), false);
  } finally {
    await host.stop();
  }
});
