// Editor benchmark in headless Chromium: the built UI (browser fallback, the file read stubbed)
// beside a bare ProseMirror editor (which lays out the whole document) and a bare CodeMirror 6
// editor (which, like the application, renders only what is in view), in the same run, on
// generated documents of 1, 5, 10 and 20 MB. For each: open to the first painted screen of text
// (and, for the application, to the whole document loaded), key press to the next painted frame
// while typing in the middle (median, 95th percentile; keys sent on a fixed beat, timed from each
// event's own timestamp), frames dropped while the scroll bar is dragged from top to bottom, and
// the JavaScript heap and DOM size after the typing. Saving is timed in the real host (host.mjs),
// where it goes through the bridge to the disk.
// Run: make build, then: node bench/editor/run.mjs   (BENCH_SIZES=1,5 BENCH_KEYS=60 BENCH_GAP_MS=80)
// Nothing is asserted; the figures and the ratios against the bare editors are printed.

import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { PAGE_HELPERS, bareBundle, dragScrollBar, generate, megabytes, ms, paragraphPoint, percentiles, ratio, scrollPaneTo, typeKeys, uiDir } from './shared.mjs';

const require = createRequire(join(uiDir, 'package.json'));
const { chromium } = require('playwright-core');
const { chromiumExecutable } = await import(pathToFileURL(join(uiDir, 'e2e/support/paths.mjs')).href);
const { serveDist } = await import(pathToFileURL(join(uiDir, 'e2e/support/browser.mjs')).href);

const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const GAP_MS = Number(process.env.BENCH_GAP_MS ?? 80);
const SIZES = (process.env.BENCH_SIZES ?? '1,5,10,20').split(',').map(Number);
/** The bare ProseMirror editor lays out the whole document; above this size it is not run (minutes per key). */
const PM_MAX_MB = Number(process.env.BENCH_PM_MAX_MB ?? 5);
/** Keys typed into the bare ProseMirror editor: each waits behind the previous ones' whole-document work. */
const PM_KEYS = Number(process.env.BENCH_PM_KEYS ?? 20);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const APP = {
  pane: `document.querySelector('.rich-pane')`,
  root: `document.querySelector('.md-editor')`,
};
const BARE = {
  pane: `window.__barePane`,
  root: `document.querySelector('#bare-pane .ProseMirror, #bare-pane .cm-content')`,
};

/** Opens the stubbed file and times it to the first painted text and to the whole document loaded. */
const OPEN_APP = `(async () => {
  const bench = window.__bench;
  const from = performance.now();
  const opened = window.__inkora.shell.openPath('bench.md');
  const readable = await bench.until(() => ${APP.pane} && ${APP.root} && bench.readable(${APP.pane}, ${APP.root}), from);
  await opened;
  const loaded = window.__inkora.shell.documentLoaded ?? (() => true);
  const complete = await bench.until(() => loaded(), from);
  return { readable, complete };
})()`;

/** Clicks into a paragraph near the middle of the pane, types, and returns the key latencies. */
async function typeInMiddle(page, cdp, where, tag, keys = KEYS) {
  await page.evaluate(scrollPaneTo(where.pane, 0.5));
  await sleep(600);
  const point = await page.evaluate(paragraphPoint(where.pane, where.root, tag));
  if (!point) return null;
  await page.mouse.click(point.x, point.y);
  await sleep(400);
  await page.evaluate(`window.__bench.watch(${where.root})`);
  await typeKeys((event) => cdp.send('Input.dispatchKeyEvent', event), keys, GAP_MS);
  await sleep(800);
  return percentiles(await page.evaluate('window.__bench.times'));
}

async function memory(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const dom = await cdp.send('Memory.getDOMCounters');
  return { heapMb: heap.usedSize / 1048576, nodes: dom.nodes };
}

async function scrollDrag(page, cdp, where) {
  return dragScrollBar((e) => page.evaluate(e), (event) => cdp.send('Input.dispatchMouseEvent', event), where.pane);
}

