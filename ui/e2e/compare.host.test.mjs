// The compare panel in the real host window: a document with CR LF line endings, edited in two
// places, is compared with its disk version; taking the disk's lines for one change and applying
// leaves only the other edit, and the save changes only that line, CR LF kept. While the panel is
// open, commands (here Ctrl+S) are ignored.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-compare-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const DISK = '# Title\r\n\r\nAlpha.\r\n\r\nBeta.\r\n\r\nGamma.\r\n';
const counts = (host) => host.evaluate(`document.querySelector('.compare-counts')?.textContent ?? null`);

/** Clicks the end of the paragraph whose text is `text` and types `typed`. */
async function typeAfter(host, text, typed) {
  await host.evaluate(`[...document.querySelectorAll('.md-editor > p')].find((p) => p.textContent === ${JSON.stringify(text)}).id = 'target-p'; true`);
  await clickElement(host, '#target-p');
  await press(host, 'End');
  await typeText(host, typed);
  await host.evaluate(`document.getElementById('target-p')?.removeAttribute('id'); true`);
}

test('one change taken from the disk, the result applied and saved: only the other edit reaches the file', async () => {
  const file = join(dir, 'crlf.md');
  writeFileSync(file, DISK);
  const host = await startHost([file]);
  try {
    await host.waitFor(`[...document.querySelectorAll('.md-editor > p')].some((p) => p.textContent === 'Gamma.')`);
    await typeAfter(host, 'Alpha.', ' One.');
    await typeAfter(host, 'Gamma.', ' Two.');
    await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);

    await press(host, 'c', ['Control', 'Shift']);
    await host.waitFor(`document.querySelector('.compare-panel .diff-view .cm-editor') !== null`, 15000);
    await host.waitFor(`document.querySelectorAll('.diff-anchor').length === 2`);
    assert.equal(await counts(host), '+2−22 change(s)');
    assert.equal(await host.evaluate(`document.querySelector('.compare-title').textContent`), 'Compare with Disk Version');

    // Commands are ignored while the panel is open.
    await press(host, 's', ['Control']);
    await new Promise((ok) => setTimeout(ok, 500));
    assert.equal(readFileSync(file, 'utf8'), DISK);

    await clickElement(host, '.diff-anchor .diff-use-left');
    await host.waitFor(`document.querySelectorAll('.diff-anchor').length === 1`);
    assert.equal(await counts(host), '+1−11 change(s)');
    await host.waitFor(`document.querySelector('.compare-dirty') !== null`);
    await clickElement(host, '.compare-apply');
    await host.waitFor(`window.__inkora.shell.status()?.key === 'diff.applied'`);
    await clickElement(host, '.compare-tools .compare-close');
    await host.waitFor(`document.querySelector('.compare-panel') === null`);

    assert.equal(await host.evaluate(`[...document.querySelectorAll('.md-editor > p')].map((p) => p.textContent).join('|')`), 'Alpha.|Beta.|Gamma. Two.');
    assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), true);
    await press(host, 's', ['Control']);
    await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
    assert.equal(readFileSync(file, 'utf8'), DISK.replace('Gamma.', 'Gamma. Two.'));
  } finally {
    await host.stop();
  }
});
