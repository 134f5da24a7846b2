// Typing in the source editor of the real host window at a soft-wrap point: End on a wrapped
// line leaves the caret at the end of the screen line, where the engine's own insertion of a
// space writes a line break into the text.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { press, typeKey } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-typing-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const longLine = (tag) => Array.from({ length: 60 }, (_, i) => `${tag}${i}`).join(' ');
const TEXT = `# Wrapped\n\n${longLine('alpha')}\n\n${longLine('beta')}\n\n${longLine('gamma')}\n`;

/** Opens `file` in `mode` ("sourceMode" or "mixedMode") and waits for the source editor. */
async function openIn(host, mode) {
  await host.waitFor(`document.querySelector('.md-editor') !== null`);
  await host.evaluate(`window.__inkora.shell.dispatch(${JSON.stringify(mode)})`);
  await host.waitFor(`document.querySelector('.source-pane .cm-content') !== null`);
}

/**
 * Clicks near the start of the source line that begins with `prefix`, presses End and returns the
 * caret's offset in the text, checking that it stopped at a wrap point inside the line.
 */
async function endOfFirstScreenLine(host, prefix) {
  const point = await host.evaluate(`(() => {
    const line = [...document.querySelectorAll('.source-pane .cm-line')].find((l) => l.textContent.startsWith(${JSON.stringify(prefix)}));
    const r = line.getBoundingClientRect();
    return { x: r.left + 12, y: r.top + 8 };
  })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, ...point, button: 'left', clickCount: 1 });
  }
  await press(host, 'End');
  const caret = await host.evaluate(`(() => {
    const sel = getSelection();
    const lines = [...document.querySelectorAll('.source-pane .cm-line')];
    const line = lines.find((l) => l.contains(sel.focusNode));
    const before = document.createRange();
    before.setStart(line, 0);
    before.setEnd(sel.focusNode, sel.focusOffset);
    return { index: lines.indexOf(line), column: before.toString().length, text: line.textContent };
  })()`);
  assert.ok(caret.text.startsWith(prefix), `caret on the line of ${prefix}`);
  assert.ok(caret.column > 20 && caret.column < caret.text.length, `End stopped at a wrap point (column ${caret.column})`);
  const lineStart = TEXT.indexOf(`\n${prefix}`) + 1;
  return lineStart + caret.column;
}

async function saveAndRead(host, file) {
  await press(host, 's', ['Control']);
  await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
  return readFileSync(file, 'utf8');
}

describe('typing at a soft-wrap point of the source editor', () => {
  test('Space at the end of a screen line types a space in source and split mode; the saved file has no new line break', async () => {
    const file = join(dir, 'space.md');
    writeFileSync(file, TEXT);
    const host = await startHost([file]);
    try {
      await openIn(host, 'sourceMode');
      const first = await endOfFirstScreenLine(host, 'alpha0 ');
      await typeKey(host, ' ');
      await typeKey(host, 'x');
      let expected = `${TEXT.slice(0, first)} x${TEXT.slice(first)}`;
      assert.equal(await saveAndRead(host, file), expected);

      await host.evaluate(`window.__inkora.shell.dispatch('mixedMode')`);
      await host.waitFor(`document.querySelector('.editor-surface.is-split') !== null`);
      const base = expected;
      const second = await endOfFirstScreenLine(host, 'beta0 ');
      // The caret offsets were measured against TEXT; the first edit lies before this line.
      const at = second + 2;
      await typeKey(host, ' ');
      await typeKey(host, ' ');
      expected = `${base.slice(0, at)}  ${base.slice(at)}`;
      assert.equal(await saveAndRead(host, file), expected);
      assert.equal(expected.split('\n').length, TEXT.split('\n').length);
    } finally {
      await host.stop();
    }
  });

  test('an input-method composition at a wrap point commits its text there', async () => {
    const file = join(dir, 'compose.md');
    writeFileSync(file, TEXT);
    const host = await startHost([file]);
    try {
      await openIn(host, 'sourceMode');
      const at = await endOfFirstScreenLine(host, 'gamma0 ');
      await host.client.Input.imeSetComposition({ text: 'ni', selectionStart: 2, selectionEnd: 2 });
      await host.client.Input.imeSetComposition({ text: 'ni hao', selectionStart: 6, selectionEnd: 6 });
      await host.client.Input.insertText({ text: '你好' });
      await typeKey(host, ' ');
      assert.equal(await saveAndRead(host, file), `${TEXT.slice(0, at)}你好 ${TEXT.slice(at)}`);
    } finally {
      await host.stop();
    }
  });
});
