// Type in the real host window: English quotes drawn by a Latin font in the Chinese UI (rich view,
// source editor and UI chrome, in every theme), code-only headings no smaller than body text, and
// a text column that keeps its place when the scroll bar appears.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-type-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const TEXT = [
  '# `title()`',
  '',
  'He said “quoted” and ‘single’ — in English.',
  '',
  '#### `h4code`',
  '',
  '##### `h5code`',
  '',
  '###### `h6code`',
  '',
  'Last paragraph.',
  '',
].join('\n');

const CJK_FONT = /CJK|Han|PingFang|Hiragino|YaHei/i;

const trigger = (host, id) => host.evaluate(`window.__inkora.call('test_menu_trigger', { id: ${JSON.stringify(id)} })`);

/** The font families that draw the text inside the first element matching `selector`. */
async function fontsOf(host, selector) {
  const { root } = await host.client.DOM.getDocument({ depth: -1 });
  const { nodeId } = await host.client.DOM.querySelector({ nodeId: root.nodeId, selector });
  assert.ok(nodeId, `no element ${selector}`);
  const { fonts } = await host.client.CSS.getPlatformFontsForNode({ nodeId });
  return fonts.map((font) => font.familyName);
}

test('quotes in English text are drawn by a Latin font in the Chinese UI, in every theme and both editors', async () => {
  const file = join(dir, 'quotes.md');
  writeFileSync(file, TEXT);
  const host = await startHost([file]);
  try {
    await host.client.DOM.enable();
    await host.client.CSS.enable();
    await host.waitFor(`document.querySelector('.md-editor > p') !== null`);
    await trigger(host, 'langZh');
    await host.waitFor(`document.documentElement.lang === 'zh-CN'`);
    for (const theme of ['themeSystem', 'themeParchment', 'themeDark', 'themeMint']) {
      await trigger(host, theme);
      const rich = await fontsOf(host, '.md-editor > p');
      assert.ok(rich.length > 0 && !rich.some((f) => CJK_FONT.test(f)), `${theme} rich view: ${rich}`);
      const tab = await fontsOf(host, '.tab.is-active .tab-name');
      assert.ok(!tab.some((f) => CJK_FONT.test(f)), `${theme} tab: ${tab}`);
    }
    await host.evaluate(`window.__inkora.shell.dispatch('sourceMode')`);
    await host.waitFor(`document.querySelectorAll('.source-pane .cm-line').length > 3`);
    const source = await fontsOf(host, '.source-pane .cm-line:nth-child(3)');
    assert.ok(source.length > 0 && !source.some((f) => CJK_FONT.test(f)), `source: ${source}`);
    // Chinese text still gets a CJK font.
    const chrome = await fontsOf(host, '.mode-button.is-active');
    assert.ok(chrome.some((f) => CJK_FONT.test(f)), `mode button: ${chrome}`);
  } finally {
    await host.stop();
  }
});

test('code-only headings are no smaller than body text; the column keeps its place as the scroll bar appears', async () => {
  const file = join(dir, 'headings.md');
  writeFileSync(file, TEXT);
  const host = await startHost([file]);
  try {
    await host.waitFor(`document.querySelector('.md-editor h6 code') !== null`);
    const sizes = await host.evaluate(`(() => {
      const px = (el) => parseFloat(getComputedStyle(el).fontSize);
      const body = px(document.querySelector('.md-editor > p'));
      return { body, headings: [...document.querySelectorAll('.md-editor .md-heading code')].map(px) };
    })()`);
    assert.equal(sizes.headings.length, 4);
    for (const size of sizes.headings) assert.ok(size >= sizes.body, `${size}px code in a heading, ${sizes.body}px body`);
    assert.ok(sizes.headings[0] > sizes.body * 1.5, 'a first-level heading keeps its code large');

    const column = () => host.evaluate(`document.querySelector('.md-editor > p').getBoundingClientRect().left`);
    const scrolls = () => host.evaluate(`(() => { const p = document.querySelector('.rich-pane'); return p.scrollHeight > p.clientHeight; })()`);
    // Shrink the document until nothing scrolls, then grow it past the pane with real typing.
    await host.evaluate(`(() => { document.querySelector('.md-editor').style.paddingBottom = '0px'; return true; })()`);
    assert.equal(await scrolls(), false);
    const left = await column();
    await clickElement(host, '.md-editor > p:last-child');
    await press(host, 'End');
    for (let i = 0; i < 30 && !(await scrolls()); i++) await press(host, 'Enter');
    assert.equal(await scrolls(), true);
    assert.equal(await column(), left);
  } finally {
    await host.stop();
  }
});
