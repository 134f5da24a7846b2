// Rich blocks in the real host window (its own web engine, which has no named text highlights):
// every kind renders in the light and the dark theme without a console error, code is coloured
// by the decoration layer, and one formula, one code line and one image source edited with real
// input are saved alone.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  ALL_RENDERED,
  BLOCKS_MD,
  EXPECTED_SUMMARY,
  KEYWORD_COLOURS,
  RENDERED_SUMMARY,
  assertThreeLinesChanged,
  editThreeBlocks,
} from './support/blocks.mjs';
import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-blocks-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

/** Collects console errors and uncaught exceptions of the page. */
function watchConsole(host) {
  const errors = [];
  host.client.Runtime.consoleAPICalled((event) => {
    if (event.type === 'error') errors.push(event.args.map((arg) => arg.value ?? arg.description).join(' '));
  });
  host.client.Runtime.exceptionThrown((event) => errors.push(event.exceptionDetails.exception?.description ?? event.exceptionDetails.text));
  return errors;
}

async function openBlocks(name) {
  const file = join(dir, name);
  writeFileSync(file, BLOCKS_MD);
  const host = await startHost([file]);
  const errors = watchConsole(host);
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(ALL_RENDERED, 30000);
  return { host, file, errors };
}

/** Window pictures of the document, screen by screen, when INKORA_SHOTS names a folder. */
async function shots(host, theme) {
  const folder = process.env.INKORA_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  const stops = await host.evaluate(`(() => { const p = document.querySelector('.rich-pane'); const s = []; for (let y = 0; y < p.scrollHeight; y += p.clientHeight - 60) s.push(y); return s; })()`);
  for (const [i, y] of stops.entries()) {
    await host.evaluate(`document.querySelector('.rich-pane').scrollTop = ${y}`);
    await new Promise((resolve) => setTimeout(resolve, 700));
    writeFileSync(join(folder, `host-${theme}-${i}.png`), Buffer.from(await host.evaluate(`window.__inkora.call('test_grab_window')`), 'base64'));
  }
}

const driver = (host) => ({
  evaluate: (expression) => host.evaluate(expression),
  waitFor: (expression) => host.waitFor(expression),
  click: (selector) => clickElement(host, selector),
  press: (key, modifiers = []) => press(host, key, modifiers),
  type: (text) => typeText(host, text),
});

describe('rich blocks in the host window', () => {
  test('every kind renders in the light and the dark theme, code coloured by decorations, no console error', async () => {
    const { host, errors } = await openBlocks('all.md');
    try {
      assert.deepEqual(await host.evaluate(RENDERED_SUMMARY), EXPECTED_SUMMARY);
      const colours = await host.evaluate(KEYWORD_COLOURS);
      assert.equal(colours.namedRanges, 0);
      assert.equal(colours.decorated, colours.expected);
      assert.notEqual(colours.plain, colours.expected);
      await shots(host, 'light');
      await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'themeDark' })`);
      await host.waitFor(`document.documentElement.dataset.theme === 'dark'`);
      // The diagrams are drawn again in the dark theme.
      await host.waitFor(`[...document.querySelectorAll('.md-code-wrap[data-lang="mermaid"] .md-preview svg')].length === 5 &&
        getComputedStyle(document.querySelector('.md-code-wrap[data-lang="mermaid"] .md-preview svg text') ?? document.body).fill !== 'rgb(0, 0, 0)'`);
      await new Promise((resolve) => setTimeout(resolve, 600));
      assert.deepEqual(await host.evaluate(RENDERED_SUMMARY), EXPECTED_SUMMARY);
      const dark = await host.evaluate(KEYWORD_COLOURS);
      assert.equal(dark.decorated, dark.expected);
      await shots(host, 'dark');
      assert.deepEqual(errors, []);
    } finally {
      await host.stop();
    }
  });

  test('one formula, one code line and one image source edited with real input are saved alone', async () => {
    const { host, file, errors } = await openBlocks('edit.md');
    try {
      await editThreeBlocks(driver(host));
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assertThreeLinesChanged(readFileSync(file, 'utf8'));
      assert.deepEqual(errors, []);
    } finally {
      await host.stop();
    }
  });
});
