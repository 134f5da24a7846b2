// The built UI in an ordinary browser: the fallback client takes over; the shell starts empty and opens samples.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openUi } from './support/browser.mjs';

test('the built UI boots in the browser fallback with no tab open and the samples as recent files', async () => {
  const ui = await openUi();
  try {
    await ui.page.waitForSelector('.landing');
    assert.equal(await ui.page.locator('.tab').count(), 0);
    assert.equal(await ui.page.textContent('.status-file'), 'No file open');
    assert.equal(await ui.page.evaluate(() => window.__inkora.host.environment), 'browser');
    assert.deepEqual((await ui.page.locator('.recent-name').allTextContents()).slice(0, 2), ['welcome.md', 'markdown-tour.md']);
    await ui.page.locator('.recent-open', { hasText: 'welcome.md' }).click();
    assert.deepEqual(await ui.page.locator('.tab .tab-name').allTextContents(), ['welcome.md']);
    assert.match(await ui.page.textContent('.md-editor h1'), /Welcome to Inkora/);
    assert.deepEqual(ui.errors, []);
  } finally {
    await ui.close();
  }
});
