// Starts the real host under Xvfb with an optional file, waits for the UI and saves a picture of
// the whole window (menu bar included).
// Usage: node scripts/screenshot-host.mjs OUT.png [FILE]   (from the repository root, after make build)
// MENU=id,id… triggers those menu items (e.g. MENU=mixedMode) once the file is open.

import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));

const [out, file] = process.argv.slice(2);
if (!out) {
  console.error('usage: node scripts/screenshot-host.mjs OUT.png [FILE]');
  process.exit(2);
}
const host = await startHost(file ? [resolve(file)] : []);
try {
  await host.waitFor(`window.__inkora !== undefined`);
  if (file) await host.waitFor(`document.querySelector('.tab.is-active') !== null`);
  for (const id of (process.env.MENU ?? '').split(',').filter(Boolean)) {
    await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: ${JSON.stringify(id)} })`);
    await new Promise((ok) => setTimeout(ok, 300));
  }
  await new Promise((ok) => setTimeout(ok, Number(process.env.SETTLE_MS ?? 1500)));
  const png = await host.evaluate(`window.__inkora.call('test_grab_window')`);
  writeFileSync(out, Buffer.from(png, 'base64'));
  console.log(out);
} finally {
  await host.stop();
}
