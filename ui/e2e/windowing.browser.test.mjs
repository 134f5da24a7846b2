// A long document in the rich editor (browser fallback): only blocks near the viewport are
// rendered, and scrolling, typing, saving, caret jumps and the mixed-mode scroll sync still behave
// as on a short one.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { freshPage, openVirtual, readVirtual, sharedShellPage, shell, writeVirtual } from './support/shell.mjs';

const PARTS = 600;
const PATH = 'long.md';
const LONG = Array.from(
  { length: PARTS },
  (_, i) => `## Part ${i}\n\nParagraph ${i} says hello with *emphasis* and enough further words to make a line of ordinary length.\n\n- item ${i}\n- another\n`,
).join('\n');

const page = sharedShellPage();

async function openLong() {
  await freshPage(page);
  await writeVirtual(page, PATH, LONG);
  await openVirtual(page, PATH);
  await page.waitForSelector('.md-editor.is-windowed');
}

/** Top-level block elements: children of the editor, or of its sections in a long document. */
const TOP = (tag) => `.md-editor > ${tag}, .md-editor > .md-section > ${tag}`;

/** Rendered top-level blocks, elements at the editor's top, and the texts of the headings inside the rich pane's viewport. */
const richView = () =>
  page.evaluate(() => {
    const pane = document.querySelector('.rich-pane').getBoundingClientRect();
    const blocks = [...document.querySelectorAll('.md-editor > :not(.md-section), .md-editor > .md-section > *')];
    const displayed = blocks.filter((el) => !el.classList.contains('md-hidden-block') && el.getClientRects().length > 0);
    const inView = displayed.filter((el) => {
      const r = el.getBoundingClientRect();
      return r.bottom > pane.top && r.top < pane.bottom;
    });
    return {
      displayed: displayed.length,
      top: document.querySelector('.md-editor').children.length,
      // Without the heading marker shown while the caret is in a heading.
      headings: inView.filter((el) => el.tagName === 'H2').map((el) => el.textContent.replace(/^#+/, '')),
    };
  });

const scrollRich = (fraction) =>
  page.evaluate((f) => {
    const pane = document.querySelector('.rich-pane');
    pane.scrollTop = (pane.scrollHeight - pane.clientHeight) * f;
  }, fraction);

/** Clicks into the first paragraph shown in the middle of the rich pane; returns its text. */
const clickShownParagraph = () =>
  page.evaluate(() => {
    const pane = document.querySelector('.rich-pane').getBoundingClientRect();
    const p = [...document.querySelectorAll('.md-editor > p, .md-editor > .md-section > p')].find((el) => {
      const r = el.getBoundingClientRect();
      return el.getClientRects().length > 0 && r.top > pane.top + 100 && r.bottom < pane.bottom;
    });
    const r = p.getBoundingClientRect();
    return { x: r.left + 20, y: r.top + r.height / 2, text: p.textContent };
  });

const headingNumber = (text) => Number(/Part (\d+)/.exec(text)?.[1]);

describe('a long document in the rich editor', () => {
  test('renders only the blocks near the viewport; scrolling to the end shows the last part', async () => {
    await openLong();
    const start = await richView();
    assert.ok(start.displayed < 200, `${start.displayed} blocks displayed`);
    assert.ok(start.top < 100, `${start.top} elements at the top of the editor`);
    assert.ok(start.headings.includes('Part 0'));
    await scrollRich(1);
    await page.waitForFunction(() => [...document.querySelectorAll('.md-editor > h2, .md-editor > .md-section > h2')].some((el) => el.textContent === 'Part 599' && el.getClientRects().length > 0));
    await page.waitForTimeout(100);
    const end = await richView();
    assert.ok(end.headings.includes('Part 599'), `in view: ${end.headings}`);
  });

  test('"browse" windows the same document: the middle of the pane shows the middle part', async () => {
    await openLong();
    await shell(page, 'dispatch', 'browseMode');
    await page.waitForSelector('.rich-editor.is-browse');
    await scrollRich(0.5);
    await page.waitForTimeout(300);
    const view = await richView();
    assert.ok(view.displayed < 200, `${view.displayed} blocks displayed`);
    assert.ok(
      view.headings.some((text) => Math.abs(headingNumber(text) - PARTS / 2) <= 10),
      `in view: ${view.headings}`,
    );
  });

  test('typing in the middle and saving changes only that paragraph of the file', async () => {
    await openLong();
    await scrollRich(0.5);
    await page.waitForTimeout(200);
    const target = await clickShownParagraph();
    await page.mouse.click(target.x, target.y);
    await page.keyboard.press('End');
    await page.keyboard.type(' Edited.');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !window.__inkora.shell.tabs()[0].dirty);
    const written = (await readVirtual(page, PATH)).split('\n');
    const original = LONG.split('\n');
    assert.equal(written.length, original.length);
    const changed = original.flatMap((line, i) => (line === written[i] ? [] : [[line, written[i]]]));
    const line = original.find((text) => text.startsWith(`Paragraph ${/Paragraph (\d+)/.exec(target.text)[1]} `));
    assert.deepEqual(changed, [[line, `${line} Edited.`]]);
  });

  test('Ctrl+End and Ctrl+Home reach the ends of the document and show them', async () => {
    await openLong();
    const first = await clickShownParagraph();
    await page.mouse.click(first.x, first.y);
    await page.keyboard.press('Control+End');
    await page.waitForFunction(() => window.__inkora.shell.caret().position?.line > 3000);
    await page.waitForTimeout(100);
    assert.ok((await richView()).headings.includes('Part 599'));
    await page.keyboard.type('Z');
    await page.keyboard.press('Control+Home');
    await page.waitForFunction(() => window.__inkora.shell.caret().position?.line === 1);
    await page.waitForTimeout(100);
    assert.ok((await richView()).headings.includes('Part 0'));
    assert.ok((await shell(page, 'currentMarkdown')).endsWith('- item 599\n- anotherZ\n'));
  });

  test('switching from "source" with the caret at the end shows the end in "edit"', async () => {
    await openLong();
    await shell(page, 'dispatch', 'sourceMode');
    await page.click('.source-pane .cm-content');
    await page.keyboard.press('Control+End');
    await page.waitForFunction(() => window.__inkora.shell.caret().position?.line > 3000);
    await shell(page, 'dispatch', 'editMode');
    await page.waitForFunction(() => [...document.querySelectorAll('.md-editor > h2, .md-editor > .md-section > h2')].some((el) => el.textContent === 'Part 599' && el.getClientRects().length > 0));
    await page.waitForTimeout(200);
    assert.ok((await richView()).headings.includes('Part 599'));
  });

  test('mixed mode: scrolling the source far down brings the matching part into the rich pane', async () => {
    await openLong();
    await shell(page, 'dispatch', 'mixedMode');
    await page.waitForSelector('.source-pane .cm-content');
    await page.evaluate(() => {
      const scroller = document.querySelector('.source-pane .cm-scroller');
      scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) * 0.7;
    });
    await page.waitForTimeout(600);
    const sourceTop = await page.evaluate(() => {
      const box = document.querySelector('.source-pane .cm-scroller').getBoundingClientRect();
      const line = [...document.querySelectorAll('.source-pane .cm-line')].find((el) => el.getBoundingClientRect().top >= box.top && /Part \d+/.test(el.textContent));
      return line.textContent;
    });
    const rich = await richView();
    assert.ok(rich.headings.length > 0, 'a heading is in the rich pane');
    const expected = headingNumber(sourceTop);
    assert.ok(
      rich.headings.some((text) => Math.abs(headingNumber(text) - expected) <= 1),
      `source at "${sourceTop}", rich pane shows ${rich.headings}`,
    );
  });
});
