// Live Markdown input in the real host window: quotation marks from an input method, reference
// links, images and footnotes recognised on space, and the Backspace rules of list items.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, imeKey, press, typeKey, typeText } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-rules-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

async function openDocument(name, text) {
  const file = join(dir, name);
  writeFileSync(file, text);
  const host = await startHost([file]);
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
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
