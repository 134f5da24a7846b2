// Helpers for driving the shell in the browser fallback: opening a virtual file and reading state.

import assert from 'node:assert/strict';
import { after, before } from 'node:test';

import { openUi } from './browser.mjs';

/**
 * One page of the UI for a whole test file: opened before the first test, closed after the last
 * (which fails when the page reported errors). The returned object stands for the page.
 */
export function sharedShellPage() {
  let ui = null;
  before(async () => {
    ui = await openUi();
    await ui.page.waitForSelector('.ui-shell');
  });
  after(async () => {
    assert.deepEqual(ui.errors.map(String), []);
    await ui.close();
  });
  return new Proxy(
    {},
    {
      get(_target, name) {
        const value = ui.page[name];
        return typeof value === 'function' ? value.bind(ui.page) : value;
      },
    },
  );
}

/** Opens `path` of the virtual file system through the Open command (its prompt in the page is answered). */
export async function openVirtual(page, path) {
  await page.evaluate(() => window.__inkora.shell.dispatch('open'));
  await page.fill('.ask-text .ask-input', path);
  await page.press('.ask-text .ask-input', 'Enter');
  await page.waitForFunction((p) => window.__inkora.shell.tabs().some((t) => t.path === p), path);
  await page.waitForSelector('.rich-pane .md-editor, .source-pane .cm-content');
}

/** Writes a file into the virtual file system (before it is opened). */
export async function writeVirtual(page, path, text) {
  await page.evaluate(([p, t]) => window.__inkora.host.write(p, t), [path, text]);
}

export async function readVirtual(page, path) {
  return page.evaluate((p) => window.__inkora.host.read(p).then((r) => r.content), path);
}

export const shell = (page, name, ...args) => page.evaluate(([n, a]) => window.__inkora.shell[n](...a), [name, args]);

/** A fresh page: local storage (virtual files and preferences) cleared and the UI reloaded. */
export async function freshPage(page) {
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForSelector('.landing');
}
