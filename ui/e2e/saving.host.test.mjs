// Saving in the real host window never corrupts a file: a file with classic CR line endings, a
// file that starts with a byte-order mark, a paragraph with wiki links, a paragraph next to labels
// defined inside a callout, files that end in blank lines and a file nested too deep for the
// rich view, edited by real key presses and saved by a real Ctrl+S, change only where they were
// edited, byte for byte.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { press } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-saving-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

/** Types text key by key: a key-down carrying the character, then a key-up. */
async function typeKeys(host, text) {
  for (const ch of text) {
    const upper = /[A-Z]/.test(ch);
    const code = ch === ' ' ? 'Space' : /[a-z]/i.test(ch) ? `Key${ch.toUpperCase()}` : '';
    const keyCode = ch === ' ' ? 32 : ch.toUpperCase().charCodeAt(0);
    const base = { key: ch, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers: upper ? 8 : 0 };
    await host.client.Input.dispatchKeyEvent({ type: 'keyDown', ...base, text: ch, unmodifiedText: ch.toLowerCase() });
    await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
  }
}

/** Clicks into the paragraph of the rich view whose text starts with `start`. */
async function clickParagraph(host, start) {
  const box = await host.evaluate(`(() => {
    const p = [...document.querySelectorAll('.md-editor > p')].find((el) => el.textContent.startsWith(${JSON.stringify(start)}));
    const r = p.getBoundingClientRect();
    return { x: r.left + 10, y: r.top + r.height / 2 };
  })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}

/** Opens `text` as `name`, types " BETA" at the end of the paragraph starting with `start`, saves with Ctrl+S. */
async function editAndSave(name, text, start) {
  const file = join(dir, name);
  writeFileSync(file, text);
  const host = await startHost([file]);
  try {
    await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
    await host.waitFor(`[...document.querySelectorAll('.md-editor > p')].some((p) => p.textContent.startsWith(${JSON.stringify(start)}))`);
    // An embedded image changes the line's height once it has loaded or failed.
    await host.waitFor(`[...document.querySelectorAll('.md-editor img')].every((img) => img.complete)`);
    await clickParagraph(host, start);
    await press(host, 'End');
    await typeKeys(host, ' BETA');
    await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
    await press(host, 's', ['Control']);
    await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
    assert.equal(await host.evaluate(`document.querySelector('.error-banner') === null`), true);
    return readFileSync(file, 'utf8');
  } finally {
    await host.stop();
  }
}

describe('saving in the host window keeps the file as it was around the edit', () => {
  test('a file with CR line endings', async () => {
    const text = '# Heading\r\rFirst paragraph.\r\r- one\r- two\r\rLast paragraph.\r';
    const saved = await editAndSave('classic.md', text, 'First');
    assert.equal(JSON.stringify(saved), JSON.stringify(text.replace('First paragraph.', 'First paragraph. BETA')));
  });

  test('a paragraph with a wiki link and an embed keeps their brackets', async () => {
    const text = 'Intro.\n\nSee [[Other note|the note]] and ![[pic.png]] here.\n';
    const saved = await editAndSave('wiki.md', text, 'See');
    assert.equal(saved, text.replace('here.', 'here. BETA'));
  });

  test('a paragraph that uses a label defined later inside a callout keeps its bytes', async () => {
    const text = 'See [d] and [^n] here.\n\nOther paragraph.\n\n:::info\n[d]: /u\n\n[^n]: note\n:::\n\nAfter [d].\n';
    const saved = await editAndSave('labels.md', text, 'Other');
    assert.equal(JSON.stringify(saved), JSON.stringify(text.replace('Other paragraph.', 'Other paragraph. BETA')));
  });

  test('the blank lines a file ends in stay, whichever block is edited', async () => {
    for (const [name, text, start, edited] of [
      ['trail.md', '# Title\n\nAlpha.\n\nBeta.\n\n', 'Alpha', 'Alpha.'],
      ['trail-last.md', '# Title\n\nAlpha.\n\nBeta.\n\n\n', 'Beta', 'Beta.'],
      ['trail-crlf.md', '# Title\r\n\r\nAlpha.\r\n\r\nBeta.\r\n\r\n', 'Alpha', 'Alpha.'],
    ]) {
      const saved = await editAndSave(name, text, start);
      assert.equal(JSON.stringify(saved), JSON.stringify(text.replace(edited, edited + ' BETA')));
    }
  });

  test('a file nested deeper than the rich view renders opens in the source editor and saves', async () => {
    const deep = '>'.repeat(3000) + ' deep\n';
    const file = join(dir, 'deep.md');
    writeFileSync(file, 'fine\n\n' + deep);
    const host = await startHost([file]);
    try {
      await host.waitFor(`window.__inkora.shell.mode() === 'source' && document.querySelector('.source-pane .cm-line') !== null`);
      assert.deepEqual(await host.evaluate('window.__inkora.shell.status()'), { key: 'app.parseFailed' });
      const box = await host.evaluate(`(() => {
        const line = [...document.querySelectorAll('.source-pane .cm-line')].find((el) => el.textContent === 'fine');
        const r = line.getBoundingClientRect();
        return { x: r.left + 5, y: r.top + r.height / 2 };
      })()`);
      for (const type of ['mousePressed', 'mouseReleased']) {
        await host.client.Input.dispatchMouseEvent({ type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
      }
      await press(host, 'End');
      await typeKeys(host, ' BETA');
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(readFileSync(file, 'utf8'), 'fine BETA\n\n' + deep);
    } finally {
      await host.stop();
    }
  });

  test('a file that starts with a byte-order mark and has no front matter', async () => {
    const text = '\uFEFF# Heading\n- item\n\nSecond paragraph with <b>raw</b> HTML.\n\nThird.\n';
    const saved = await editAndSave('marked.md', text, 'Second');
    assert.equal(JSON.stringify(saved), JSON.stringify(text.replace('HTML.', 'HTML. BETA')));
  });
});
