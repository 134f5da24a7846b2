// Live Markdown input in the real host window: quotation marks from an input method, reference
// links, images and footnotes recognised on space, the Backspace rules of list items, and undo
// steps by words.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, imeKey, press, typeKey, typeText } from './support/input.mjs';
import { waitForDocument } from './support/window.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-rules-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

async function openDocument(name, text) {
  const file = join(dir, name);
  writeFileSync(file, text);
  const host = await startHost([file]);
  await waitForDocument(host, name);
  return { host, file };
}

/** Puts the caret at the end of the first element matching `selector` with a real click and End. */
async function caretAtEnd(host, selector) {
  await clickElement(host, selector);
  await press(host, 'End');
}

async function save(host, file) {
  await press(host, 's', ['Control']);
  await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
  return readFileSync(file, 'utf8');
}

const blockText = (host, selector) => host.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

describe('live input in the host window', () => {
  test('the quote key through an input method gives a pair of typographic quotes, committed directly or composed', async () => {
    const { host, file } = await openDocument('quotes.md', 'Said\n\nPlain\n');
    try {
      await caretAtEnd(host, '.md-editor p');
      await typeKey(host, ' ');
      await imeKey(host, 'Quote', '“', { shift: true });
      await host.waitFor(`document.querySelector('.md-editor p').textContent === 'Said “”'`);
      await typeText(host, 'hi');
      // The closing key steps over the closing quote that is already there.
      await imeKey(host, 'Quote', '”', { shift: true, compose: true });
      await typeKey(host, ' ');
      await imeKey(host, 'Quote', '‘', { compose: true });
      await host.waitFor(`document.querySelector('.md-editor p').textContent === 'Said “hi” ‘’'`);
      await typeText(host, '你好');
      assert.equal(await blockText(host, '.md-editor p'), 'Said “hi” ‘你好’');

      // A plain key press of the quote key stays a plain quote.
      await caretAtEnd(host, '.md-editor p:nth-of-type(2)');
      await typeKey(host, "'");
      await host.waitFor(`document.querySelector('.md-editor p:nth-of-type(2)').textContent === "Plain'"`);
      assert.equal(await save(host, file), "Said “hi” ‘你好’\n\nPlain'\n");
    } finally {
      await host.stop();
    }
  });
});

describe('markers where they do not apply', () => {
  test('block markers typed in a table cell stay as typed; an autolink after a parenthesis is linked', async () => {
    const { host, file } = await openDocument('cells.md', '| a | b |\n| - | - |\n| c | d |\n\nSee\n');
    try {
      await caretAtEnd(host, '.md-editor td p');
      for (const key of ' # x > y') await typeKey(host, key);
      await host.waitFor(`document.querySelector('.md-editor td p').textContent === 'c # x > y'`);
      await caretAtEnd(host, '.md-editor > p');
      await typeText(host, ' (https://a.test)');
      await typeKey(host, ' ');
      await host.waitFor(`document.querySelector('.md-editor > p a') !== null`);
      assert.equal(await save(host, file), '| a         | b |\n| --------- | - |\n| c # x > y | d |\n\nSee (<https://a.test>)\n');
    } finally {
      await host.stop();
    }
  });
});

describe('undo in the host window', () => {
  test('undo takes typing back a word at a time, however fast it was typed', async () => {
    const { host } = await openDocument('undo.md', 'First\n\nLast\n');
    try {
      await caretAtEnd(host, '.md-editor > p:last-of-type');
      for (const key of ' hello world') await typeKey(host, key);
      await host.waitFor(`document.querySelector('.md-editor > p:last-of-type').textContent === 'Last hello world'`);
      const last = `document.querySelector('.md-editor > p:last-of-type').textContent`;
      await press(host, 'z', ['Control']);
      await host.waitFor(`${last} === 'Last hello '`);
      await press(host, 'z', ['Control']);
      await host.waitFor(`${last} === 'Last '`);
      await press(host, 'z', ['Shift', 'Control']);
      await host.waitFor(`${last} === 'Last hello '`);
    } finally {
      await host.stop();
    }
  });
});

describe('references and list keys in the host window', () => {
  const DEFINITIONS = '[r]: https://a.test\n\n[^n]: A note.\n';

  test('reference links, images and footnotes with a definition turn into chips on space', async () => {
    const { host, file } = await openDocument('refs.md', `Intro\n\n${DEFINITIONS}`);
    try {
      await caretAtEnd(host, '.md-editor p');
      await typeText(host, ' see [x][r]');
      await typeKey(host, ' ');
      await typeText(host, ' and ![i][r]');
      await typeKey(host, ' ');
      await typeText(host, ' [^n]');
      await typeKey(host, ' ');
      // A reference to a label nobody defined stays text.
      await typeText(host, ' [y][none]');
      await typeKey(host, ' ');
      await typeText(host, 'end');
      await host.waitFor(`document.querySelector('.md-editor p').textContent.endsWith('[y][none] end')`);
      const chips = await host.evaluate(`[...document.querySelectorAll('.md-editor p:first-child .md-raw')].map((e) => e.className)`);
      assert.equal(chips.length, 3);
      assert.ok(chips[0].includes('md-raw-link') && chips[2].includes('md-footnote-ref'), chips.join(' / '));
      assert.equal(await save(host, file), `Intro see [x][r] and ![i][r] [^n] \\[y]\\[none] end\n\n${DEFINITIONS}`);
    } finally {
      await host.stop();
    }
  });

  test('Backspace at the start of list items: a task loses its box, an item leaves the list, one without marker joins the text before', async () => {
    const { host, file } = await openDocument('lists.md', '- one\n- two\n- three\n\nMiddle\n\n- [ ] x\n');
    try {
      // An item without a marker of its own comes only from editing; make "three" one.
      await host.evaluate(`(() => {
        const view = window.__inkora.shell.richView();
        let at = -1;
        view.state.doc.descendants((node, pos) => {
          if (node.type.name === 'listItem' && node.textContent === 'three') at = pos;
        });
        view.dispatch(view.state.tr.setNodeMarkup(at, null, { checked: null, aligned: true }));
      })()`);
      await host.waitFor(`document.querySelector('.md-listItem-aligned') !== null`);
      await clickElement(host, '.md-listItem-aligned p');
      await press(host, 'Home');
      await press(host, 'Backspace');
      await host.waitFor(`window.__inkora.shell.richMarkdown() === '- one\\n- twothree\\n\\nMiddle\\n\\n- [ ] x\\n'`);

      await clickElement(host, '.md-editor li:nth-child(2) p');
      await press(host, 'Home');
      await press(host, 'Backspace');
      await host.waitFor(`window.__inkora.shell.richMarkdown() === '- one\\n\\ntwothree\\n\\nMiddle\\n\\n- [ ] x\\n'`);

      await caretAtEnd(host, '.md-listItem-task p');
      await press(host, 'Backspace');
      await press(host, 'Backspace');
      await host.waitFor(`document.querySelector('.md-listItem-task') === null`);
      // Backspace at the start of a paragraph right after a list moves it into the last item.
      await clickElement(host, '.md-editor > p:nth-of-type(1)');
      await press(host, 'Home');
      await press(host, 'Backspace');
      await host.waitFor(`window.__inkora.shell.richMarkdown().startsWith('- one\\n\\n  twothree')`);
      assert.equal(await save(host, file), '- one\n\n  twothree\n\nMiddle\n\n-\n');
    } finally {
      await host.stop();
    }
  });
});
