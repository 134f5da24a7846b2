// Switching modes in the real host window with real key presses and clicks: the caret lands on
// the clicked source line, typing goes into the document after a new tab and after a switch into
// "edit", a windowed long document keeps every block in view, and a document the parser is slow
// on does not hold up the next one.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickAt, clickElement, press, typeText } from './support/input.mjs';
import { TOP_BLOCKS } from './support/rich.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-switching-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

function writeDoc(name, text) {
  const file = join(dir, name);
  writeFileSync(file, text);
  return file;
}

const MODE_KEYS = { source: 'm', mixed: 'b', edit: 'e', browse: 'v' };

/** Switches with the mode's shortcut and waits until the window shows it. */
async function switchTo(host, mode) {
  await press(host, MODE_KEYS[mode], ['Control', 'Shift']);
  await host.waitFor(`window.__inkora.shell.mode() === ${JSON.stringify(mode)}`);
  await host.waitFor(mode === 'source' ? `document.querySelector('.source-pane .cm-content') !== null` : `document.querySelector('.rich-pane:not(.is-hidden) .md-editor') !== null`);
  await sleep(100);
}

async function openWith(text, name = 'doc.md') {
  const host = await startHost([writeDoc(name, text)]);
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
  return host;
}

/** Clicks near the right end of the source line reading `text` (the caret goes to the line's end). */
async function clickSourceLineEnd(host, text) {
  const point = await host.evaluate(`(() => {
    const line = [...document.querySelectorAll('.source-pane .cm-line')].find((l) => l.textContent === ${JSON.stringify(text)});
    const r = line.getBoundingClientRect();
    return { x: r.right - 12, y: r.top + r.height / 2 };
  })()`);
  await clickAt(host, point);
}

const richText = (host) => host.evaluate(`window.__inkora.shell.richText()`);

/** Waits until the rich text satisfies `check` (an expression continuing it); fails with what it reads. */
async function expectRichText(host, check, message) {
  const met = await host.waitFor(`window.__inkora.shell.richText()${check}`, 5000).catch(() => false);
  if (!met) assert.fail(`${message}: ${JSON.stringify(await richText(host))}`);
}

describe('the caret and the focus across switches', () => {
  test('the caret lands on the clicked line of a paragraph written over several source lines', async () => {
    const host = await openWith('# Wrapped\n\nalpha beta gamma\nsecond line here\nthird line there\n\nend\n');
    try {
      await switchTo(host, 'source');
      for (const [line, expected] of [
        ['second line here', 'second line hereX'],
        ['third line there', 'third line thereX'],
      ]) {
        if ((await host.evaluate(`window.__inkora.shell.mode()`)) !== 'source') await switchTo(host, 'source');
        await clickSourceLineEnd(host, line);
        await sleep(100);
        await switchTo(host, 'edit');
        await typeText(host, 'X');
        await expectRichText(host, `.includes(${JSON.stringify(expected)})`, 'typed at the wrong place');
        await press(host, 'z', ['Control']);
        await host.waitFor(`!window.__inkora.shell.richText().includes('X')`);
      }
    } finally {
      await host.stop();
    }
  });

  test('after Ctrl+N typing goes into the new document', async () => {
    const host = await openWith('# First\n\nSome text.\n');
    try {
      await clickElement(host, '.md-editor > p');
      await press(host, 'n', ['Control']);
      await host.waitFor(`window.__inkora.shell.tabs().length === 2 && window.__inkora.shell.richText() === ''`);
      await sleep(150);
      await typeText(host, 'Hello');
      await host.waitFor(`window.__inkora.shell.richText() === 'Hello'`, 5000);
      assert.equal((await host.evaluate(`window.__inkora.shell.tabs()`))[0].dirty, false);
    } finally {
      await host.stop();
    }
  });

  test('typing goes into the document after "browse" → "edit" (button or key) and "mixed" → "edit" with nothing typed in the source pane', async () => {
    const host = await openWith('# Focus\n\nThe paragraph.\n\nLast one.\n');
    try {
      await clickElement(host, '.md-editor > p');
      await press(host, 'End');
      const cases = [
        ['browse (the tab clicked while reading), back by the mode button', async () => {
          await switchTo(host, 'browse');
          await clickElement(host, '.md-editor > p');
          await clickElement(host, '.tab.is-active .tab-name');
          await clickElement(host, '.mode-button.mode-edit');
          await host.waitFor(`window.__inkora.shell.mode() === 'edit'`);
        }],
        ['browse (the tab clicked while reading), back by the key', async () => {
          await switchTo(host, 'browse');
          await clickElement(host, '.tab.is-active .tab-name');
          await switchTo(host, 'edit');
        }],
        ['mixed, the source pane clicked', async () => {
          await switchTo(host, 'mixed');
          await clickSourceLineEnd(host, 'Last one.');
          await sleep(100);
          await switchTo(host, 'edit');
        }],
      ];
      for (const [name, run] of cases) {
        const before = await richText(host);
        await run();
        await sleep(150);
        await typeText(host, 'Q');
        await expectRichText(host, `.length === ${before.length + 1}`, `${name}: the typing did not reach the document`);
      }
    } finally {
      await host.stop();
    }
  });
});

