// The editor benchmark in the real host window (its own web engine), on the same generated
// documents as run.mjs (1, 5, 10 and 20 MB), with a bare ProseMirror and a bare CodeMirror 6
// editor mounted over the same window in the same run, on the same text.
// Typing part, per size: the file is opened from the command line and timed from the start of the
// process to the first painted screen of its text and to the whole document loaded; the resident
// memory of the host and its web engine processes is sampled during the open (peak) and read once
// it settled; the pane is scrolled to the middle, a paragraph clicked and keys typed on a fixed
// beat (each timed from its own event's timestamp to the next painted frame; the memory is read
// again after them); the scroll bar is dragged from top to bottom (frames dropped per step); Ctrl+S
// is timed from its key press to the saved state, through the bridge to the disk, and the file is
// checked. The bare editors are then timed the same way (open from the text in the page).
// First-key part: a paragraph at several places of the document is clicked and, once the click's
// own work is done, one key is typed; each key is timed from its event's timestamp to the next
// painted frame. Open part alone: the open figures, and CodeMirror's open, without the typing.
// Switches part (switches.mjs): in a second run the file is opened from the landing page, timed as
// the budget, then every mode switch and Ctrl+S is timed from its key press.
// Run: make build, then from the repository root, under an X server:
//   xvfb-run -a -s "-screen 0 1400x900x24" node bench/editor/host.mjs
// BENCH_SIZES=1,5 BENCH_PARTS=open,typing,firstkey,switches BENCH_KEYS=100 BENCH_BARE=pm,cm choose
// what runs (typing and firstkey include the open); INKORA_EXE names another build to measure.
// Nothing is asserted.

import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { PAGE_HELPERS, bareBundle, dragScrollBar, generate, megabytes, ms, paragraphPoint, percentiles, ratio, scrollPaneTo, typeKeys } from './shared.mjs';
import { runSwitches, timeOpen } from './switches.mjs';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));

const KEYS = Number(process.env.BENCH_KEYS ?? 100);
const GAP_MS = Number(process.env.BENCH_GAP_MS ?? 80);
const SIZES = (process.env.BENCH_SIZES ?? '1,5,10,20').split(',').map(Number);
const PARTS = (process.env.BENCH_PARTS ?? 'typing,firstkey,switches').split(',');
const IN_APP = ['open', 'typing', 'firstkey'].some((part) => PARTS.includes(part));
/** Places (shares of the scroll range) where a paragraph is clicked before one key is typed. */
const FIRST_KEY_AT = [0.2, 0.45, 0.7, 0.9, 0.35];
const BARE = (process.env.BENCH_BARE ?? 'pm,cm').split(',').filter(Boolean);
/** The bare ProseMirror editor lays out the whole document; above this size it is not run (minutes per key). */
const PM_MAX_MB = Number(process.env.BENCH_PM_MAX_MB ?? 5);
/** Keys typed into the bare ProseMirror editor: each waits behind the previous ones' whole-document work. */
const PM_KEYS = Number(process.env.BENCH_PM_KEYS ?? 20);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const APP = { pane: `document.querySelector('.rich-pane')`, root: `document.querySelector('.md-editor')` };
const BARE_PANE = { pane: `window.__barePane`, root: `document.querySelector('#bare-pane .ProseMirror, #bare-pane .cm-content')` };

/** Resident and proportional set sizes (MB) of process `pid` and all its descendants. */
function treeMemory(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  let rss = 0;
  let pss = 0;
  for (const p of tree) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: tree.length };
}

/** Samples the tree's memory every 100 ms until stopped; the peak. */
function memorySampler(pid) {
  let peak = { rss: 0, pss: 0 };
  const timer = setInterval(() => {
    const now = treeMemory(pid);
    peak = { rss: Math.max(peak.rss, now.rss), pss: Math.max(peak.pss, now.pss) };
  }, 100);
  return () => {
    clearInterval(timer);
    return peak;
  };
}

const mb = (m) => `${m.rss.toFixed(0)} MB resident (${m.pss.toFixed(0)} MB proportional)`;

/** Scrolls to the middle, clicks a paragraph there and types; the key latencies. */
async function typeInMiddle(host, where, tag, keys = KEYS) {
  await host.evaluate(scrollPaneTo(where.pane, 0.5));
  await sleep(800);
  const point = await host.evaluate(paragraphPoint(where.pane, where.root, tag));
  if (!point) return null;
  const { Input } = host.client;
  for (const type of ['mousePressed', 'mouseReleased']) await Input.dispatchMouseEvent({ type, x: point.x, y: point.y, button: 'left', clickCount: 1 });
  await sleep(500);
  await host.evaluate(`window.__bench.watch(${where.root})`);
  await typeKeys((event) => Input.dispatchKeyEvent(event), keys, GAP_MS);
  await sleep(1000);
  return percentiles(await host.evaluate('window.__bench.times'));
}

