// A 10 MB document in the real host window, driven by real keys and clicks: the end and the
// middle take typing, undo takes the last typing back, a switch to "source", typing there and a
// switch back keep the caret, and a save changes only the edited lines. A long file opens from its
// first blocks, and takes typing once the rest is in.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { generate } from '../../bench/editor/shared.mjs';
import { startHost } from './support/host.mjs';
import { clickAt, clickElement, press, typeText } from './support/input.mjs';

const dir = mkdtempSync(join(tmpdir(), 'inkora-huge-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const LONG = 60000;
const caretLine = `window.__inkora.shell.caret().position?.line`;

async function switchTo(host, mode, key) {
  await press(host, key, ['Control', 'Shift']);
  await host.waitFor(`window.__inkora.shell.mode() === ${JSON.stringify(mode)}`, LONG);
  await sleep(300);
}

/** Ctrl+S, then the lines (split at `eol`) that differ between `text` and the saved file, as [old, new] pairs. */
async function saveAndCompare(host, file, text, eol) {
  await press(host, 's', ['Control']);
  await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`, LONG);
  const before = text.split(eol);
  const saved = readFileSync(file, 'utf8').split(eol);
  assert.equal(saved.length, before.length);
  return before.flatMap((old, i) => (old === saved[i] ? [] : [[old, saved[i]]]));
}

describe('a 10 MB document in the host window', () => {
  test('typing at the end and in the middle, undo, a round trip through "source" with typing there and the caret kept, and a save of only the edited lines', async () => {
    const text = generate(10);
    const file = join(dir, 'huge.md');
    writeFileSync(file, text);
    const host = await startHost([file], { timeoutMs: LONG });
    try {
      await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === 'huge.md'`, LONG);
      await host.waitFor(`document.querySelector('.rich-pane .md-editor > .md-section') !== null`, LONG);
      await clickElement(host, '.md-editor p');
      await press(host, 'End', ['Control']);
      await typeText(host, ' END');
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`, LONG);

      // The middle of the pane shows the middle of the file; a paragraph there takes typing.
      await host.evaluate(`(() => { const pane = document.querySelector('.rich-pane'); pane.scrollTop = (pane.scrollHeight - pane.clientHeight) / 2; return true; })()`);
      await sleep(800);
      const target = await host.evaluate(`(() => {
        const pane = document.querySelector('.rich-pane').getBoundingClientRect();
        const p = [...document.querySelectorAll('.md-editor > .md-section > p')]
          .find((el) => el.getClientRects().length > 0 && el.getBoundingClientRect().top > pane.top + 60 && el.getBoundingClientRect().bottom < pane.bottom);
        const r = p.getBoundingClientRect();
        // On its last line, so that End goes to its end.
        return { x: r.left + 20, y: r.bottom - 8, text: p.textContent };
      })()`);
      const number = Number(/paragraph (\d+)/.exec(target.text)[1]);
      assert.ok(number > 5000, `the middle shows paragraph ${number}`);
      await clickAt(host, target);
      await press(host, 'End');
      await typeText(host, ' MID');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes(' MID')`, LONG);
      await sleep(700);
      await typeText(host, ' AGAIN');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes(' MID AGAIN')`, LONG);
      await press(host, 'z', ['Control']);
      await host.waitFor(`!window.__inkora.shell.richMarkdown().includes(' AGAIN')`, LONG);

      const line = await host.evaluate(caretLine);
      await switchTo(host, 'source', 'm');
      await host.waitFor(`${caretLine} === ${line}`, LONG);
      // Typed in the source editor: back in "edit" the rich view shows it, and the caret follows.
      await typeText(host, 'Ж');
      await switchTo(host, 'edit', 'e');
      await host.waitFor(`${caretLine} === ${line}`, LONG);
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('Ж')`, LONG);
      await typeText(host, '!');
      await host.waitFor(`window.__inkora.shell.richMarkdown().includes('!')`, LONG);

      const changed = await saveAndCompare(host, file, text, '\n');
      const middle = text.split('\n').find((l) => l.startsWith(`This is paragraph ${number} `));
      // The middle line holds what was typed in both editors (where the carried caret put it).
      assert.equal(changed.length, 2);
      assert.equal(changed[0][0], middle);
      assert.equal(changed[0][1].replace('Ж', '').replace('!', ''), `${middle} MID`);
      assert.ok(changed[0][1].includes('Ж') && changed[0][1].includes('!'));
      assert.deepEqual(changed[1], ['3. three', '3. three END']);
    } finally {
      await host.stop();
    }
  });

  test('a long file shows its first screen before the rest is parsed; then Ctrl+End and typing change only its last line (CR LF and front matter kept)', async () => {
    const text = `---\r\ntitle: Long\r\n---\r\n${generate(4).replace(/\n/g, '\r\n')}`;
    const file = join(dir, 'long.md');
    writeFileSync(file, text);
    const host = await startHost([file], { timeoutMs: LONG });
    try {
      await host.waitFor(`document.querySelector('.rich-pane .md-editor h2')?.textContent.endsWith('Section 0')`, LONG);
      assert.equal(await host.evaluate(`window.__inkora.shell.headsShown()`), 1);
      await host.waitFor(`window.__inkora.shell.documentLoaded()`, LONG);
      await host.waitFor(`document.querySelector('.rich-pane .md-editor > .md-section') !== null`, LONG);
      await host.waitFor(`document.querySelector('.md-editor').getAttribute('contenteditable') === 'true'`, LONG);
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), false);
      await clickElement(host, '.md-editor p');
      await press(host, 'End', ['Control']);
      await typeText(host, ' END');
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`, LONG);
      assert.deepEqual(await saveAndCompare(host, file, text, '\r\n'), [['3. three', '3. three END']]);
    } finally {
      await host.stop();
    }
  });
});
