// Editing commands in the real host window: bold from the native menu and from its key, "## "
// typed at a line start, find and replace through the find bar, the format menu in source mode,
// and a save that changes only the edited blocks.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeKey, typeText } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-editing-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const TEXT = [
  '# Editing',
  '',
  '*  A list   with odd spacing',
  '*  kept as written',
  '',
  'First paragraph with alpha inside.',
  '',
  'Second paragraph with beta inside.',
  '',
  'Heading to be',
  '',
  'The fox is quick; a fox is clever.',
  '',
  'Last paragraph, __kept__ as written.',
  '',
].join('\n');

const trigger = (host, id) => host.evaluate(`window.__inkora.call('test_menu_trigger', { id: ${JSON.stringify(id)} })`);
const markdown = (host) => host.evaluate(`window.__inkora.shell.richMarkdown()`);

/** Double-clicks the word `word` in the rich editor (a real press pair, as a mouse sends it). */
async function doubleClickWord(host, word) {
  const point = await host.evaluate(`(() => {
    const walker = document.createTreeWalker(document.querySelector('.md-editor'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(${JSON.stringify(word)});
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + ${word.length});
      const r = range.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }
    return null;
  })()`);
  assert.ok(point, `word ${word} not found`);
  for (const clickCount of [1, 2]) {
    for (const type of ['mousePressed', 'mouseReleased']) {
      await host.client.Input.dispatchMouseEvent({ type, x: point.x, y: point.y, button: 'left', clickCount });
    }
  }
  await host.waitFor(`getSelection().toString() === ${JSON.stringify(word)}`);
}

async function openDocument(name, text) {
  const file = join(dir, name);
  writeFileSync(file, text);
  const host = await startHost([file]);
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
  return { host, file };
}