/**
 * At each place of FIRST_KEY_AT: a click on a paragraph, a pause for the click's own work, then
 * one key; the latencies of those keys (event timestamp to the next painted frame).
 */
async function firstKeys(host, where) {
  const { Input } = host.client;
  const times = [];
  for (const at of FIRST_KEY_AT) {
    await host.evaluate(scrollPaneTo(where.pane, at));
    await sleep(800);
    const point = await host.evaluate(paragraphPoint(where.pane, where.root, 'p'));
    if (!point) continue;
    for (const type of ['mousePressed', 'mouseReleased']) await Input.dispatchMouseEvent({ type, x: point.x, y: point.y, button: 'left', clickCount: 1 });
    await sleep(400);
    await host.evaluate(`window.__bench.watch(${where.root})`);
    await typeKeys((event) => Input.dispatchKeyEvent(event), 1, 0);
    await sleep(1200);
    times.push(...(await host.evaluate('window.__bench.times')));
  }
  return times.length ? { ...percentiles(times), longest: Math.max(...times) } : null;
}

const scrollDrag = (host, where) => dragScrollBar(host.evaluate, (event) => host.client.Input.dispatchMouseEvent(event), where.pane);

/** Ctrl+S after the typing: key press to the saved state; the file must hold the typed text. */
async function timeSave(host, file, typed) {
  const before = statSync(file).size;
  await host.evaluate('window.__bench.pressed = []; true');
  const base = { modifiers: 2, key: 's', code: 'KeyS', windowsVirtualKeyCode: 83, nativeVirtualKeyCode: 83 };
  await host.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...base });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
  const took = await host.evaluate(`(async () => {
    const bench = window.__bench;
    while (bench.pressed.length === 0) await new Promise((ok) => setTimeout(ok, 5));
    return bench.until(() => !window.__inkora.shell.tabs()[0].dirty, bench.pressed[0]);
  })()`);
  const grown = statSync(file).size - before;
  return { ms: took, ok: grown === typed };
}

async function measureApp(file) {
  const started = Date.now();
  const host = await startHost([file], { timeoutMs: 120000 });
  const stopSampling = memorySampler(host.child.pid);
  try {
    await host.waitFor(`document.querySelector('.md-editor') !== null`, 120000);
    await host.evaluate(PAGE_HELPERS);
    // The page's clock starts with the process' page; both ends are read as wall time here.
    await host.waitFor(`window.__bench.readable(${APP.pane}, ${APP.root})`, 600000);
    const readable = Date.now() - started;
    await host.waitFor(`(window.__inkora.shell.documentLoaded ?? (() => true))()`, 600000);
    const complete = Date.now() - started;
    await sleep(2000);
    const peak = stopSampling();
    const opened = treeMemory(host.child.pid);
    const engine = await host.evaluate(`navigator.userAgent.split(' ').find((part) => part.startsWith('Chrome'))`);
    const first = PARTS.includes('firstkey') ? await firstKeys(host, APP) : null;
    if (!PARTS.includes('typing')) return { engine, readable, complete, peak, opened, first, host };
    const typing = await typeInMiddle(host, APP, 'p');
    await sleep(1000);
    const edited = treeMemory(host.child.pid);
    const scroll = await scrollDrag(host, APP);
    const save = await timeSave(host, file, KEYS + (first?.count ?? 0));
    return { engine, readable, complete, peak, opened, first, edited, typing, scroll, save, host };
  } catch (error) {
    stopSampling();
    await host.stop();
    throw error;
  }
}

async function measureBare(host, bundle, mbs, kind, { typing = true } = {}) {
  await host.evaluate(`${bundle}; true`);
  await host.evaluate(`window.__text = (${generate.toString()})(${mbs}); true`);
  const open = await host.evaluate(`(async () => {
    const from = performance.now();
    window.__barePane = window.bare.${kind === 'cm' ? 'openCodeMirror' : 'openProseMirror'}(window.__text);
    return window.__bench.until(() => window.__bench.readable(window.__barePane, ${BARE_PANE.root}), from);
  })()`);
  await sleep(1500);
  if (!typing) {
    await host.evaluate('window.bare.close(); window.__text = null; true');
    return { open, typing: null, scroll: null };
  }
  const keys = await typeInMiddle(host, BARE_PANE, kind === 'cm' ? '.cm-line' : 'p', kind === 'cm' ? KEYS : PM_KEYS);
  const scroll = await scrollDrag(host, BARE_PANE);
  await host.evaluate('window.bare.close(); window.__text = null; true');
  return { open, typing: keys, scroll };
}

