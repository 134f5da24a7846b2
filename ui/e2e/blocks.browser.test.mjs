// Rich blocks in headless Chromium (the browser fallback): one document with every kind renders
// without a console error, code is coloured on both highlight paths, the embedded code editor
// edits the document, and editing a formula, a code line and an image source saves only those lines.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import {
  ALL_RENDERED,
  BLOCKS_MD,
  EXPECTED_SUMMARY,
  KEYWORD_COLOURS,
  RENDERED_SUMMARY,
  assertThreeLinesChanged,
  editThreeBlocks,
} from './support/blocks.mjs';
import { freshPage, openVirtual, readVirtual, sharedShellPage, writeVirtual } from './support/shell.mjs';

const PATH = 'blocks.md';
const page = sharedShellPage();

function consoleErrors() {
  const errors = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  return errors;
}

/** Polls an expression (a string: the page's policy forbids evaluating it in the page itself). */
async function waitUntil(expression, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(expression).catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function openBlocks(text = BLOCKS_MD, theme = 'system') {
  await freshPage(page);
  if (theme !== 'system') {
    await page.evaluate((value) => localStorage.setItem('inkora.theme.v1', value), theme);
    await page.reload();
    await page.waitForSelector('.landing');
  }
  await writeVirtual(page, PATH, text);
  await openVirtual(page, PATH);
  if (text === BLOCKS_MD) await waitUntil(ALL_RENDERED, 20000);
}

/** A driver of the shared edits on the page, with real mouse and key events. */
const driver = {
  evaluate: (expression) => page.evaluate(expression),
  waitFor: (expression) => waitUntil(expression),
  async click(selector) {
    const box = await page.locator(selector).first().boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  },
  press: (key, modifiers = []) => page.keyboard.press([...modifiers, key].join('+')),
  type: (text) => page.keyboard.insertText(text),
};

/** Screenshots of each kind of block, when INKORA_SHOTS names a folder. */
async function shots(theme) {
  const folder = process.env.INKORA_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  const kinds = await page.evaluate(() =>
    [...document.querySelectorAll('.md-editor > *')].map((el, i) => `${i}-${el.dataset.lang || el.className.split(' ')[0] || el.tagName}`),
  );
  for (const [i, kind] of kinds.entries()) {
    await page.locator('.md-editor > *').nth(i).screenshot({ path: join(folder, `browser-${theme}-${kind.replace(/[^\w-]/g, '_')}.png`) });
  }
}

describe('rich blocks in the browser', () => {
  test('every kind of block renders, in the light and the dark theme, without a console error', async () => {
    const errors = consoleErrors();
    for (const theme of ['light', 'dark']) {
      await openBlocks(BLOCKS_MD, theme === 'light' ? 'system' : theme);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
      assert.deepEqual(await page.evaluate(RENDERED_SUMMARY), EXPECTED_SUMMARY);
      await shots(theme);
    }
    assert.deepEqual(errors, []);
  });

  test('code is coloured with named highlights, and with decorations where they are missing', async () => {
    await openBlocks();
    await waitUntil(`(${KEYWORD_COLOURS}).namedRanges > 0`);
    const named = await page.evaluate(KEYWORD_COLOURS);
    assert.equal(named.decorated, null);
    await page.addInitScript(() => (window.__inkoraHighlightPath = 'decorations'));
    await openBlocks();
    await waitUntil(`(${KEYWORD_COLOURS}).decorated !== null`);
    const decorated = await page.evaluate(KEYWORD_COLOURS);
    assert.equal(decorated.decorated, decorated.expected);
    assert.notEqual(decorated.plain, decorated.expected);
  });

  test('editing one formula, one code line and one image source saves only those lines', async () => {
    await openBlocks();
    await editThreeBlocks(driver);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !window.__inkora.shell.tabs()[0].dirty);
    assertThreeLinesChanged(await readVirtual(page, PATH));
  });

  test('the embedded code editor: undo is the document\'s, the comment key uses the language prefix', async () => {
    await openBlocks('```python\nx = 1\n```\n\nafter\n');
    await driver.click('pre.md-codeBlock');
    await driver.waitFor(`document.activeElement?.classList.contains('cm-content')`);
    await page.keyboard.press('Control+Semicolon');
    await page.waitForFunction(() => document.querySelector('.md-code-wrap pre').textContent === '# x = 1');
    await page.keyboard.insertText('!');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelector('.md-code-wrap pre').textContent === '# x = 1');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelector('.md-code-wrap pre').textContent === 'x = 1');
    assert.equal(await page.evaluate(() => document.querySelector('.md-code-wrap').dataset.cm), 'on');
    await page.keyboard.press('Escape');
    await page.keyboard.insertText('typed after');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.md-editor > p')[0].textContent), 'typed afterafter');
  });

  test('Ctrl+click on a wiki link opens the note; a plain click while editing does not', async () => {
    await openBlocks();
    await writeVirtual(page, 'Project Notes.md', '# Notes\n\n## Plan\n\nThe plan.\n');
    await driver.click('.md-wikilink');
    assert.equal(await page.evaluate(() => window.__inkora.shell.tabs().length), 1);
    const box = await page.locator('.md-wikilink').boundingBox();
    await page.keyboard.down('Control');
    await page.mouse.click(box.x + 10, box.y + box.height / 2);
    await page.keyboard.up('Control');
    await waitUntil(`window.__inkora.shell.tabs().some((tab) => tab.path === 'Project Notes.md')`);
  });

  test('invalid chart options show the failure box with the parser message', async () => {
    await freshPage(page);
    await writeVirtual(page, PATH, '```echarts\n{ series: [ }\n```\n');
    await openVirtual(page, PATH);
    await page.waitForSelector('.md-preview-error');
    const box = await page.evaluate(() => [...document.querySelectorAll('.md-preview-error > *')].map((el) => el.textContent));
    assert.equal(box[0], 'echarts failed to render');
    assert.match(box[1], /^JSON5: invalid character/);
  });
});
