// The host's glue under attack and at the edges, in the real executable: one instance per user,
// clean shut-down, no command stuck behind another, paths checked where they are opened.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  chmodSync,
  chownSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { makeHostHome, startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';
import { waitForDialog, waitForDocument } from './support/window.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-hardening-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const uid = process.getuid();
const asRoot = uid === 0;

async function editParagraph(host, text) {
  await clickElement(host, '.md-editor > p');
  await press(host, 'End');
  await typeText(host, text);
  await host.waitFor(`window.__inkora.shell.tabs().some((t) => t.dirty)`);
}

/** The crash prompt's texts in the page's language. */
const CRASH_TEXTS = {
  'zh-CN': { text: /编辑器页面意外停止/, detail: /未保存的修改已随之丢失/, reload: '重新载入编辑器', close: '关闭窗口' },
  en: { text: /editor page stopped unexpectedly/, detail: /Unsaved changes in the open tabs were lost/, reload: 'Reload the editor', close: 'Close the window' },
};
const crashTexts = async (host) => CRASH_TEXTS[(await host.evaluate(`document.documentElement.lang`)) === 'en' ? 'en' : 'zh-CN'];

const instanceFiles = (folder) => readdirSync(folder).filter((n) => n.startsWith('com.inkora.app-'));

describe('one instance per user', () => {
  test('the socket and its lock live in the runtime folder, closed to other users', async () => {
    const host = await startHost([]);
    try {
      const runtime = join(host.home, 'runtime');
      const socket = instanceFiles(runtime).find((n) => n.endsWith('.socket'));
      assert.ok(socket, `no socket in ${readdirSync(runtime)}`);
      assert.ok(instanceFiles(runtime).some((n) => n.endsWith('.lock')));
      const info = statSync(join(runtime, socket));
      assert.ok(info.isSocket());
      assert.equal(info.uid, uid);
      assert.equal(info.mode & 0o077, 0, `socket mode ${(info.mode & 0o777).toString(8)}`);
    } finally {
      await host.stop();
    }
  });

  test('without a runtime folder, a private folder of this user in the temporary folder', async () => {
    const home = makeHostHome();
    const temporary = join(home, 'tmp');
    mkdirSync(temporary);
    const host = await startHost([], { home, env: { XDG_RUNTIME_DIR: undefined, TMPDIR: temporary } });
    try {
      const folder = join(temporary, `inkora-${uid}`);
      const info = statSync(folder);
      assert.equal(info.uid, uid);
      assert.equal(info.mode & 0o777, 0o700);
      assert.ok(instanceFiles(folder).some((n) => n.endsWith('.socket')));
      assert.equal(await host.secondLaunch([]), 0); // the hand-over works from there too
    } finally {
      await host.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });

  test('a folder planted there by another user is not used: no hand-over to its listener', { skip: !asRoot && 'needs root to plant a folder of another user' }, async () => {
    const home = makeHostHome();
    const temporary = join(home, 'tmp');
    mkdirSync(temporary);
    const env = { XDG_RUNTIME_DIR: undefined, TMPDIR: temporary };
    // Learn the socket's name from a normal run, then plant a listener there owned by "nobody".
    const first = await startHost([], { home, env });
    const folder = join(temporary, `inkora-${uid}`);
    const socketName = instanceFiles(folder).find((n) => n.endsWith('.socket'));
    await first.close();
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder);
    let handedTo = 0;
    const listener = createServer((s) => {
      handedTo++;
      s.on('data', () => s.end('ok\n'));
    });
    await new Promise((ok) => listener.listen(join(folder, socketName), ok));
    chmodSync(folder, 0o777);
    chownSync(folder, 65534, 65534);
    const file = join(dir, 'planted.md');
    writeFileSync(file, '# Mine\n');
    const host = await startHost([file], { home, env });
    try {
      await waitForDocument(host, 'planted.md');
      assert.equal(handedTo, 0);
      assert.match(host.stderr(), /single-instance: no folder of this user's own/);
    } finally {
      await host.stop();
      listener.close();
      rmSync(home, { recursive: true, force: true });
    }
  });

  test('two launches at the same moment give one instance, which shows the file handed over', async () => {
    for (let round = 0; round < 3; round++) {
      const a = join(dir, `together-a${round}.md`);
      const b = join(dir, `together-b${round}.md`);
      writeFileSync(a, '# A\n');
      writeFileSync(b, '# B\n');
      const host = await startHost([a], { together: [b] });
      try {
        assert.equal(host.together, 0, `round ${round}: the other launch did not hand over`);
        // The file handed over arrives (one handed in before the page listens replaces the
        // launch's own in the pending slot: the last one handed in wins).
        const [handed] = host.handedOver;
        await host.waitFor(`window.__inkora.shell.tabs().some((t) => t.path === ${JSON.stringify(handed)})`);
      } finally {
        await host.stop();
      }
    }
  });
});

describe('shut-down', () => {
  let tree;
  before(() => {
    // Enough text that the search is still sending when the window closes.
    tree = join(dir, 'search-tree');
    const filler = `${'lorem ipsum dolor sit amet '.repeat(40)}\n`.repeat(60);
    for (let f = 0; f < 20; f++) {
      mkdirSync(join(tree, `folder${f}`), { recursive: true });
      for (let i = 0; i < 40; i++) writeFileSync(join(tree, `folder${f}`, `note${i}.md`), `${filler}the needle\n`);
    }
  });

  test('closing the window during a content search, repeated: no crash, no event after close', async () => {
    for (const delay of [0, 20, 50, 90, 140, 200]) {
      const host = await startHost([]);
      await host.waitFor(`window.__inkora?.shell !== undefined`);
      await host.evaluate(`(async () => {
        const h = window.__inkora.host;
        await h.authorizePath(${JSON.stringify(tree)});
        window.__events = 0;
        await h.onSearchResults(() => window.__events++);
        await h.searchContent(1, ${JSON.stringify(tree)}, 'needle', false);
        return true;
      })()`);
      await sleep(delay);
      await host.control('test_close_window');
      const code = await Promise.race([host.exited, sleep(15000).then(() => 'still running')]);
      await host.stop();
      assert.equal(code, 0, `closed after ${delay} ms: ${host.stderr().slice(-2000)}`);
      assert.doesNotMatch(host.stderr(), /event after close|AddressSanitizer|runtime error/);
    }
  });

  test('the profile outlives its page at exit', async () => {
    const host = await startHost([]);
    await host.waitFor(`window.__inkora?.shell !== undefined`);
    assert.equal(await host.close(), 0);
    assert.doesNotMatch(host.stderr(), /Expect troubles/);
  });
});

describe('a renderer crash', () => {
  test('says so, and the window still closes although a tab was unsaved', async () => {
    const file = join(dir, 'crash.md');
    writeFileSync(file, '# Crash\n\nSome text.\n');
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'crash.md');
      await editParagraph(host, ' unsaved');
      const texts = await crashTexts(host);
      await host.control('test_crash_renderer');
      const box = await waitForDialog(host, (d) => d.kind === 'messageBox' && d.name === 'rendererGone');
      assert.match(box.text, texts.text);
      assert.match(box.detail, texts.detail);
      assert.deepEqual([...box.buttons].sort(), [texts.close, texts.reload].sort());
      await host.control('test_close_window');
      const code = await Promise.race([host.exited, sleep(15000).then(() => 'still running')]);
      assert.equal(code, 0);
      assert.equal(readFileSync(file, 'utf8'), '# Crash\n\nSome text.\n');
    } finally {
      await host.stop();
    }
  });

  test('offers to reload the editor, which then works again', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`document.querySelector('.landing') !== null`);
      const texts = await crashTexts(host);
      await host.control('test_crash_renderer');
      await waitForDialog(host, (d) => d.name === 'rendererGone');
      await host.control('test_dialog_press', { button: texts.reload });
      await host.waitFor(`document.querySelector('.landing') !== null && window.__inkora?.host !== undefined`, 20000);
      assert.deepEqual(await host.control('test_dialogs'), []);
      assert.equal(await host.evaluate(`window.__inkora.host.takePendingOpen()`), null);
    } finally {
      await host.stop();
    }
  });
});