/** A fresh window opens the file from its landing page, then every switch and the save follow. */
async function measureSwitches(file, text) {
  const host = await startHost([], { timeoutMs: 120000 });
  try {
    await host.waitFor(`document.querySelector('.landing') !== null`);
    const open = await timeOpen(host, file);
    await sleep(1500);
    return { open, steps: await runSwitches(host, file, text) };
  } finally {
    await host.stop();
  }
}

const typingRow = (t) => (t ? `${ms(t.median)} / ${ms(t.p95)} (${t.count} keys)` : 'no paragraph to type in');
const scrollRow = (s) => (s ? `${s.perStep.toFixed(2)} dropped per step (longest frame ${ms(s.longest)}, reached ${(s.reached * 100).toFixed(0)}%)` : 'no scroll bar');

const bundle = BARE.length ? await bareBundle() : '';
const dir = mkdtempSync(join(tmpdir(), 'inkora-bench-'));
try {
  for (const size of SIZES) {
    const file = join(dir, `bench-${size}.md`);
    const text = generate(size);
    writeFileSync(file, text);
    if (IN_APP) {
      const r = await measureApp(file);
      const typed = PARTS.includes('typing');
      try {
        console.log(`document ${megabytes(text)} MB in the host (${r.engine})${typed ? `, ${KEYS} keys every ${GAP_MS} ms` : ''}`);
        console.log(`  process start to first painted text ${r.readable} ms, to the whole document loaded ${r.complete} ms`);
        console.log(`  memory: peak while opening ${mb(r.peak)}; after opening ${mb(r.opened)}${typed ? `; after ${KEYS} edits ${mb(r.edited)}` : ''}`);
        if (r.first) console.log(`  first key after a click, to next frame (median / longest of ${r.first.count}): ${ms(r.first.median)} / ${ms(r.first.longest)}`);
        if (typed) {
          console.log(`  key to next frame (median / p95): Inkora ${typingRow(r.typing)}`);
          console.log(`  scroll bar drag: Inkora ${scrollRow(r.scroll)}`);
          console.log(`  Ctrl+S to saved through the bridge: ${ms(r.save.ms)}${r.save.ok ? '' : ' (THE FILE DID NOT GROW BY THE TYPED KEYS)'}`);
        }
        for (const kind of BARE) {
          if (!typed && kind !== 'cm') continue;
          const name = kind === 'cm' ? 'CodeMirror' : 'ProseMirror';
          if (kind === 'pm' && size > PM_MAX_MB) {
            console.log(`  ${name}: not run above ${PM_MAX_MB} MB (BENCH_PM_MAX_MB)`);
            continue;
          }
          const b = await measureBare(r.host, bundle, size, kind, { typing: typed });
          if (!typed) console.log(`  ${name} in the same window: open to first painted text ${ms(b.open)}`);
          else console.log(`  ${name} in the same window: open to first painted text ${ms(b.open)}; key to next frame ${typingRow(b.typing)}; scroll bar drag ${scrollRow(b.scroll)}`);
        }
      } finally {
        await r.host.stop();
      }
    }
    if (PARTS.includes('switches')) {
      writeFileSync(file, text);
      const { open, steps } = await measureSwitches(file, text);
      console.log(`document ${megabytes(text)} MB: open from the landing page ${ms(open.ms)}, longest main-thread task ${ms(open.longest)}`);
      console.log(`  key press to painted result, ratio to the open, longest main-thread task from the press until quiet:`);
      for (const step of steps) {
        const focus = step.to === 'edit' && !step.focused ? ' (typing would not reach the document)' : '';
        const shown = step.typedShown === false ? ' (THE TYPED TEXT WAS NOT IN VIEW)' : '';
        const saved = step.savedRight === false ? ' (THE FILE ON DISK IS NOT WHAT WAS TYPED)' : '';
        console.log(`    ${step.label.padEnd(52)} ${ms(step.ms).padStart(10)}  ${ratio(step.ms, open.ms)}  longest task ${ms(step.longest)}${focus}${shown}${saved}`);
      }
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
