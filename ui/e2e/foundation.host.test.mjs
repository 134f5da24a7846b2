// The real host executable, started headless: the hand-shake, second launches and errors.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-files-'));
  writeFileSync(join(dir, 'first.md'), '# First\n\nFrom the command line.\n');
  writeFileSync(join(dir, 'second.md'), '# Second\n\nFrom a second launch.\n');
});
after(() => rmSync(dir, { recursive: true, force: true }));

describe('host start-up', () => {
  test('a file argument is shown exactly once; a second launch hands over another and exits 0', async () => {
    const host = await startHost([join(dir, 'first.md')]);
    try {
      await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === 'first.md'`);
      await host.waitFor(`/From the command line/.test(document.querySelector('.md-editor')?.textContent ?? '')`);
      // Give a duplicate open (event and pending both) time to show up.
      await new Promise((ok) => setTimeout(ok, 500));
      assert.deepEqual(await host.evaluate(`window.__inkora.shell.tabs().map((t) => t.path)`), [join(dir, 'first.md')]);
      assert.equal(await host.evaluate(`window.__inkora.host.takePendingOpen()`), null);

      assert.equal(await host.secondLaunch([join(dir, 'second.md')]), 0);
      await host.waitFor(`window.__inkora.shell.tabs().length === 2`);
      assert.equal(await host.evaluate(`document.querySelector('.tab.is-active .tab-name')?.textContent`), 'second.md');
      assert.equal(await host.evaluate(`window.__inkora.host.environment`), 'host');
    } finally {
      await host.stop();
    }
  });

  for (const [name, arg] of [
    ['a folder', () => dir],
    ['a missing file', () => join(dir, 'missing.md')],
  ]) {
    test(`a launch with ${name} leaves nothing pending`, async () => {
      const host = await startHost([arg()]);
      try {
        await host.waitFor(`document.querySelector('.landing') !== null`);
        assert.equal(await host.evaluate(`document.querySelectorAll('.tab').length`), 0);
        assert.equal(await host.evaluate(`window.__inkora.host.takePendingOpen()`), null);
      } finally {
        await host.stop();
      }
    });
  }

  test('the opened-files event goes through the open-path route', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`document.querySelector('.landing') !== null`);
      await host.evaluate(
        `window.__inkora.call('test_post_file_open', { path: ${JSON.stringify(join(dir, 'second.md'))} })`,
      );
      await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === 'second.md'`);
    } finally {
      await host.stop();
    }
  });
});

describe('host errors in the page', () => {
  test('a failing command comes back as a Wire object; bad arguments as plain text', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`document.querySelector('.landing') !== null`);
      const wire = await host.evaluate(
        `window.__inkora.host.read('/definitely/not/authorised.md').then(() => 'resolved', (e) => e)`,
      );
      assert.deepEqual(Object.keys(wire), ['code', 'message', 'vars']);
      assert.equal(wire.code, 'not_found');
      assert.deepEqual(wire.vars, { path: '/definitely/not/authorised.md' });

      const text = await host.evaluate(`window.__inkora.call('fs_read', {}).catch((e) => e)`);
      assert.equal(text, 'invalid arguments for command fs_read: missing key path');
    } finally {
      await host.stop();
    }
  });
});
