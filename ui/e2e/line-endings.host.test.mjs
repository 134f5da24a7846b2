// Files whose lines end in a lone CR (the old Mac way) in the real host window: the source
// editor and the status bar show their lines one by one, the caret moves between them with the
// arrow keys, and a save writes back the file's own bytes with only the edited lines changed.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickAt, press, typeKey } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-line-endings-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const CR_TEXT = '# Old notes\r\rFirst line\rSecond line\rThird line\r';

describe('a file with CR line endings', () => {
  test('shows its lines in the source editor and the status bar; ArrowDown, typing and Enter save only the edited lines, in CRs', async () => {
    const file = join(dir, 'old-mac.md');
    writeFileSync(file, CR_TEXT, 'latin1');
    const host = await startHost([file]);
    const cells = () => host.evaluate(`[document.querySelector('.status-caret').textContent, document.querySelector('.status-lines').textContent]`);
    try {
      await host.waitFor(`document.querySelector('.md-editor h1')?.textContent.includes('Old notes')`);
      await host.evaluate(`window.__inkora.shell.dispatch('sourceMode')`);
      await host.waitFor(`document.querySelector('.source-pane .cm-content') !== null`);
      assert.deepEqual(await host.evaluate(`[...document.querySelectorAll('.source-pane .cm-line')].map((l) => l.textContent)`), [
        '# Old notes',
        '',
        'First line',
        'Second line',
        'Third line',
        '',
      ]);
      const start = await host.evaluate(`(() => { const r = document.querySelector('.source-pane .cm-line').getBoundingClientRect(); return { x: r.left + 2, y: r.top + r.height / 2 }; })()`);
      await clickAt(host, start);
      await host.waitFor(`document.querySelector('.status-caret').textContent === 'Ln 1, Col 1'`);
      assert.deepEqual(await cells(), ['Ln 1, Col 1', '6 lines']);
      // A change taken back saves the file as it was.
      await typeKey(host, 'X');
      await press(host, 'Backspace');
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(readFileSync(file, 'latin1'), CR_TEXT);

      for (let i = 0; i < 3; i++) await press(host, 'ArrowDown');
      await host.waitFor(`document.querySelector('.status-caret').textContent === 'Ln 4, Col 1'`);
      await typeKey(host, 'X');
      await press(host, 'End');
      await press(host, 'Enter');
      for (const key of 'new') await typeKey(host, key);
      await host.waitFor(`document.querySelector('.status-caret').textContent === 'Ln 5, Col 4'`);
      assert.deepEqual(await cells(), ['Ln 5, Col 4', '7 lines']);

      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(readFileSync(file, 'latin1'), '# Old notes\r\rFirst line\rXSecond line\rnew\rThird line\r');
    } finally {
      await host.stop();
    }
  });
});
