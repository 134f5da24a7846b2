// Bridge round trip through the real host: 1000 small commands from the page, one at a time.
// Run: make bench   (or: cd ui && INKORA_EXE=../build/inkora node ../bench/bridge/run.mjs)
// Prints the median and 99th percentile in milliseconds; nothing is asserted.

import { startHost } from '../../ui/e2e/support/host.mjs';

const COUNT = 1000;
const host = await startHost([]);
try {
  await host.waitFor(`window.__inkora !== undefined`);
  const times = await host.evaluate(`(async () => {
    const call = window.__inkora.call;
    for (let i = 0; i < 50; i++) await call('take_pending_open');
    const times = [];
    for (let i = 0; i < ${COUNT}; i++) {
      const t0 = performance.now();
      await call('take_pending_open');
      times.push(performance.now() - t0);
    }
    return times;
  })()`);
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`bridge round trip over ${COUNT} commands: median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms`);
} finally {
  await host.stop();
}