describe('editing commands in the host window', () => {
  test('bold by menu and by key, "## " at a line start, find and replace, then a save that changes only those blocks', async () => {
    const { host, file } = await openDocument('edit.md', TEXT);
    try {
      await doubleClickWord(host, 'alpha');
      await trigger(host, 'formatBold');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('**alpha**')`);

      await doubleClickWord(host, 'beta');
      await press(host, 'b', ['Control']);
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('**beta**')`);
      // One press runs the command once: a second run would have taken the bold off again.
      await new Promise((ok) => setTimeout(ok, 400));
      assert.match(await markdown(host), /\*\*beta\*\*/);

      await doubleClickWord(host, 'Heading');
      await press(host, 'Home');
      for (const key of '## ') await typeKey(host, key);
      // The caret is in the heading: its marker "##" stands before the text.
      await host.waitFor(`document.querySelector('.md-editor h2')?.textContent === '##Heading to be'`);

      await press(host, 'h', ['Control']);
      await host.waitFor(`document.activeElement?.classList.contains('find-query')`);
      await typeText(host, 'fox');
      await host.waitFor(`window.__inkora.shell.find().status.total === 2`);
      assert.equal(await host.evaluate(`document.querySelectorAll('.md-find-hit').length`), 2);
      await clickElement(host, '.find-replacement');
      await typeText(host, 'cat');
      await clickElement(host, '.find-replace-all');
      await host.waitFor(`window.__inkora.shell.status()?.key === 'find.replacedAll'`);
      assert.deepEqual(await host.evaluate(`window.__inkora.shell.status().vars`), { count: 2 });
      await press(host, 'Escape');
      await host.waitFor(`document.querySelector('.find-bar') === null`);

      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      const expected = TEXT.replace('alpha', '**alpha**')
        .replace('beta', '**beta**')
        .replace('Heading to be', '## Heading to be')
        .replace('The fox is quick; a fox is clever.', 'The cat is quick; a cat is clever.');
      assert.equal(readFileSync(file, 'utf8'), expected);
    } finally {
      await host.stop();
    }
  });

  test('the link key asks in the page\'s own prompt: Enter links the selection in one undo step, Escape cancels, the editor keeps its selection', async () => {
    const { host, file } = await openDocument('link.md', TEXT);
    const engineDialogs = [];
    host.client.Page.javascriptDialogOpening((dialog) => engineDialogs.push(dialog));
    const focusedSelection = () => host.evaluate(`document.activeElement?.classList.contains('md-editor') ? getSelection().toString() : null`);
    try {
      await doubleClickWord(host, 'alpha');
      await press(host, 'k', ['Control']);
      await host.waitFor(`document.activeElement?.classList.contains('ask-input')`);
      assert.deepEqual(
        await host.evaluate(`(() => { const input = document.activeElement; return [document.querySelector('.ask-text .modal-title').textContent, input.value, input.selectionStart, input.selectionEnd]; })()`),
        ['Link URL', 'https://', 0, 8],
      );
      await press(host, 'End');
      await typeText(host, 'x.test/a');
      await press(host, 'Enter');
      await host.waitFor(`document.querySelector('.ask-text') === null`);
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('[alpha](https://x.test/a)')`);
      assert.equal(await focusedSelection(), 'alpha');
      await press(host, 'z', ['Control']);
      await host.waitFor(`!window.__inkora.shell.richMarkdown().includes('](')`);
      await press(host, 'z', ['Control', 'Shift']);
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('[alpha](https://x.test/a)')`);

      await doubleClickWord(host, 'beta');
      await press(host, 'k', ['Control']);
      await host.waitFor(`document.activeElement?.classList.contains('ask-input')`);
      await typeText(host, 'https://nowhere.test/');
      await press(host, 'Escape');
      await host.waitFor(`document.querySelector('.ask-text') === null`);
      assert.equal(await focusedSelection(), 'beta');
      assert.ok(!(await markdown(host)).includes('nowhere'));

      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(readFileSync(file, 'utf8'), TEXT.replace('alpha', '[alpha](https://x.test/a)'));
      assert.deepEqual(engineDialogs, [], 'no dialog of the engine opened');
    } finally {
      await host.stop();
    }
  });

  test('in source mode the format menu does not apply and the find bar searches the source', async () => {
    const { host, file } = await openDocument('source.md', TEXT);
    try {
      await trigger(host, 'sourceMode');
      await host.waitFor(`document.querySelector('.source-pane .cm-content') !== null`);
      await trigger(host, 'formatBold');
      await host.waitFor(`window.__inkora.shell.status()?.key === 'app.formatNotApplicable'`);
      assert.equal(await host.evaluate(`window.__inkora.shell.sourceText()`), TEXT);

      await trigger(host, 'findReplace');
      await host.waitFor(`document.activeElement?.classList.contains('find-query')`);
      await typeText(host, 'paragraph');
      await host.waitFor(`window.__inkora.shell.find().status.total === 3`);
      assert.ok(await host.evaluate(`document.querySelectorAll('.source-pane .source-find').length >= 1`));
      await clickElement(host, '.find-replacement');
      await typeText(host, 'block');
      await press(host, 'Enter');
      await host.waitFor(`window.__inkora.shell.find().status.total === 2`);
      assert.match(await host.evaluate(`window.__inkora.shell.sourceText()`), /^First block with alpha/m);
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(readFileSync(file, 'utf8'), TEXT.replace('First paragraph', 'First block'));
    } finally {
      await host.stop();
    }
  });

  test('a match in a block the long-document window does not render is found, rendered and scrolled to', async () => {
    const paragraphs = Array.from({ length: 900 }, (_, i) => `Paragraph ${i} of the long document.`);
    paragraphs[850] = 'Paragraph 850 holds the needle.';
    const { host } = await openDocument('long.md', paragraphs.join('\n\n') + '\n');
    try {
      await host.waitFor(`document.querySelector('.md-editor').classList.contains('is-windowed')`);
      assert.equal(await host.evaluate(`document.querySelector('.md-editor').textContent.includes('needle')`), false);
      await trigger(host, 'find');
      await host.waitFor(`document.activeElement?.classList.contains('find-query')`);
      await typeText(host, 'needle');
      await host.waitFor(`window.__inkora.shell.find().status.total === 1`);
      await host.waitFor(`(() => {
        const hit = document.querySelector('.md-find-hit.is-active');
        if (!hit) return false;
        const r = hit.getBoundingClientRect();
        const pane = document.querySelector('.rich-pane').getBoundingClientRect();
        return r.top >= pane.top && r.bottom <= pane.bottom;
      })()`);
    } finally {
      await host.stop();
    }
  });

  test('"[[" and a partial name offer the folder\'s notes; Enter puts the chosen one in', async () => {
    writeFileSync(join(dir, 'meeting notes.md'), '# Meeting\n');
    const { host } = await openDocument('wiki.md', 'Start\n');
    try {
      await clickElement(host, '.md-editor > p');
      await press(host, 'End');
      for (const key of ' [[meet') await typeKey(host, key);
      await host.waitFor(`document.querySelector('.md-wiki-popup .md-wiki-item.is-active')?.textContent === 'meeting notes'`);
      assert.equal(await host.evaluate(`document.querySelector('.md-wiki-popup').getAttribute('role')`), 'listbox');
      await press(host, 'Enter');
      await host.waitFor(`document.querySelector('.md-editor > p').textContent === 'Start [[meeting notes]]'`);
      assert.equal(await host.evaluate(`document.querySelector('.md-wiki-popup')`), null);
    } finally {
      await host.stop();
    }
  });

  test('browse mode offers no replace row and says why', async () => {
    const { host } = await openDocument('browse.md', TEXT);
    try {
      await trigger(host, 'browseMode');
      await trigger(host, 'findReplace');
      await host.waitFor(`document.querySelector('.find-readonly-hint') !== null`);
      assert.equal(await host.evaluate(`document.querySelector('.find-replacement')`), null);
    } finally {
      await host.stop();
    }
  });
});
