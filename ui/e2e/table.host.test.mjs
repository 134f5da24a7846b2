// The table view in the real host window with real input: a table grown by one row and one
// column through its bar's size grid, a cell typed into after Tab, the text before the table
// pressed past the bar, a row inserted through the actions menu of a table far down a long
// (windowed) document, and saves that change only the table's lines.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { clickElement, press, typeKey } from './support/input.mjs';
import { assertOnlyLinesChanged, openInHost, pressOnText, saveByKey, scrollTo } from './support/rich.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-table-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const TABLE = ['| Name | Size |', '| :--- | ---: |', '| alpha | 1 |'];
const TEXT = ['# Tables', '', 'Before the   table, kept *as* written.', '', ...TABLE, '', 'After  the table __too__.', ''].join('\n');

describe('the table view in the host window', () => {
  test('the size grid grows a table by one row and one column; Tab walks to the new cell; the save changes only the table', async () => {
    const { host, file } = await openInHost(dir, 'grow.md', TEXT);
    try {
      await pressOnText(host, 'alpha', { offset: 2 });
      await host.waitFor(`document.querySelector('.md-table-wrap').dataset.active === 'on'`);
      await host.waitFor(`getComputedStyle(document.querySelector('.md-table-bar')).display === 'flex'`);
      await clickElement(host, '.md-table-size');
      await host.waitFor(`document.querySelector('.md-table-size-popup').classList.contains('is-open')`);
      assert.equal(await host.evaluate(`document.querySelector('.md-table-size-label').textContent`), '2 × 2');
      await clickElement(host, '.md-table-size-cell[data-rows="3"][data-columns="3"]');
      await host.waitFor(`document.querySelectorAll('.md-table tr').length === 3`);
      assert.equal(await host.evaluate(`document.querySelector('.md-table-size-popup').classList.contains('is-open')`), false);
      // The caret is at the start of its old cell; four Tabs reach the second cell of the new row.
      for (let i = 0; i < 4; i++) await press(host, 'Tab');
      for (const key of 'new') await typeKey(host, key);
      await host.waitFor(`document.querySelectorAll('.md-table tr')[2].children[1].textContent === 'new'`);
      // The bar takes room of its own: the text just before the table stays within reach.
      await pressOnText(host, 'Before', { offset: 1 });
      await host.waitFor(`document.querySelector('.md-table-wrap').dataset.active === 'off'`);
      await saveByKey(host);
      assertOnlyLinesChanged(TEXT, readFileSync(file, 'utf8'), TABLE, ['| Name  | Size |   |', '| :---- | ---: | - |', '| alpha |    1 |   |', '|       |  new |   |']);
    } finally {
      await host.stop();
    }
  });

  test('a table far down a windowed document keeps its bar after scrolling; a menu item inserts a row there', async () => {
    const parts = Array.from({ length: 450 }, (_, i) => `Paragraph ${i} with some words.`);
    const text = [...parts.slice(0, 430), TABLE.join('\n'), ...parts.slice(430)].join('\n\n') + '\n';
    const { host, file } = await openInHost(dir, 'long.md', text, { windowed: true });
    try {
      assert.equal(await host.evaluate(`document.querySelector('.md-table-wrap .md-table tr') === null`), true);
      await scrollTo(host, '.md-table-wrap');
      await pressOnText(host, 'alpha', { offset: 1, within: '.md-table-wrap' });
      await host.waitFor(`document.querySelector('.md-table-wrap').dataset.active === 'on'`);
      await clickElement(host, '.md-table-menu');
      await host.waitFor(`document.querySelector('.md-table-menu-popup').classList.contains('is-open')`);
      const disabled = await host.evaluate(`[...document.querySelectorAll('.md-table-menu-item')].filter((b) => b.disabled).map((b) => b.dataset.op)`);
      assert.deepEqual(disabled, ['table.moveRowDown', 'table.moveColumnLeft']);
      await clickElement(host, '.md-table-menu-item[data-op="table.insertRowAbove"]');
      await host.waitFor(`document.querySelectorAll('.md-table tr').length === 3`);
      await saveByKey(host);
      assertOnlyLinesChanged(text, readFileSync(file, 'utf8'), TABLE, ['| Name  | Size |', '| :---- | ---: |', '|       |      |', '| alpha |    1 |']);
    } finally {
      await host.stop();
    }
  });
});
