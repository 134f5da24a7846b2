// Preferences in the browser fallback: the dialog opens with Mod+, and its changes outlive a reload.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { freshPage, openVirtual, sharedShellPage } from './support/shell.mjs';

const page = sharedShellPage();

const fresh = () => freshPage(page);

const rootStyle = (name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);

describe('the preferences dialog', () => {
  test('opens with Mod+, and closes with Escape; its choices survive a reload', async () => {
    await fresh();
    await page.keyboard.press('Control+Comma');
    await page.waitForSelector('.settings-dialog');
    assert.equal(await page.textContent('.settings-dialog .modal-title'), 'Preferences');

    // While the dialog records keys, the page's own shortcuts are off.
    await page.keyboard.press('Control+Shift+B');
    assert.equal(await page.evaluate(() => window.__inkora.shell.mode()), 'edit');

    await page.selectOption('.settings-dialog select', 'zh-CN');
    await page.waitForFunction(() => document.querySelector('.settings-dialog .modal-title')?.textContent === '偏好设置');
    await page.click('.settings-dialog input[value="xlarge"]', { force: true });
    await page.fill('.settings-dialog input[type="number"] >> nth=0', '64');
    assert.equal(await rootStyle('--editor-font-size'), '19px');
    assert.equal(await rootStyle('--editor-gutter'), '64px');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.settings-dialog', { state: 'detached' });

    await page.reload();
    await page.waitForSelector('.landing');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN');
    assert.equal(await rootStyle('--editor-font-size'), '19px');
    assert.equal(await rootStyle('--editor-gutter'), '64px');
    assert.deepEqual(await page.evaluate(() => window.__inkora.shell.settings().fontScale), 'xlarge');

    await page.keyboard.press('Control+Comma');
    await page.waitForSelector('.settings-dialog');
    assert.equal(await page.inputValue('.settings-dialog select'), 'zh-CN');
    assert.equal(await page.inputValue('.settings-dialog input[type="number"] >> nth=0'), '64');
    assert.equal(await page.isChecked('.settings-dialog input[value="xlarge"]'), true);
  });

  test('Ctrl + wheel steps the font size; the help pages show the shortcut table', async () => {
    await fresh();
    await openVirtual(page, 'notes/markdown-tour.md');
    await page.mouse.move(600, 400);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -40);
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.__inkora.shell.settings().fontScale === 'large');
    assert.equal(await rootStyle('--editor-font-size'), '17px');

    await page.evaluate(() => window.__inkora.shell.dispatch('helpUsage'));
    await page.waitForSelector('.help-dialog');
    const rows = await page.$$eval('.help-shortcuts tr', (trs) => trs.map((tr) => tr.textContent));
    assert.equal(rows.length, 2 + 44);
    assert.ok(rows.includes('Preferences…Ctrl/⌘ + ,'), rows.join(' | '));
    assert.match(await page.textContent('.help-usage p'), /Ctrl\/⌘ \+ O/);
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.__inkora.shell.dispatch('helpAbout'));
    await page.waitForSelector('.help-about');
    assert.match(await page.textContent('.help-about-version'), /0\.10\.0/);
  });
});
