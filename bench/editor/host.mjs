// Typing, mode switches and saving in the real host window (its own web engine), on the same
// generated documents as run.mjs. Typing: the file is opened from the command line, the pane
// scrolled to the middle, a paragraph clicked, and keys sent through the DevTools protocol; prints
// the time from the start of the process to the rich view, and key press to painted change
// (median, 95th percentile). Switches (switches.mjs): in a second run the file is opened from the
// landing page, timed as the budget, then every mode switch and Ctrl+S (a real save through the
// bridge) is timed from its key press, with the longest main-thread task, as a ratio to the open.
// Run: make build, then from the repository root, under an X server:
//   xvfb-run -a -s "-screen 0 1400x900x24" node bench/editor/host.mjs
// BENCH_SIZES=1,5 and BENCH_PARTS=typing,switches choose what runs. Nothing is asserted.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { PAGE_HELPERS, generate, scrollToMiddle, shownParagraphPoint } from './shared.mjs';
import { runSwitches, timeOpen } from './switches.mjs';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));

const KEYS = Number(process.env.BENCH_KEYS ?? 40);
const SIZES = (process.env.BENCH_SIZES ?? '1,5').split(',').map(Number);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function measure(file) {
  const started = Date.now();
  const host = await startHost([file], { timeoutMs: 120000 });
  try {
    await host.waitFor(`document.querySelector('.md-editor')?.firstChild != null`);
    const open = Date.now() - started;
    await sleep(1500);
    await host.evaluate(scrollToMiddle('.md-editor > p'));
    await sleep(600);
    const box = JSON.parse(await host.evaluate(shownParagraphPoint('.md-editor > p')));
    const { Input } = host.client;
    for (const type of ['mousePressed', 'mouseReleased']) await Input.dispatchMouseEvent({ type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    await sleep(500);
    await host.evaluate(PAGE_HELPERS);
    await host.evaluate(`window.__watchKeys(document.querySelector('.md-editor')); true`);
    for (let i = 0; i < KEYS; i++) {
      await Input.dispatchKeyEvent({ type: 'keyDown', key: 'a', code: 'KeyA', text: 'a', windowsVirtualKeyCode: 65 });
      await Input.dispatchKeyEvent({ type: 'keyUp', key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65 });
      await sleep(120);
    }
    await sleep(300);
    const times = JSON.parse(await host.evaluate(`JSON.stringify(window.__keyTimes.slice().sort((a, b) => a - b))`));
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    const engine = await host.evaluate(`navigator.userAgent.split(' ').find((part) => part.startsWith('Chrome'))`);
    return { open, engine, median: at(0.5), p95: at(0.95), count: times.length };
  } finally {
    await host.stop();
  }
}

/** A fresh window opens the file from its landing page, then every switch and the save follow. */
async function measureSwitches(file) {
  const host = await startHost([], { timeoutMs: 120000 });
  try {
    await host.waitFor(`document.querySelector('.landing') !== null`);
    const open = await timeOpen(host, file);
    await sleep(1500);
    return { open, steps: await runSwitches(host) };
  } finally {
    await host.stop();
  }
}

const PARTS = (process.env.BENCH_PARTS ?? 'typing,switches').split(',');
const ms = (v) => (v === null ? 'over the limit' : `${v.toFixed(0)} ms`);

const dir = mkdtempSync(join(tmpdir(), 'inkora-bench-'));
try {
  for (const mb of SIZES) {
    const file = join(dir, `bench-${mb}.md`);
    writeFileSync(file, generate(mb));
    if (PARTS.includes('typing')) {
      const r = await measure(file);
      console.log(`document ${mb} MB in the host (${r.engine})`);
      console.log(`  process start to rich view: ${r.open} ms`);
      console.log(`  key to paint in "edit" (median / p95 over ${r.count}): ${r.median.toFixed(1)} ms / ${r.p95.toFixed(1)} ms`);
    }
    if (PARTS.includes('switches')) {
      const { open, steps } = await measureSwitches(file);
      console.log(`document ${mb} MB: open from the landing page ${ms(open.ms)}, longest main-thread task ${ms(open.longest)}`);
      console.log(`  key press to painted result, ratio to the open, longest main-thread task from the press until quiet:`);
      for (const step of steps) {
        const ratio = step.ms === null ? '—' : (step.ms / open.ms).toFixed(2);
        const focus = step.to === 'edit' && !step.focused ? ' (typing would not reach the document)' : '';
        console.log(`    ${step.label.padEnd(52)} ${ms(step.ms).padStart(8)}  ×${ratio}  longest task ${ms(step.longest)}${focus}`);
      }
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