describe('no command stuck behind another', () => {
  test('an fs_stat is answered while a search_dir of a large tree runs', async () => {
    const big = join(dir, 'big-tree');
    for (let f = 0; f < 150; f++) {
      mkdirSync(join(big, `d${f}`, 'inner'), { recursive: true });
      for (let i = 0; i < 100; i++) writeFileSync(join(big, `d${f}`, 'inner', `file${i}.txt`), '');
    }
    const probe = join(dir, 'probe.md');
    writeFileSync(probe, 'x');
    const host = await startHost([]);
    try {
      await host.waitFor(`window.__inkora?.host !== undefined`);
      const order = await host.evaluate(`(async () => {
        const call = window.__inkora.call;
        await call('authorize_path', { path: ${JSON.stringify(big)} });
        await call('authorize_path', { path: ${JSON.stringify(probe)} });
        const order = [];
        const scan = call('search_dir', { path: ${JSON.stringify(big)}, mdOnly: true }).then(() => order.push('search_dir'));
        const stat = call('fs_stat', { path: ${JSON.stringify(probe)} }).then(() => order.push('fs_stat'));
        await Promise.all([scan, stat]);
        return order;
      })()`);
      assert.deepEqual(order, ['fs_stat', 'search_dir']);
    } finally {
      await host.stop();
    }
  });

  test('revealing a file never holds up other commands while its program runs', async () => {
    const bin = join(dir, 'slow-bin');
    mkdirSync(bin, { recursive: true });
    writeFileSync(join(bin, 'dbus-send'), '#!/bin/sh\nsleep 4\n', { mode: 0o755 });
    writeFileSync(join(bin, 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    const file = join(dir, 'reveal.md');
    writeFileSync(file, 'x');
    const host = await startHost([], { env: { PATH: `${bin}:${process.env.PATH}` } });
    try {
      await host.waitFor(`window.__inkora?.host !== undefined`);
      const took = await host.evaluate(`(async () => {
        const call = window.__inkora.call;
        await call('authorize_path', { path: ${JSON.stringify(file)} });
        const started = performance.now();
        await call('reveal_in_folder', { path: ${JSON.stringify(file)} });
        await call('fs_stat', { path: ${JSON.stringify(file)} });
        return performance.now() - started;
      })()`);
      assert.ok(took < 2000, `reveal and stat took ${Math.round(took)} ms`);
    } finally {
      await host.stop();
    }
  });
});

describe('paths checked where they are opened', () => {
  test('a file flipped between itself and a link to a private file: none of many reads escapes', async () => {
    const inside = join(dir, 'flip-inside');
    mkdirSync(inside, { recursive: true });
    const secret = join(dir, 'secret.txt');
    writeFileSync(secret, 'SECRET of another user, 40 bytes long..\n');
    const flip = join(inside, 'flip.md');
    writeFileSync(flip, 'inside');
    // Another process flips the name as fast as it can: a link put in place by one rename, the
    // file put back by another.
    const flipper = spawn(process.execPath, [
      '-e',
      `const fs = require('fs');
       const [flip, secret] = process.argv.slice(1);
       for (;;) {
         try { fs.symlinkSync(secret, flip + '.l'); fs.renameSync(flip + '.l', flip); } catch {}
         try { fs.writeFileSync(flip + '.f', 'inside'); fs.renameSync(flip + '.f', flip); } catch {}
       }`,
      flip,
      secret,
    ]);
    const host = await startHost([]);
    try {
      await host.waitFor(`window.__inkora?.host !== undefined`);
      const outcome = await host.evaluate(`(async () => {
        const call = window.__inkora.call;
        await call('authorize_path', { path: ${JSON.stringify(inside)} });
        let escaped = 0, reads = 0, refused = 0;
        for (let round = 0; round < 30; round++) {
          const batch = [];
          for (let i = 0; i < 100; i++) {
            batch.push(call('fs_read', { path: ${JSON.stringify(flip)} }).then((r) => { reads++; if (r.content !== 'inside') escaped++; }, () => refused++));
            batch.push(call('fs_stat', { path: ${JSON.stringify(flip)} }).then((s) => { if (s.size !== 6) escaped++; }, () => refused++));
          }
          await Promise.all(batch);
        }
        return { escaped, reads, refused };
      })()`);
      assert.equal(outcome.escaped, 0);
      assert.ok(outcome.reads > 0 && outcome.refused > 0, JSON.stringify(outcome)); // the race really ran
    } finally {
      flipper.kill('SIGKILL');
      await host.stop();
    }
  });

  test('a document link to a link to "/" authorises nothing', async () => {
    const docs = join(dir, 'link-docs');
    mkdirSync(docs, { recursive: true });
    symlinkSync('/', join(docs, 'notes.md'));
    const file = join(docs, 'index.md');
    writeFileSync(file, '# Index\n\nSee [the notes](notes.md) here.\n');
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'index.md');
      const link = await host.evaluate(`(() => {
        const r = document.querySelector('.md-editor a').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      })()`);
      for (const type of ['mousePressed', 'mouseReleased']) {
        await host.client.Input.dispatchMouseEvent({ type, ...link, button: 'left', clickCount: 1, modifiers: 2 });
      }
      await host.waitFor(`window.__inkora.shell.status()?.key === 'app.linkRefused'`);
      const read = await host.evaluate(`window.__inkora.call('fs_read', { path: '/etc/hostname' }).then(() => 'read', (e) => e.code)`);
      assert.equal(read, 'not_permitted');
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs().length`), 1);
    } finally {
      await host.stop();
    }
  });
});

describe('saving', () => {
  test('a change by another program that put the old time back is refused as a conflict', async () => {
    const file = join(dir, 'same-time.md');
    writeFileSync(file, '# Same time\n\nThe paragraph to edit.\n');
    const { mtime } = statSync(file);
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'same-time.md');
      await editParagraph(host, ' Mine.');
      const theirs = '# Same time\n\nTheir paragraph, copied over with its time.\n';
      writeFileSync(file, theirs);
      utimesSync(file, mtime, mtime); // as cp -p, rsync -t, touch -r, tar and unzip do
      await press(host, 's', ['Control']);
      await host.waitFor(`document.querySelector('.error-banner .error-code')?.textContent === 'conflict'`);
      assert.equal(readFileSync(file, 'utf8'), theirs);
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), true);
    } finally {
      await host.stop();
    }
  });

  test('leftover temporary files of saves whose process is gone are removed', async () => {
    const folder = join(dir, 'leftovers');
    mkdirSync(folder, { recursive: true });
    const file = join(folder, 'doc.md');
    writeFileSync(file, '# Doc\n\nThe paragraph to edit.\n');
    const dead = spawn('true');
    await new Promise((ok) => dead.on('exit', ok));
    const deadLeftover = join(folder, `.doc.md.${dead.pid}.zevuvizi.tmp`);
    const liveLeftover = join(folder, `.doc.md.${process.pid}.zevuvizi.tmp`);
    writeFileSync(deadLeftover, 'x'.repeat(100000));
    writeFileSync(liveLeftover, 'still being written');
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'doc.md');
      await editParagraph(host, ' Saved.');
      await press(host, 's', ['Control']);
      await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(existsSync(deadLeftover), false);
      assert.equal(existsSync(liveLeftover), true);
      assert.match(readFileSync(file, 'utf8'), /Saved\./);
    } finally {
      await host.stop();
    }
  });
});

describe('the served page', () => {
  test('carries exactly the declared content policy, first in its head', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`window.__inkora?.host !== undefined`);
      const declared = await host.control('test_content_policy');
      const metas = await host.evaluate(`[...document.querySelectorAll('meta[http-equiv="Content-Security-Policy"]')].map((m) => m.content)`);
      assert.deepEqual(metas, [declared]);
      assert.equal(await host.evaluate(`document.head.firstElementChild.getAttribute('http-equiv')`), 'Content-Security-Policy');
    } finally {
      await host.stop();
    }
  });
});
