// The shell in the real host window: edit one paragraph, save with a real Ctrl+S, and a conflict on save.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-shell-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const CRLF_TEXT = [
  '---',
  'title: Notes',
  '---',
  '# Notes',
  '',
  '*  A list   with odd spacing',
  '*  second',
  '',
  'The paragraph to edit.',
  '',
  '',
  'Last paragraph, __kept__ as written.',
  '',
].join('\r\n');

/** Waits until the document of `name` is open and its rich view is shown. */
async function waitForDocument(host, name) {
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
}

/** Counts the writes the page asks of the host from now on. */
async function countWrites(host) {
  await host.evaluate(`(() => {
    const h = window.__inkora.host;
    window.__writes = 0;
    const write = h.write.bind(h);
    h.write = (...args) => { window.__writes++; return write(...args); };
  })()`);
}

async function editParagraph(host, text) {
  await clickElement(host, '.md-editor > p');
  await press(host, 'End');
  await typeText(host, text);
  await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
}

describe('large documents in the host window', () => {
  test('a large body is parsed by the worker loaded from the app scheme', async () => {
    const file = join(dir, 'large.md');
    const parts = [];
    for (let i = 0; i < 3000; i++) parts.push(`## Section ${i}\n\nSome *text* in paragraph ${i} with \`code\`.\n`);
    writeFileSync(file, parts.join('\n'));
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'large.md');
      // It opens from its first blocks; the whole document follows from the same parse.
      await host.waitFor(`window.__inkora.shell.documentLoaded()`);
      assert.equal(await host.evaluate(`window.__inkora.shell.workerParses()`), 1);
      // Held in sections and windowed in the host's own engine: few elements at the editor's top,
      // few blocks drawn; the middle of the pane shows the middle of the file, and an edit there is
      // saved alone.
      assert.ok((await host.evaluate(`document.querySelectorAll('.md-editor > .md-section').length`)) < 120);
      assert.ok((await host.evaluate(`document.querySelectorAll('.md-editor > .md-section > :not(.md-hidden-block)').length`)) < 400);
      await host.evaluate(`(() => { const pane = document.querySelector('.rich-pane'); pane.scrollTop = (pane.scrollHeight - pane.clientHeight) / 2; return true; })()`);
      await host.waitFor(`[...document.querySelectorAll('.md-editor > .md-section > p')].some((p) => p.getClientRects().length > 0 && /paragraph 1[45]\\d\\d /.test(p.textContent))`);
      const target = await host.evaluate(`(() => {
        const pane = document.querySelector('.rich-pane').getBoundingClientRect();
        const p = [...document.querySelectorAll('.md-editor > .md-section > p')].find((el) => el.getClientRects().length > 0 && el.getBoundingClientRect().top > pane.top + 100);
        const r = p.getBoundingClientRect();
        return { x: r.left + 20, y: r.top + r.height / 2, text: p.textContent };
      })()`);
      for (const type of ['mousePressed', 'mouseReleased']) {
        await host.client.Input.dispatchMouseEvent({ type, x: target.x, y: target.y, button: 'left', clickCount: 1 });
      }
      await press(host, 'End');
      await typeText(host, ' Edited.');
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      const before = parts.join('\n').split('\n');
      const after = readFileSync(file, 'utf8').split('\n');
      const changed = before.flatMap((line, i) => (line === after[i] ? [] : [[line, after[i]]]));
      const number = /paragraph (\d+)/.exec(target.text)[1];
      const line = `Some *text* in paragraph ${number} with \`code\`.`;
      assert.deepEqual(changed, [[line, `${line} Edited.`]]);
    } finally {
      await host.stop();
    }
  });
});

describe('saving in the host window', () => {
  test('one edited paragraph, saved by a real Ctrl+S once, changes only that line; CRLF stays', async () => {
    const file = join(dir, 'notes.md');
    writeFileSync(file, CRLF_TEXT);
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'notes.md');
      assert.equal(await host.evaluate(`window.__inkora.shell.mode()`), 'edit');
      await countWrites(host);
      await editParagraph(host, ' Edited here.');
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      // Give a second save (the native menu running the same key) time to show.
      await new Promise((ok) => setTimeout(ok, 600));
      assert.equal(await host.evaluate('window.__writes'), 1);
      assert.equal(await host.evaluate(`window.__inkora.shell.status()`), null);
      const expected = CRLF_TEXT.replace('The paragraph to edit.', 'The paragraph to edit. Edited here.');
      assert.equal(readFileSync(file, 'utf8'), expected);
    } finally {
      await host.stop();
    }
  });

  test('a file changed on disk before saving gives the conflict banner and is not overwritten', async () => {
    const file = join(dir, 'conflict.md');
    writeFileSync(file, '# Conflict\n\nThe paragraph to edit.\n');
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'conflict.md');
      await editParagraph(host, ' Mine.');
      const theirs = '# Conflict\n\nChanged by another program.\n';
      writeFileSync(file, theirs);
      const later = new Date(Date.now() + 5000);
      utimesSync(file, later, later);
      // The watcher asks first; the user keeps their edits and saves.
      await host.waitFor(`document.querySelector('.ask-reload') !== null`, 5000);
      await clickElement(host, '.ask-reload .ask-cancel');
      await host.waitFor(`document.querySelector('.ask-reload') === null`);
      await press(host, 's', ['Control']);
      await host.waitFor(`document.querySelector('.error-banner .error-code')?.textContent === 'conflict'`);
      assert.equal(readFileSync(file, 'utf8'), theirs);
      // The two times read as dates, not as raw milliseconds.
      const sentence = await host.evaluate(`document.querySelector('.error-banner .error-text').textContent`);
      assert.match(sentence, /\d+:\d\d:\d\d.*\d+:\d\d:\d\d/);
      assert.doesNotMatch(sentence, /\d{10}/);
      const conflict = await host.evaluate(`window.__inkora.shell.conflict()`);
      assert.deepEqual([conflict.kind, conflict.source], ['modified', 'save']);
      assert.deepEqual(await host.evaluate(`[...document.querySelectorAll('.external-banner button')].map((b) => b.textContent)`), ['Reload', 'Overwrite', 'Save As…']);
      assert.deepEqual(await host.evaluate(`window.__inkora.shell.status()`), { key: 'app.externalChange' });
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), true);
    } finally {
      await host.stop();
    }
  });
});
