// Find and replace in the real host window on a generated 5 MB document: find-as-you-type (each
// typed character of the query, from the key event's own time stamp to the frame painted after
// the count changed) and replace-all of a frequent word (from the click's time stamp to the frame
// painted after the editor changed). As a baseline in the same run: a plain typed character in
// the editor, key to painted change. Prints figures; asserts nothing.
// Run: make build, then from the repository root, under an X server:
//   xvfb-run -a -s "-screen 0 1400x900x24" node bench/find/host.mjs

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { PAGE_HELPERS, generate, scrollToMiddle, shownParagraphPoint } from '../editor/shared.mjs';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));

const MB = Number(process.env.BENCH_MB ?? 5);
const QUERY = process.env.BENCH_QUERY ?? 'quoted';
const WORD = process.env.BENCH_WORD ?? 'item';
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// In-page: time from an event's own stamp to the first frame painted after `target` changes.
const WATCH = `
  window.__changeAfter = (target, type) => new Promise((ok) => {
    let stamp = null;
    const onEvent = (e) => { stamp = e.timeStamp; };
    window.addEventListener(type, onEvent, true);
    const observer = new MutationObserver(() => {
      if (stamp === null) return;
      observer.disconnect();
      window.removeEventListener(type, onEvent, true);
      requestAnimationFrame(() => setTimeout(() => ok(performance.now() - stamp), 0));
    });
    observer.observe(target, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  // Typed keys: each from its key event's stamp to the frame painted after the editor changed.
  window.__keyTimes = [];
  window.__watchKeys = (root) => {
    let pressed = null;
    window.addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
    new MutationObserver(() => {
      if (pressed === null) return;
      const t0 = pressed;
      pressed = null;
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t0), 0));
    }).observe(root, { subtree: true, childList: true, characterData: true });
  };
  true;
`;

async function key(host, char) {
  const code = /[a-z]/.test(char) ? `Key${char.toUpperCase()}` : 'Space';
  const vk = char === ' ' ? 32 : char.toUpperCase().charCodeAt(0);
  await host.client.Input.dispatchKeyEvent({ type: 'keyDown', key: char, code, text: char, unmodifiedText: char, windowsVirtualKeyCode: vk });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', key: char, code, windowsVirtualKeyCode: vk });
}

const log = (...a) => process.env.BENCH_DEBUG && console.error(...a);
async function measure(file) {
  const host = await startHost([file], { timeoutMs: 120000 });
  const { Input } = host.client;
  try {
    await host.waitFor(`document.querySelector('.md-editor')?.firstChild != null`, 120000);
    await sleep(1500);
    await host.evaluate(WATCH);
    log('open');

    // Baseline: plain typing in the middle of the document.
    await host.evaluate(scrollToMiddle('.md-editor > p, .md-editor > .md-section > p'));
    await sleep(600);
    const box = JSON.parse(await host.evaluate(shownParagraphPoint('.md-editor > p, .md-editor > .md-section > p')));
    for (const type of ['mousePressed', 'mouseReleased']) await Input.dispatchMouseEvent({ type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    await sleep(400);
    await host.evaluate(PAGE_HELPERS);
    await host.evaluate(`window.__watchKeys(document.querySelector('.md-editor')); true`);
    for (let i = 0; i < 20; i++) {
      await key(host, 'a');
      await sleep(120);
    }
    await sleep(300);
    log('typed');
    const typing = JSON.parse(await host.evaluate(`JSON.stringify(window.__keyTimes)`));

    // Find as you type.
    await host.evaluate(`window.__inkora.shell.dispatch('findReplace'); true`);
    await host.waitFor(`document.activeElement?.classList.contains('find-query')`);
    const perKey = [];
    for (const char of QUERY) {
      const done = host.evaluate(`window.__changeAfter(document.querySelector('.ui-shell'), 'keydown')`);
      await sleep(30);
      await key(host, char);
      perKey.push(await done);
      log('key', char, perKey.at(-1));
      await sleep(200);
    }
    const found = await host.evaluate(`window.__inkora.shell.find().status.total`);

    // Replace all of a frequent word.
    await host.evaluate(`(() => { const f = document.querySelector('.find-query'); f.focus(); f.select(); return true; })()`);
    for (let i = 0; i < QUERY.length; i++) {
      await Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 });
      await Input.dispatchKeyEvent({ type: 'keyUp', key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 });
    }
    await Input.insertText({ text: WORD });
    await host.waitFor(`window.__inkora.shell.find().status.total > 0`);
    const matches = await host.evaluate(`window.__inkora.shell.find().status.total`);
    await host.evaluate(`(() => { document.querySelector('.find-replacement').focus(); return true; })()`);
    await Input.insertText({ text: 'entry' });
    await sleep(300);
    const button = await host.evaluate(`(() => { const r = document.querySelector('.find-replace-all').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
    const replaced = host.evaluate(`window.__changeAfter(document.querySelector('.md-editor'), 'mousedown')`);
    await sleep(30);
    for (const type of ['mousePressed', 'mouseReleased']) await Input.dispatchMouseEvent({ type, x: button.x, y: button.y, button: 'left', clickCount: 1 });
    log('clicked');
    const replaceMs = await replaced;
    await host.waitFor(`window.__inkora.shell.status()?.key === 'find.replacedAll'`);
    const count = await host.evaluate(`window.__inkora.shell.status().vars.count`);
    return { typing, perKey, found, matches, count, replaceMs };
  } finally {
    await host.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = mkdtempSync(join(tmpdir(), 'inkora-bench-find-'));
try {
  const file = join(dir, `find-${MB}.md`);
  writeFileSync(file, generate(MB));
  const r = await measure(file);
  const base = median(r.typing);
  console.log(`find and replace in the host window, ${MB} MB document`);
  console.log(`  baseline, a typed character in the editor (median of ${r.typing.length}): ${base.toFixed(1)} ms`);
  console.log(`  find as you type "${QUERY}" (${r.found} matches at the end), per key: ${r.perKey.map((ms) => ms.toFixed(0)).join(', ')} ms`);
  console.log(`    worst ${Math.max(...r.perKey).toFixed(1)} ms = ${(Math.max(...r.perKey) / base).toFixed(1)} × baseline`);
  console.log(`  replace all "${WORD}" (${r.count} of ${r.matches} matches), click to painted view: ${r.replaceMs.toFixed(1)} ms = ${(r.replaceMs / base).toFixed(1)} × baseline`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