async function measureApp(browser, url, text) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const cdp = await page.context().newCDPSession(page);
  await page.goto(url);
  await page.waitForSelector('.landing');
  await page.evaluate(PAGE_HELPERS);
  await page.evaluate((body) => window.__bench.serve(body), text);
  const open = await page.evaluate(OPEN_APP);
  await sleep(1500);
  const typing = await typeInMiddle(page, cdp, APP, 'p');
  const mem = await memory(cdp);
  const scroll = await scrollDrag(page, cdp, APP);
  await page.close();
  return { open, typing, mem, scroll };
}

async function measureBare(browser, bundle, mb, kind) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const cdp = await page.context().newCDPSession(page);
  await page.goto('about:blank');
  await page.addScriptTag({ content: bundle });
  await page.evaluate(PAGE_HELPERS);
  await page.evaluate(`window.__text = (${generate.toString()})(${mb}); true`);
  const open = await page.evaluate(async (kind) => {
    const from = performance.now();
    window.__barePane = kind === 'cm' ? window.bare.openCodeMirror(window.__text) : window.bare.openProseMirror(window.__text);
    const root = document.querySelector('#bare-pane .ProseMirror, #bare-pane .cm-content');
    return window.__bench.until(() => window.__bench.readable(window.__barePane, root), from);
  }, kind);
  await sleep(1500);
  const typing = await typeInMiddle(page, cdp, BARE, kind === 'cm' ? '.cm-line' : 'p', kind === 'cm' ? KEYS : PM_KEYS);
  await page.evaluate('window.__text = null; true');
  const mem = await memory(cdp);
  const scroll = await scrollDrag(page, cdp, BARE);
  await page.close();
  return { open: { readable: open }, typing, mem, scroll };
}

const bundle = await bareBundle();
const server = await serveDist();
const browser = await chromium.launch({ executablePath: chromiumExecutable(), args: ['--disable-gpu', '--no-first-run'], ignoreDefaultArgs: ['--hide-scrollbars'] });
const typingRow = (t) => (t ? `${ms(t.median)} / ${ms(t.p95)}` : 'no paragraph to type in');
const scrollRow = (s) => (s ? `${s.perStep.toFixed(2)} dropped per step (longest frame ${ms(s.longest)}, reached ${(s.reached * 100).toFixed(0)}%)` : 'no scroll bar');
try {
  console.log(`headless ${browser.version()}, ${KEYS} keys every ${GAP_MS} ms`);
  for (const mb of SIZES) {
    const text = generate(mb);
    const app = await measureApp(browser, server.url, text);
    const pm = mb <= PM_MAX_MB ? await measureBare(browser, bundle, mb, 'pm') : null;
    const cm = await measureBare(browser, bundle, mb, 'cm');
    console.log(`document ${megabytes(text)} MB`);
    console.log(`  open to first painted text:  Inkora ${ms(app.open.readable)} (whole document ${ms(app.open.complete)}), ProseMirror ${pm ? ms(pm.open.readable) : `not run above ${PM_MAX_MB} MB`}, CodeMirror ${ms(cm.open.readable)}; Inkora/CodeMirror ${ratio(app.open.readable, cm.open.readable)}, Inkora/ProseMirror ${ratio(app.open.readable, pm?.open.readable)}`);
    console.log(`  key to next frame (median / p95): Inkora ${typingRow(app.typing)}, ProseMirror ${pm ? typingRow(pm.typing) : '—'}, CodeMirror ${typingRow(cm.typing)}`);
    console.log(`  scroll bar drag: Inkora ${scrollRow(app.scroll)}; ProseMirror ${pm ? scrollRow(pm.scroll) : '—'}; CodeMirror ${scrollRow(cm.scroll)}`);
    console.log(`  JS heap / DOM nodes after typing: Inkora ${app.mem.heapMb.toFixed(0)} MB / ${app.mem.nodes}, ProseMirror ${pm ? `${pm.mem.heapMb.toFixed(0)} MB / ${pm.mem.nodes}` : '—'}, CodeMirror ${cm.mem.heapMb.toFixed(0)} MB / ${cm.mem.nodes}`);
  }
} finally {
  await browser.close();
  await server.close();
}
