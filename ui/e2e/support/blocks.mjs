// The document with every kind of rich block, what "rendered" means for it, and the edits of one
// formula, one code line and one image source, shared by the browser and the host checks. A
// driver gives `evaluate(expression)`, `waitFor(expression)`, `click(selector)`, `press(key, modifiers)`
// and `type(text)`, each with real input events.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export const BLOCKS_MD = readFileSync(join(import.meta.dirname, '..', 'fixtures', 'blocks.md'), 'utf8');

/** True once every preview of the document has been drawn. */
export const ALL_RENDERED = `(() => {
  const q = (s) => document.querySelectorAll(s).length;
  return q('.md-preview[data-kind="math"] .katex') >= 3 && q('.md-code-wrap[data-lang="mermaid"] .md-preview svg') === 5 &&
    q('.md-code-wrap[data-lang="flow"] .md-preview svg') === 1 && q('.md-code-wrap[data-lang="echarts"] .md-preview canvas') >= 1 &&
    [...document.querySelectorAll('img.md-image')].every((img) => img.complete && img.naturalWidth > 0);
})()`;

/** What the page shows of each kind, for the assertions. */
export const RENDERED_SUMMARY = `(() => {
  const svgs = [...document.querySelectorAll('.md-code-wrap .md-preview svg')].map((svg) => svg.outerHTML);
  return {
    previewsOn: [...document.querySelectorAll('.md-code-wrap')].map((w) => w.dataset.lang + ':' + w.dataset.preview),
    failures: document.querySelectorAll('.md-preview-error').length,
    fallbacks: document.querySelectorAll('.md-preview-fallback').length,
    unsupportedColours: svgs.filter((svg) => /color-mix\\(|\\(from |light-dark\\(/.test(svg)).length,
    callout: document.querySelector('.md-callout-quote .md-callout-title')?.textContent,
    htmlBold: document.querySelector('.md-html-block b')?.textContent,
    wiki: document.querySelector('.md-wikilink')?.dataset.wikilink,
    tag: document.querySelector('.md-tag')?.dataset.tag,
  };
})()`;

export const EXPECTED_SUMMARY = {
  previewsOn: ['javascript:off', 'tex:on', 'mermaid:on', 'mermaid:on', 'mermaid:on', 'mermaid:on', 'mermaid:on', 'flow:on', 'echarts:on'],
  failures: 0,
  fallbacks: 0,
  unsupportedColours: 0,
  callout: 'Warning',
  htmlBold: 'bold',
  wiki: 'Project Notes',
  tag: 'todo/next',
};

/** The colour of the first keyword of the JavaScript block, and the keyword colour of the theme. */
export const KEYWORD_COLOURS = `(() => {
  const pre = document.querySelector('.md-code-wrap[data-lang="javascript"] pre.md-codeBlock');
  const theme = getComputedStyle(document.documentElement).getPropertyValue('--hl-keyword').trim();
  const probe = document.createElement('span');
  probe.style.color = theme;
  document.body.append(probe);
  const expected = getComputedStyle(probe).color;
  probe.remove();
  const marked = pre.querySelector('.md-hl-keyword');
  const named = typeof CSS !== 'undefined' && CSS.highlights && CSS.highlights.get('md-hl-keyword');
  return {
    expected,
    decorated: marked ? getComputedStyle(marked).color : null,
    plain: getComputedStyle(pre).color,
    namedRanges: named ? named.size : 0,
  };
})()`;

const NEW_IMAGE = '![A bigger square](data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSI0MCIgaGVpZ2h0PSI0MCI+PHJlY3Qgd2lkdGg9IjQwIiBoZWlnaHQ9IjQwIiBmaWxsPSIjMmE3YWUyIi8+PC9zdmc+ "Square")';

/** Scrolls the element into the middle of the pane and clicks it. */
async function clickInView(driver, selector) {
  await driver.evaluate(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: 'center' })`);
  await new Promise((resolve) => setTimeout(resolve, 100));
  await driver.click(selector);
}

/** Edits the inline formula, one line of the JavaScript block and the image source by real input. */
export async function editThreeBlocks(driver) {
  await clickInView(driver, '.md-editor > p .md-preview-inline');
  await driver.waitFor(`document.activeElement?.classList.contains('md-math-source-input')`);
  await driver.press('a', ['Control']);
  await driver.type('a^2+b^2=c^2');
  await driver.press('Enter');
  await driver.waitFor(`document.querySelector('.md-editor > p .md-preview-inline .katex') !== null`);

  await clickInView(driver, '.md-code-wrap[data-lang="javascript"] pre.md-codeBlock');
  await driver.waitFor(`document.activeElement?.classList.contains('cm-content')`);
  await driver.press('End');
  await driver.type(' // edited');
  await driver.press('Escape');
  await driver.waitFor(`document.querySelector('.md-code-wrap[data-lang="javascript"]').dataset.cm === 'off'`);

  await clickInView(driver, 'img.md-image');
  await driver.waitFor(`document.activeElement?.classList.contains('md-image-source')`);
  await driver.press('a', ['Control']);
  await driver.type(NEW_IMAGE);
  await driver.press('Enter');
  await driver.waitFor(`document.querySelector('img.md-image')?.alt === 'A bigger square'`);
}

/** The saved text differs from the fixture in exactly the three edited lines. */
export function assertThreeLinesChanged(saved) {
  const before = BLOCKS_MD.split('\n');
  const after = saved.split('\n');
  assert.equal(after.length, before.length);
  const changed = before.flatMap((line, i) => (line === after[i] ? [] : [[line, after[i]]]));
  assert.equal(changed.length, 3, JSON.stringify(changed, null, 1));
  assert.equal(changed[0][1], 'A paragraph with an inline formula $a^2+b^2=c^2$ in it.');
  assert.ok(changed[1][1].endsWith(' // edited') && changed[1][1].startsWith(changed[1][0]), changed[1][1]);
  assert.equal(changed[2][1], NEW_IMAGE);
}
