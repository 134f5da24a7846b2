// Find and replace in the real host window on a generated 5 MB document: find-as-you-type (each
// typed character of the query, from the key event's own time stamp to the frame painted once the
// bar shows the query's full count and its current hit is painted in view) and replace-all of a
// frequent word (from the click's time stamp to the frame painted once no occurrence of the word
// is left in view and the bar reports the replacement). As a baseline in the same run: a plain typed character in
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

// In-page: time from an event's own stamp to the frame painted once \`done()\` holds (checked at
// every frame), so that a first partial change does not end the wait.
const WATCH = `
  window.__doneAfter = (type, done, limit = 30000) => new Promise((ok) => {
    let stamp = null;
    const onEvent = (e) => { stamp = e.timeStamp; };
    window.addEventListener(type, onEvent, true);
    const check = () => {
      if (stamp !== null && performance.now() - stamp > limit) return ok(NaN);
      if (stamp === null || !done()) return requestAnimationFrame(check);
      window.removeEventListener(type, onEvent, true);
      requestAnimationFrame(() => setTimeout(() => ok(performance.now() - stamp), 0));
    };
    requestAnimationFrame(check);
  });
  // Text nodes of the rich pane that are in view.
  window.__inView = (test) => {
    const pane = document.querySelector('.rich-pane');
    const box = pane.getBoundingClientRect();
    const walker = document.createTreeWalker(pane.querySelector('.md-editor'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const r = node.parentElement.getBoundingClientRect();
      if (r.bottom > box.top && r.top < box.bottom && test(node)) return true;
    }
    return false;
  };
  // The count of the query as the find bar shows it, and the current hit painted in view.
  window.__foundShown = (query, total) => {
    const s = window.__inkora.shell.find();
    const count = document.querySelector('.find-count')?.textContent ?? '';
    const hit = document.querySelector('.md-find-hit.is-active');
    const box = document.querySelector('.rich-pane').getBoundingClientRect();
    const r = hit?.getBoundingClientRect();
    return s.query === query && s.status.total === total && count.includes(String(total)) && !!r && r.bottom > box.top && r.top < box.bottom;
  };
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

/**
 * Matches of `query` in the rich view of a generated document: in its text, case folded, leaving
 * out link targets and code fence lines (not text in the view).
 */
function expectedMatches(markdown, query) {
  const shown = markdown.replace(/\]\([^)]*\)/g, ']').replace(/^```.*$/gm, '').toLowerCase();
  return shown.split(query.toLowerCase()).length - 1;
}

async function measure(file, text) {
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
    for (let i = 1; i <= QUERY.length; i++) {
      const query = QUERY.slice(0, i);
      const total = expectedMatches(text, query);
      const done = host.evaluate(`window.__doneAfter('keydown', () => window.__foundShown(${JSON.stringify(query)}, ${total}))`);
      await sleep(30);
      await key(host, query.at(-1));
      perKey.push(await done);
      log('key', query, total, perKey.at(-1));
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
    // Done once the view shows no occurrence of the word any more and the bar says so.
    const word = JSON.stringify(WORD.toLowerCase());
    const replaced = host.evaluate(`window.__doneAfter('mousedown', () =>
      window.__inkora.shell.status()?.key === 'find.replacedAll' && !window.__inView((node) => node.data.toLowerCase().includes(${word})))`);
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
  const text = generate(MB);
  writeFileSync(file, text);
  const r = await measure(file, text);
  const base = median(r.typing);
  console.log(`find and replace in the host window, ${MB} MB document`);
  console.log(`  baseline, a typed character in the editor (median of ${r.typing.length}): ${base.toFixed(1)} ms`);
  console.log(`  find as you type "${QUERY}" (${r.found} matches at the end), per key: ${r.perKey.map((ms) => ms.toFixed(0)).join(', ')} ms`);
  console.log(`    worst ${Math.max(...r.perKey).toFixed(1)} ms = ${(Math.max(...r.perKey) / base).toFixed(1)} × baseline`);
  console.log(`  replace all "${WORD}" (${r.count} of ${r.matches} matches), click to painted view: ${r.replaceMs.toFixed(1)} ms = ${(r.replaceMs / base).toFixed(1)} × baseline`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
