// What the editor benchmarks share: the generated documents, the bundle of bare editors, the
// in-page instruments and the input drivers. Input goes through the DevTools protocol without
// waiting for one event to be handled before the next is sent, and every latency starts at the
// event's own timestamp, so that time an input waits in the queue behind slow work is counted.

import { copyFileSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const uiDir = resolve(here, '../../ui');

/**
 * A CommonMark document of about `mb` megabytes: headings, paragraphs with marks, lists, quotes,
 * code. It stays just under the open prompt's 20 MiB limit. Self-contained, so that pages can run it.
 */
export function generate(mb) {
  const target = Math.min(mb * 1024 * 1024, 20 * 1024 * 1024 - 4096);
  const parts = [];
  let size = 0;
  for (let i = 0; size < target; i++) {
    const block = [
      `## Section ${i}`,
      `This is paragraph ${i} with *emphasis*, **strong text**, \`inline code\` and a [link](https://example.com/${i}). It goes on for a while so that lines wrap in the view.`,
      `- first item ${i}\n- second item with **bold**\n- third item`,
      `> A quoted line in section ${i}.`,
      '```js\nconst value = ' + i + ';\nconsole.log(value);\n```',
      `1. one\n2. two\n3. three`,
    ].join('\n\n');
    parts.push(block);
    size += block.length + 2;
  }
  return parts.join('\n\n') + '\n';
}

/** Megabytes of a text, for the printed figures. */
export const megabytes = (text) => (text.length / 1048576).toFixed(2);

/**
 * The bare editors (bare.ts) as one classic script that mounts itself over the page it runs in;
 * built from inside ui/ so that its imports resolve against the UI's packages.
 */
export async function bareBundle() {
  const require = createRequire(join(uiDir, 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const src = join(uiDir, 'node_modules/.cache/inkora-bench-editor');
  const out = join(src, 'dist');
  mkdirSync(src, { recursive: true });
  copyFileSync(join(here, 'bare.ts'), join(src, 'bare.ts'));
  await build({
    root: src,
    logLevel: 'error',
    build: { outDir: out, emptyOutDir: true, target: 'chrome102', lib: { entry: join(src, 'bare.ts'), formats: ['iife'], name: 'bareEditors', fileName: () => 'bare.js' } },
  });
  const file = readdirSync(out).find((name) => name.endsWith('.js'));
  return readFileSync(join(out, file), 'utf8');
}

// In-page instruments (installed once per page):
// - key latency: every keydown's timestamp is queued; the first DOM change after it ends the wait
//   for the frame painted after that change, and each queued key gets the time from its own press;
// - frames: the times of animation frames between start and stop, for dropped-frame counts;
// - readable: waits until text of the document is painted inside the visible part of a pane.
export const PAGE_HELPERS = `(() => {
  if (window.__bench) return true;
  const bench = (window.__bench = { pressed: [], times: [], frames: null });
  const afterPaint = (run) => requestAnimationFrame(() => setTimeout(run, 0));
  bench.paint = () => new Promise((ok) => afterPaint(ok));
  addEventListener('keydown', (e) => bench.pressed.push(e.timeStamp), true);
  // The host answers reads of "bench.md" with \`body\`, so that opening it does the real work without a file.
  bench.serve = (body) => {
    const host = window.__inkora.host;
    const stat = { path: 'bench.md', size: body.length, mtime: 1, isDir: false };
    host.authorizePath = async () => undefined;
    host.stat = async () => stat;
    host.read = async () => ({ content: body, mtime: 1, size: body.length });
    host.recentPush = async () => [];
  };
  bench.watch = (root) => {
    bench.observer?.disconnect();
    bench.observer = new MutationObserver(() => {
      if (bench.pressed.length === 0) return;
      const keys = bench.pressed.splice(0);
      afterPaint(() => {
        const now = performance.now();
        for (const t of keys) bench.times.push(now - t);
      });
    });
    bench.observer.observe(root, { subtree: true, childList: true, characterData: true });
    bench.pressed = [];
    bench.times = [];
    return true;
  };
  bench.startFrames = () => {
    const frames = (bench.frames = []);
    const tick = (t) => {
      if (bench.frames !== frames) return;
      frames.push(t);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return true;
  };
  bench.stopFrames = () => {
    const frames = bench.frames ?? [];
    bench.frames = null;
    let dropped = 0;
    let longest = 0;
    for (let i = 1; i < frames.length; i++) {
      const gap = frames[i] - frames[i - 1];
      longest = Math.max(longest, gap);
      dropped += Math.max(0, Math.round(gap / (1000 / 60)) - 1);
    }
    return { dropped, longest, frames: frames.length };
  };
  /** True once an element of 'root' with text is painted inside the visible box of 'pane'. */
  bench.readable = (pane, root) => {
    const box = pane.getBoundingClientRect();
    if (box.height === 0) return false;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(), seen = 0; n && seen < 400; n = walker.nextNode(), seen++) {
      if (!n.data.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      const r = range.getBoundingClientRect();
      if (r.height > 0 && r.bottom > box.top && r.top < box.bottom) return true;
    }
    return false;
  };
  /** Resolves after the first frame painted once condition() holds; the time since 'from'. */
  bench.until = async (condition, from, limitMs = 600000) => {
    while (!condition()) {
      if (performance.now() - from > limitMs) return null;
      await new Promise((ok) => requestAnimationFrame(() => ok()));
    }
    await new Promise((ok) => afterPaint(ok));
    return performance.now() - from;
  };
  return true;
})()`;

/** The median and 95th percentile of a list of times. */
export function percentiles(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return { median: at(0.5), p95: at(0.95), count: sorted.length };
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

/**
 * Types `count` characters through `send` (a DevTools `Input.dispatchKeyEvent` caller), one every
 * `gapMs`, never waiting for the page to handle the previous one; every tenth is a space.
 */
export async function typeKeys(send, count, gapMs) {
  const sent = [];
  for (let i = 0; i < count; i++) {
    const space = i % 10 === 9;
    const key = space ? { key: ' ', code: 'Space', text: ' ', windowsVirtualKeyCode: 32 } : { key: 'a', code: 'KeyA', text: 'a', windowsVirtualKeyCode: 65 };
    sent.push(send({ type: 'keyDown', ...key, unmodifiedText: key.text }), send({ type: 'keyUp', key: key.key, code: key.code, windowsVirtualKeyCode: key.windowsVirtualKeyCode }));
    await sleep(gapMs);
  }
  await Promise.all(sent);
}

/** An expression that scrolls the pane `paneExpr` to `fraction` of its range (0 top, 1 bottom). */
export const scrollPaneTo = (paneExpr, fraction) => `(() => {
  const pane = ${paneExpr};
  pane.scrollTop = (pane.scrollHeight - pane.clientHeight) * ${fraction};
  return true;
})()`;

/** An expression that scrolls the nearest scrolling ancestor of the first `selector` element to its middle. */
export const scrollToMiddle = (selector) => `(() => {
  let scroller = document.querySelector(${JSON.stringify(selector)}).parentElement;
  while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  scroller ??= document.scrollingElement;
  scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2;
  return true;
})()`;

/** An expression giving, as JSON, a point inside a displayed `selector` paragraph near the middle of the window. */
export const shownParagraphPoint = (selector) => `(() => {
  const middle = innerHeight / 2;
  const shown = [...document.querySelectorAll(${JSON.stringify(selector)})].filter((p) => p.getClientRects().length > 0 && p.textContent.length > 40);
  const target = shown.find((p) => p.getBoundingClientRect().top >= middle - 200) ?? shown[0];
  const r = target.getBoundingClientRect();
  return JSON.stringify({ x: r.left + 40, y: r.top + 8 });
})()`;

/** An expression giving a point inside a displayed paragraph of `root` near the middle of `pane`. */
export const paragraphPoint = (paneExpr, rootExpr, tag = 'p') => `(() => {
  const pane = ${paneExpr};
  const box = pane.getBoundingClientRect();
  const middle = box.top + box.height / 2;
  const shown = [...${rootExpr}.querySelectorAll(${JSON.stringify(tag)})].filter((p) => {
    const r = p.getBoundingClientRect();
    return r.height > 0 && r.top >= box.top && r.bottom <= box.bottom && p.textContent.length > 40;
  });
  const target = shown.find((p) => p.getBoundingClientRect().top >= middle - 150) ?? shown[0];
  if (!target) return null;
  const r = target.getBoundingClientRect();
  return { x: r.left + 40, y: r.top + 8 };
})()`;

/**
 * Drags the scroll bar thumb of `paneExpr` from the top to the bottom in `steps` moves, one every
 * `gapMs`, and counts the frames dropped meanwhile. `evaluate` runs an expression in the page,
 * `mouse` sends a DevTools `Input.dispatchMouseEvent`. Null when the pane shows no scroll bar.
 */
export async function dragScrollBar(evaluate, mouse, paneExpr, { steps = 40, gapMs = 50 } = {}) {
  await evaluate(scrollPaneTo(paneExpr, 0));
  await sleep(300);
  const bar = await evaluate(`(() => {
    const pane = ${paneExpr};
    const r = pane.getBoundingClientRect();
    const width = pane.offsetWidth - pane.clientWidth;
    if (width <= 0 || pane.scrollHeight <= pane.clientHeight) return null;
    return { x: r.right - width / 2, top: r.top, bottom: r.bottom, width };
  })()`);
  if (!bar) return null;
  // The thumb sits at the track's top; a few pixels below the arrow button, if there is one.
  const x = bar.x;
  const y0 = bar.top + bar.width + 4;
  const span = bar.bottom - bar.top - 3 * bar.width - 8;
  await evaluate('window.__bench.startFrames()');
  await mouse({ type: 'mousePressed', x, y: y0, button: 'left', clickCount: 1 });
  const sent = [];
  for (let i = 1; i <= steps; i++) {
    sent.push(mouse({ type: 'mouseMoved', x, y: y0 + (span * i) / steps, button: 'left', buttons: 1 }));
    await sleep(gapMs);
  }
  // Past the end of the track: the thumb stops at the bottom.
  sent.push(mouse({ type: 'mouseMoved', x, y: bar.bottom + 40, button: 'left', buttons: 1 }));
  await sleep(gapMs);
  await Promise.all(sent);
  await mouse({ type: 'mouseReleased', x, y: bar.bottom + 40, button: 'left', clickCount: 1 });
  await sleep(300);
  const frames = await evaluate('window.__bench.stopFrames()');
  const reached = await evaluate(`(() => { const p = ${paneExpr}; return p.scrollTop / Math.max(1, p.scrollHeight - p.clientHeight); })()`);
  return { ...frames, perStep: frames.dropped / steps, reached };
}

/** "12.3 ms", or a dash for a missing figure. */
export const ms = (v) => (v === null || v === undefined || Number.isNaN(v) ? '—' : `${v.toFixed(1)} ms`);
/** "×1.23", the ratio of two figures. */
export const ratio = (a, b) => (a && b ? `×${(a / b).toFixed(2)}` : '×—');
