// The file tree of a 5,000-file folder in the real host window: from a real click's own time
// stamp to the frame painted with the tree's rows, for switching to the files panel and for its
// refresh (the folder listed again through the bridge, sorted and drawn). As a baseline in the
// same run: switching to the search panel, which draws one line of text. Prints figures (median
// of several rounds); asserts nothing.
// Run: make build, then from the repository root, under an X server:
//   xvfb-run -a -s "-screen 0 1400x900x24" node bench/sidebar/host.mjs

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));
const { clickElement } = await import(resolve('ui/e2e/support/input.mjs'));

const FILES = Number(process.env.BENCH_FILES ?? 5000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// In-page: from the next click's time stamp to the frame painted once the sidebar changed after
// it and ready() holds.
const WATCH = `
  window.__paintedAfterClick = (ready) => new Promise((ok) => {
    let stamp = null;
    let changed = false;
    const onClick = (e) => { stamp = e.timeStamp; };
    window.addEventListener('click', onClick, true);
    const observer = new MutationObserver(() => { if (stamp !== null) changed = true; });
    observer.observe(document.querySelector('.sidebar-slot'), { subtree: true, childList: true });
    const check = () => {
      if (changed && ready()) {
        observer.disconnect();
        window.removeEventListener('click', onClick, true);
        requestAnimationFrame(() => setTimeout(() => ok(performance.now() - stamp), 0));
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  });
  true;
`;

const dir = mkdtempSync(join(tmpdir(), 'inkora-bench-tree-'));
const folder = join(dir, 'big');
mkdirSync(folder);
for (let n = 0; n < FILES; n++) writeFileSync(join(folder, `note-${String(n).padStart(4, '0')}.md`), `# ${n}\n`);
const host = await startHost([join(folder, 'note-0000.md')], { timeoutMs: 120000 });
try {
  await host.waitFor(`document.querySelector('.tab.is-active') !== null`);
  await host.evaluate(WATCH);
  const rows = `() => document.querySelectorAll('.file-tree .tree-file').length > 20`;
  const measure = async (selector, ready) => {
    const timing = host.evaluate(`window.__paintedAfterClick(${ready})`);
    await sleep(50);
    await clickElement(host, selector);
    return timing;
  };
  const results = { files: [], refresh: [], search: [] };
  for (let round = 0; round < ROUNDS; round++) {
    await clickElement(host, '.sidebar-tab:nth-child(2)');
    await sleep(300);
    results.files.push(await measure('.sidebar-tab:nth-child(1)', rows));
    await sleep(300);
    results.refresh.push(await measure('.tree-refresh', `() => document.querySelector('.tree-note') === null && (${rows})()`));
    await sleep(300);
    results.search.push(await measure('.sidebar-tab:nth-child(3)', `() => document.querySelector('.search-panel, .panel-empty') !== null`));
    await sleep(300);
  }
  const base = median(results.search);
  console.log(`tree of ${FILES} files, click to painted rows (median of ${ROUNDS})`);
  console.log(`  files panel shown     ${median(results.files).toFixed(1).padStart(7)} ms   ×${(median(results.files) / base).toFixed(1)} of the baseline`);
  console.log(`  folder listed again   ${median(results.refresh).toFixed(1).padStart(7)} ms   ×${(median(results.refresh) / base).toFixed(1)} of the baseline`);
  console.log(`  baseline: search panel shown ${base.toFixed(1)} ms`);
} finally {
  await host.stop();
  rmSync(dir, { recursive: true, force: true });
}
