// The source editor alone in headless Chromium (its dev page): typing and the reported text, line
// endings, key bindings, the right-button press, line marks, positions on real layout and a 5 MB text.

import assert from 'node:assert/strict';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { openDevPage } from './support/devPages.mjs';

let ui;
let page;

before(async () => {
  ui = await openDevPage('shell/dev/vite.config.ts', 'source.html');
  page = ui.page;
  await page.waitForSelector('.cm-content');
});

after(async () => {
  await ui?.close();
});

const reported = () => page.evaluate(() => window.__sourceDev.reported());
const caret = () => page.evaluate(() => window.__sourceDev.caret());

async function load(value) {
  const lines = value.split('\n').length;
  await page.evaluate((v) => window.__sourceDev.remount(v), value);
  await page.waitForFunction((n) => window.__sourceDev.caret()?.lines === n && window.__sourceDev.handle() !== null, lines);
  await page.evaluate(() => window.__sourceDev.handle().focus());
}

test('typing reports the text; Enter continues a list; Mod+/ is left to the window', async () => {
  await load('# Notes\n\n- one');
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('two');
  assert.equal(await reported(), '# Notes\n\n- one\n- two');
  assert.deepEqual(await caret(), { line: 4, column: 6, lines: 4 });

  const seen = page.evaluate(() => new Promise((ok) => window.addEventListener('keydown', (e) => ok(e.defaultPrevented), { once: true })));
  await page.keyboard.press('Control+/');
  assert.equal(await seen, false);
  assert.equal(await reported(), '# Notes\n\n- one\n- two');

  await page.keyboard.press('Tab');
  assert.equal(await reported(), '# Notes\n\n- one\n    - two');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await reported(), '# Notes\n\n- one\n- two');
  assert.deepEqual(ui.errors, []);
});

test('a CRLF text is edited with LF and reported with CRLF', async () => {
  await load('one\r\ntwo\r\n');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.cm-line').length), 3);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('x');
  await page.keyboard.press('Enter');
  await page.keyboard.type('y');
  assert.equal(await reported(), 'one\r\ntwo\r\nx\r\ny');
  assert.deepEqual(await page.evaluate(() => window.__sourceDev.handle().selectionRange()), { start: 14, end: 14 });
});

test('a right-button press keeps the selection', async () => {
  await load('alpha beta gamma\nsecond line');
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Shift+End');
  const line = await page.locator('.cm-line').nth(1).boundingBox();
  await page.mouse.click(line.x + 40, line.y + line.height / 2, { button: 'right' });
  assert.deepEqual(await page.evaluate(() => window.__sourceDev.handle().selectionRange()), { start: 0, end: 16 });
});

test('line marks and highlighting look right', async (t) => {
  await page.reload();
  await page.waitForSelector('.cm-content');
  const text = await reported();
  const hits = [...text.matchAll(/item|task/g)].map((m) => ({ from: m.index, to: m.index + m[0].length }));
  await page.evaluate((h) => window.__sourceDev.set({ highlight: { first: 3, last: 4 }, findHits: h, findActive: 1 }), hits);
  await page.waitForSelector('.source-find.is-active');
  const marks = await page.evaluate(() =>
    Array.from(document.querySelectorAll('.cm-line'))
      .map((l, i) => [i + 1, l.className.replace('cm-line', '').trim()])
      .filter(([, c]) => c),
  );
  assert.deepEqual(marks, [
    [3, 'source-highlight'],
    [4, 'source-highlight'],
    [8, 'source-find'],
    [9, 'source-find is-active'],
    [10, 'source-find'],
  ]);
  const styles = await page.evaluate(() => {
    const heading = document.querySelector('.cm-line');
    const span = Array.from(heading.querySelectorAll('span')).find((el) => el.textContent.includes('Source'));
    const content = document.querySelector('.cm-content');
    const cs = getComputedStyle(content);
    return {
      headingColor: getComputedStyle(span).color,
      headingWeight: getComputedStyle(span).fontWeight,
      lineHeight: parseFloat(getComputedStyle(document.querySelector('.cm-line')).lineHeight) / parseFloat(cs.fontSize),
      padding: [cs.paddingTop, cs.paddingBottom],
      fontSize: cs.fontSize,
    };
  });
  assert.equal(styles.headingColor, 'rgb(9, 105, 218)');
  assert.equal(styles.headingWeight, '700');
  assert.ok(Math.abs(styles.lineHeight - 1.7) < 0.01, `line height ${styles.lineHeight}`);
  assert.deepEqual(styles.padding, ['18px', '96px']);
  assert.equal(styles.fontSize, '13px');
  const shot = process.env.SOURCE_EDITOR_SHOT ?? join(tmpdir(), 'inkora-source-editor.png');
  await page.screenshot({ path: shot });
  t.diagnostic(`screenshot: ${shot}`);
});

test('switch position and line measures follow the real layout, with soft wrap', async () => {
  const long = Array.from({ length: 400 }, (_, i) => (i % 5 === 0 ? `wrapped ${'word '.repeat(80)}${i}` : `line ${i + 1}`)).join('\n');
  await load(long);
  const result = await page.evaluate(async () => {
    const h = window.__sourceDev.handle();
    const frame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok)));
    h.scrollElement().scrollTop = 3000;
    await frame();
    await frame();
    // The editor may have corrected the offset while measuring wrapped lines.
    const scrolled = h.scrollElement().scrollTop;
    const top = h.topLine();
    const back = h.scrollTopForLine(top);
    const away = h.switchPosition();
    window.__sourceDev.set({ revealAt: { line: 120, column: 3 }, focusOnReveal: false });
    await frame();
    await frame();
    return { scrolled, top, back, away, here: h.switchPosition(), scrollTop: h.scrollElement().scrollTop };
  });
  assert.ok(result.top > 50, `top line ${result.top}`);
  assert.ok(Math.abs(result.back - result.scrolled) < 2, `scrollTopForLine(topLine()) = ${result.back}, scrolled ${result.scrolled}`);
  assert.deepEqual(result.away, { line: Math.floor(result.top), column: 1 });
  assert.deepEqual(result.here, { line: 120, column: 3 });
  assert.notEqual(result.scrollTop, result.scrolled);
});

test('a 5 MB text loads and types', async (t) => {
  const size = await page.evaluate(() => {
    const text = window.__sourceDev.bigText();
    window.__sourceDev.remount(text);
    return text.length;
  });
  await page.waitForFunction(() => window.__sourceDev.caret()?.lines > 100000);
  await page.evaluate(() => window.__sourceDev.handle().focus());
  await page.keyboard.press('Control+End');
  await page.keyboard.type('typed at the end');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('start ');
  const text = await reported();
  assert.equal(text.length, size + 'typed at the end'.length + 'start '.length);
  assert.ok(text.startsWith('start # Part 1\n'));
  assert.ok(text.endsWith('typed at the end'));

  // Figures only (no timing assertions): one keystroke's editor work and report, and to the next frame.
  const figures = await page.evaluate(async () => {
    const h = window.__sourceDev.handle();
    const sync = [];
    const framed = [];
    for (let i = 0; i < 30; i += 1) {
      const t0 = performance.now();
      h.insertText('x');
      sync.push(performance.now() - t0);
      await new Promise((ok) => requestAnimationFrame(() => ok()));
      framed.push(performance.now() - t0);
    }
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    return { sync: median(sync), framed: median(framed) };
  });
  t.diagnostic(`5 MB keystroke: ${figures.sync.toFixed(2)} ms sync, ${figures.framed.toFixed(2)} ms to the next frame`);
  assert.deepEqual(ui.errors, []);
});