/** A document of about 500 blocks: a heading, then numbered paragraphs. */
function longDocument() {
  const parts = ['# First heading'];
  for (let i = 1; i < 500; i++) parts.push(`Paragraph ${i} of the long document, with enough words to fill a line or so.`);
  return parts.join('\n\n') + '\n';
}

/** Where block elements stand against the rich pane: the first heading and the last two paragraphs. */
const BLOCKS_IN_VIEW = `(() => {
  const pane = document.querySelector('.rich-pane').getBoundingClientRect();
  const inView = (el) => {
    if (!el || el.getClientRects().length === 0) return false;
    const r = el.getBoundingClientRect();
    return r.bottom > pane.top && r.top < pane.bottom && r.height > 0;
  };
  const blocks = [...document.querySelectorAll(${JSON.stringify(TOP_BLOCKS)})];
  return { first: inView(blocks[0]), last: inView(blocks[blocks.length - 1]), beforeLast: inView(blocks[blocks.length - 2]) };
})()`;

async function scrollRich(host, where) {
  const expression = where === 'end' ? 'pane.scrollHeight' : '0';
  // A few steps, as a user's scrolling arrives: the window follows each one.
  for (let i = 0; i < 4; i++) {
    await host.evaluate(`(() => { const pane = document.querySelector('.rich-pane'); pane.scrollTop = ${expression}; return true; })()`);
    await sleep(250);
  }
}

describe('a windowed long document', () => {
  test('the first heading is shown after the end was clicked and the pane scrolled back; the last blocks after a round of modes', async () => {
    const host = await openWith(longDocument(), 'long.md');
    try {
      await host.waitFor(`document.querySelector('.md-editor.is-windowed') !== null`);
      await scrollRich(host, 'end');
      await host.waitFor(`${BLOCKS_IN_VIEW}.last`);
      const last = await host.evaluate(`(() => {
        const blocks = document.querySelectorAll(${JSON.stringify(TOP_BLOCKS)});
        const r = blocks[blocks.length - 1].getBoundingClientRect();
        return { x: r.left + 30, y: r.top + r.height / 2 };
      })()`);
      await clickAt(host, last);
      await sleep(500);
      await scrollRich(host, 'top');
      await sleep(500);
      assert.equal((await host.evaluate(BLOCKS_IN_VIEW)).first, true, 'the first heading is not displayed');

      await scrollRich(host, 'end');
      await sleep(400);
      for (const mode of ['source', 'mixed', 'edit']) await switchTo(host, mode);
      await scrollRich(host, 'end');
      await sleep(600);
      const shown = await host.evaluate(BLOCKS_IN_VIEW);
      assert.deepEqual({ last: shown.last, beforeLast: shown.beforeLast }, { last: true, beforeLast: true });
    } finally {
      await host.stop();
    }
  });
});

describe('a document the parser is slow on', () => {
  test('does not hold up the window or the next document', async () => {
    // Collapsed references the tokeniser reads in time quadratic in the paragraph (seconds here).
    const slow = writeDoc('slow.md', '[a]: /u\n\n' + '[a][] '.repeat(66_000) + '\n');
    // Large enough to be parsed off the main thread, as the slow one is.
    const paragraphs = Array.from({ length: 2500 }, (_, i) => `Paragraph ${i} of an ordinary document, in plain words.`);
    const plain = writeDoc('plain.md', `# Plain\n\n${paragraphs.join('\n\n')}\n`);
    // The slow one is handed over at start, the ordinary one by a second launch while it is read.
    const host = await startHost([slow]);
    try {
      await host.waitFor(`document.querySelector('.open-progress') !== null`);
      // The window answers while the slow document is being read.
      const started = Date.now();
      await host.evaluate(`new Promise((ok) => requestAnimationFrame(() => ok(true)))`);
      assert.ok(Date.now() - started < 1000, `a frame took ${Date.now() - started} ms`);
      const opened = Date.now();
      await host.secondLaunch([plain]);
      await host.waitFor(`window.__inkora.shell.richText()?.startsWith('PlainParagraph 0 ')`, 20000);
      const took = Date.now() - opened;
      assert.ok(took < 4000, `the ordinary document took ${took} ms to open`);
      await sleep(500);
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs().map((t) => t.path).join()`), plain);
      await clickElement(host, '.md-editor p');
      await press(host, 'End');
      await typeText(host, ' Typed.');
      await host.waitFor(`window.__inkora.shell.richText().includes('Paragraph 0 of an ordinary document, in plain words. Typed.')`, 3000);
    } finally {
      await host.stop();
    }
  });
});
