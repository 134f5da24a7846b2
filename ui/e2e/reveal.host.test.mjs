// Syntax reveal in the real host window with real input: the caret in a bold word shows its
// delimiters, an arrow crosses one and Delete dissolves the run into its source text (Backspace
// after a formula likewise), a heading's level is changed through its marker, typing and
// composing at a run's edge continue it (also far down a windowed document), a key of an input
// method is ignored, and every save changes only the edited lines.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { clickElement, press, typeKey } from './support/input.mjs';
import { openInHost, pressOnText, saveByKey, scrollTo } from './support/rich.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-reveal-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const TEXT = ['# Title', '', 'Intro   paragraph kept *as* written.', '', '## Level two', '', 'Some **bold** word here.', '', 'A formula $x^2$ after.', '', 'End  __kept__.', ''].join('\n');

/** The lines that differ between two texts of the same line count, as [old, new] pairs. */
function changedLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  assert.equal(b.length, a.length, after);
  return a.flatMap((line, i) => (line === b[i] ? [] : [[line, b[i]]]));
}

const delimiters = (host) => host.evaluate(`[...document.querySelectorAll('.md-editor .md-source-delim')].map((el) => el.textContent)`);
/** Where the DOM caret (which the browser draws) sits against the closing delimiter: "before" or "after" it. */
const caretSide = (host) =>
  host.evaluate(`(() => {
    const close = [...document.querySelectorAll('.md-editor .md-source-delim')][1];
    const after = document.createRange();
    after.setStartAfter(close);
    const caret = getSelection().getRangeAt(0);
    return caret.compareBoundaryPoints(Range.START_TO_START, after) >= 0 ? 'after' : 'before';
  })()`);
const marker = (host) => host.evaluate(`document.querySelector('.md-editor .md-heading-marker')?.textContent ?? null`);

describe('syntax reveal in the host window', () => {
  test('delimiters at the caret, crossing and dissolving a run, a heading level through its marker; the save changes those lines only', async () => {
    const { host, file } = await openInHost(dir, 'reveal.md', TEXT);
    try {
      await pressOnText(host, 'bold', { offset: 2 });
      await host.waitFor(`document.querySelectorAll('.md-editor .md-source-delim').length === 2`);
      assert.deepEqual(await delimiters(host), ['**', '**']);
      // To the run's end, across its closing delimiter and back, then Delete takes that delimiter.
      await press(host, 'ArrowRight');
      await press(host, 'ArrowRight');
      await press(host, 'ArrowRight');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('Some **bold** word')`);
      assert.equal(await caretSide(host), 'after', 'the crossed caret is drawn after the closing delimiter');
      await press(host, 'ArrowLeft');
      assert.equal(await caretSide(host), 'before', 'back inside, the caret is drawn before it');
      await press(host, 'Delete');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('Some \\\\*\\\\*bold word')`);
      assert.deepEqual(await delimiters(host), []);

      await pressOnText(host, 'Level two', { offset: 3 });
      await host.waitFor(`document.querySelector('.md-editor .md-heading-marker')?.textContent === '##'`);
      await clickElement(host, '.md-editor .md-heading-marker');
      await press(host, 'Backspace');
      await host.waitFor(`document.querySelector('.md-editor h1 .md-heading-marker')?.textContent === '#'`);
      await typeKey(host, '#');
      await typeKey(host, '#');
      await host.waitFor(`document.querySelector('.md-editor h3')?.textContent.endsWith('Level two')`);
      assert.equal(await marker(host), '###');

      // Right after a formula its delimiters show; Backspace takes the closing one.
      await pressOnText(host, ' after.', { offset: 0 });
      await host.waitFor(`document.querySelectorAll('.md-editor .md-source-delim').length === 2`);
      assert.deepEqual(await delimiters(host), ['$', '$']);
      await press(host, 'Backspace');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('A formula \\\\$x^2 after.')`);

      await saveByKey(host);
      assert.deepEqual(changedLines(TEXT, readFileSync(file, 'utf8')), [
        ['## Level two', '### Level two'],
        ['Some **bold** word here.', 'Some \\*\\*bold word here.'],
        ['A formula $x^2$ after.', 'A formula \\$x^2 after.'],
      ]);
    } finally {
      await host.stop();
    }
  });

  test('typing and composing at a run’s edge far down a windowed document continue the run; an input method’s key is ignored', async () => {
    const parts = Array.from({ length: 450 }, (_, i) => (i === 430 ? 'Here is a **far** word.' : `Paragraph ${i} with some words.`));
    const text = parts.join('\n\n') + '\n';
    const { host, file } = await openInHost(dir, 'long.md', text, { windowed: true });
    try {
      await scrollTo(host, '.md-editor strong');
      await pressOnText(host, 'far', { offset: 1, within: '.md-editor strong' });
      await host.waitFor(`document.querySelectorAll('.md-editor .md-source-delim').length === 2`);
      await press(host, 'ArrowRight');
      await press(host, 'ArrowRight');
      for (const key of 'th') await typeKey(host, key);
      await host.waitFor(`document.querySelector('.md-editor strong')?.textContent === 'farth'`);
      // Composed text at the edge keeps the run's formatting.
      await host.client.Input.imeSetComposition({ text: 'er', selectionStart: 2, selectionEnd: 2 });
      await host.client.Input.insertText({ text: 'er' });
      await host.waitFor(`document.querySelector('.md-editor strong')?.textContent === 'farther'`);
      // A key an input method handles (key code 229) deletes no delimiter.
      const base = { key: 'Delete', code: 'Delete', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 };
      await host.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...base });
      await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
      await new Promise((ok) => setTimeout(ok, 200));
      assert.equal(await host.evaluate(`document.querySelector('.md-editor strong')?.textContent`), 'farther');
      await saveByKey(host);
      assert.deepEqual(changedLines(text, readFileSync(file, 'utf8')), [['Here is a **far** word.', 'Here is a **farther** word.']]);
    } finally {
      await host.stop();
    }
  });
});
