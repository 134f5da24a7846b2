// One table of command cases, run against the real host through its page and against the
// browser fallback where the fallback claims the same behaviour.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { openUi } from './support/browser.mjs';
import { checkAnswer, loadContractCases, materialise, substitute } from './support/contract.mjs';
import { startHost } from './support/host.mjs';

const cases = loadContractCases();
const usesRecent = (c) => [c.command, ...(c.before ?? []).map((b) => b.command)].some((n) => n.startsWith('recent_'));

/** Runs a case in a host page: authorise, the commands before, then the command itself. */
async function runInHost(host, c, root) {
  const steps = substitute(
    { authorize: (c.authorize ?? []).map((p) => `$ROOT/${p}`), before: c.before ?? [], command: c.command, args: c.args },
    root,
  );
  return host.evaluate(`(async () => {
    const steps = ${JSON.stringify(steps)};
    const call = window.__inkora.call;
    for (const path of steps.authorize) await call('authorize_path', { path });
    for (const b of steps.before) await call(b.command, b.args).catch(() => undefined);
    return call(steps.command, steps.args).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
  })()`);
}

describe('command contract: the real host', () => {
  let shared;
  before(async () => {
    shared = await startHost([]);
    await shared.waitFor(`window.__inkora !== undefined`);
  });
  after(() => shared?.stop());

  for (const c of cases) {
    test(c.name, async () => {
      const root = materialise(c.setup);
      // The recent list lives for the whole process, so those cases get a host of their own.
      const host = usesRecent(c) ? await startHost([]) : shared;
      try {
        if (host !== shared) await host.waitFor(`window.__inkora !== undefined`);
        const answer = await runInHost(host, c, root);
        assert.equal(checkAnswer(substitute(c.expect, root), answer), '');
      } finally {
        if (host !== shared) await host.stop();
        rmSync(root, { recursive: true, force: true });
      }
    });
  }
});

/** The fallback client's operation for each command, answering in the host's shape. */
const FALLBACK_CALLS = `{
  fs_read: (h, a) => h.read(a.path),
  fs_stat: (h, a) => h.stat(a.path),
  fs_write: (h, a) => h.write(a.path, a.content, a.expectedMtime),
  authorize_path: (h, a) => h.authorizePath(a.path),
  list_dir: async (h, a) => ({ entries: await h.listDir(a.path) }),
  search_dir: (h, a) => h.searchDir(a.path, a.mdOnly),
  recent_list: async (h) => ({ items: await h.recentList() }),
  recent_push: async (h, a) => ({ items: await h.recentPush(a.path) }),
  recent_remove: async (h, a) => ({ items: await h.recentRemove(a.path) }),
}`;

/** Virtual paths have no root: "$ROOT/a.md" is "a.md" there and "$ROOT" is "". */
const virtualise = (value) => JSON.parse(JSON.stringify(value).split('$ROOT/').join('').split('$ROOT').join(''));

describe('command contract: the browser fallback', () => {
  let ui;
  before(async () => {
    ui = await openUi();
  });
  after(() => ui?.close());

  for (const c of cases.filter((c) => c.fallback === 'shared')) {
    test(c.name, async () => {
      const files = {};
      for (const [path, content] of Object.entries(c.setup?.files ?? {})) {
        const mtime = c.setup?.mtimes?.[path] ?? 1600000000000;
        files[path] = { content, mtime, size: Buffer.byteLength(content) };
      }
      const steps = virtualise({ before: c.before ?? [], command: c.command, args: c.args });
      const answer = await ui.page.evaluate(
        async ({ files, steps, calls }) => {
          localStorage.clear();
          localStorage.setItem('inkora.browser-fs.v1', JSON.stringify(files));
          const table = new Function(`return ${calls}`)();
          const h = window.__inkora.host;
          for (const b of steps.before) await table[b.command](h, b.args).catch(() => undefined);
          return table[steps.command](h, steps.args).then(
            (value) => ({ ok: true, value: value ?? null }),
            (e) => ({ ok: false, error: { code: e.code, message: e.message, vars: e.vars, actualMtime: e.actualMtime } }),
          );
        },
        { files, steps, calls: FALLBACK_CALLS },
      );
      const expect = virtualise(c.expect);
      assert.equal(checkAnswer(expect, answer), '');
    });
  }
});
