// Another program touching the open file, in the real host window: its rewrite is noticed by the
// watcher and Reload, Keep and Overwrite leave the disk and the editor as the user chose (bytes
// compared); removing the file offers Keep and Save As only; the editor's own save never asks.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';

let dir;
let host;
const file = () => join(dir, 'notes.md');
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-external-'));
  writeFileSync(file(), '# Notes\n\nFirst line.\n');
  host = await startHost([file()]);
  await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Notes')`);
});
after(async () => {
  await host?.stop();
  rmSync(dir, { recursive: true, force: true });
});

/** Clicks at the end of the paragraph starting with `start` and types `text`. */
async function typeAtEndOf(start, text) {
  await clickElement(host, `.md-editor > p`);
  await press(host, 'End');
  await typeText(host, text);
  await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
}

const dialogButtons = () => host.evaluate(`[...document.querySelectorAll('.ask-reload .ask-actions button')].map((b) => [b.textContent, b === document.activeElement])`);
const bannerButtons = () => host.evaluate(`[...document.querySelectorAll('.external-banner button')].map((b) => b.textContent)`);

describe('outside changes of the open file', () => {
  test('the editor saving its own file does not ask', async () => {
    await typeAtEndOf('First', ' Own.');
    await press(host, 's', ['Control']);
    await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
    await sleep(1500); // three polls of the watcher
    assert.equal(await host.evaluate(`document.querySelector('.ask-dialog, .external-banner') === null`), true);
    assert.equal(readFileSync(file(), 'utf8'), '# Notes\n\nFirst line. Own.\n');
  });

  test('an outside rewrite of a clean document asks; Reload shows the disk version', async () => {
    writeFileSync(file(), '# Notes\n\nRewritten outside.\n');
    await host.waitFor(`document.querySelector('.ask-reload') !== null`, 3000);
    assert.deepEqual(await dialogButtons(), [
      ['Later', false],
      ['Reload', true],
    ]);
    await clickElement(host, '.ask-reload .ask-reload');
    await host.waitFor(`document.querySelector('.md-editor > p')?.textContent === 'Rewritten outside.'`);
    assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), false);
    assert.equal(readFileSync(file(), 'utf8'), '# Notes\n\nRewritten outside.\n');
    // The caret stays on its line (the paragraph's, line 3).
    await host.waitFor(`window.__inkora.shell.caret().position?.line === 3`);
  });

  test('with unsaved edits Keep is focused and keeps them; the refused save then offers Overwrite', async () => {
    await typeAtEndOf('Rewritten', ' Mine.');
    writeFileSync(file(), '# Notes\n\nTheirs.\n');
    await host.waitFor(`document.querySelector('.ask-reload') !== null`, 3000);
    assert.deepEqual(await dialogButtons(), [
      ['Keep My Edits', true],
      ['Reload', false],
    ]);
    await clickElement(host, '.ask-reload .ask-cancel');
    await host.waitFor(`document.querySelector('.ask-reload') === null`);
    assert.equal(await host.evaluate(`document.querySelector('.md-editor > p').textContent`), 'Rewritten outside. Mine.');
    await sleep(1200);
    assert.equal(await host.evaluate(`document.querySelector('.ask-reload')`), null, 'the same outside version asks once');

    await press(host, 's', ['Control']);
    await host.waitFor(`document.querySelector('.external-banner') !== null`);
    assert.deepEqual(await bannerButtons(), ['Reload', 'Overwrite', 'Save As…']);
    assert.equal(readFileSync(file(), 'utf8'), '# Notes\n\nTheirs.\n');
    await clickElement(host, '.external-banner .external-overwrite');
    await host.waitFor(`document.querySelector('.external-banner') === null && !window.__inkora.shell.tabs()[0].dirty`);
    assert.equal(readFileSync(file(), 'utf8'), '# Notes\n\nRewritten outside. Mine.\n');
    await sleep(1200);
    assert.equal(await host.evaluate(`document.querySelector('.ask-dialog')`), null, 'the overwrite is the editor’s own write');
  });

  test('removing the file offers Keep and Save As only', async () => {
    unlinkSync(file());
    await host.waitFor(`document.querySelector('.external-banner.is-deleted') !== null`, 3000);
    assert.deepEqual(await bannerButtons(), ['Keep My Edits', 'Save As…']);
    assert.match(await host.evaluate(`document.querySelector('.external-banner').textContent`), /deleted or moved/);
    await clickElement(host, '.external-banner .external-keep');
    await host.waitFor(`document.querySelector('.external-banner') === null`);
    assert.equal(await host.evaluate(`document.querySelector('.md-editor > p').textContent`), 'Rewritten outside. Mine.');
  });
});
