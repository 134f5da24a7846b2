// The built UI in an ordinary browser: the fallback client takes over and shows a sample.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openUi } from './support/browser.mjs';

test('the built UI boots in the browser fallback and shows a sample document', async () => {
  const ui = await openUi();
  try {
    await ui.page.waitForSelector('.start-path');
    assert.equal(await ui.page.textContent('.start-path'), 'welcome.md');
    assert.match(await ui.page.textContent('.start-text'), /# Welcome to Inkora/);
    assert.equal(await ui.page.evaluate(() => window.__inkora.host.environment), 'browser');
    assert.deepEqual(ui.errors, []);
  } finally {
    await ui.close();
  }
});
