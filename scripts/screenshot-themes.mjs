// Pictures of the whole window (native menu bar included) in every theme and both languages:
// the document in "edit" mode, and the same window with the preferences dialog open (and, in the
// last theme, the help pages).
// Usage: node scripts/screenshot-themes.mjs OUTDIR FILE   (from the repository root, after make build,
// under an X server: xvfb-run -a -s "-screen 0 1400x900x24" node scripts/screenshot-themes.mjs …)

import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));

const [outDir, file] = process.argv.slice(2);
if (!outDir || !file) {
  console.error('usage: node scripts/screenshot-themes.mjs OUTDIR FILE');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });

const LANGUAGES = { langZh: 'zh', langEn: 'en' };
const THEMES = { themeSystem: 'system', themeParchment: 'parchment', themeDark: 'dark', themeMint: 'mint' };
const settle = (ms = Number(process.env.SETTLE_MS ?? 700)) => new Promise((ok) => setTimeout(ok, ms));

const host = await startHost([resolve(file)]);
try {
  const trigger = (id) => host.evaluate(`window.__inkora.call('test_menu_trigger', { id: ${JSON.stringify(id)} })`);
  const grab = async (name) => {
    await settle();
    const png = await host.evaluate(`window.__inkora.call('test_grab_window')`);
    const path = join(outDir, name);
    writeFileSync(path, Buffer.from(png, 'base64'));
    console.log(path);
  };
  await host.waitFor(`document.querySelector('.tab.is-active') !== null && document.querySelector('.md-editor') !== null`);
  await trigger('editMode');
  for (const [langId, lang] of Object.entries(LANGUAGES)) {
    await trigger(langId);
    for (const [themeId, theme] of Object.entries(THEMES)) {
      await trigger(themeId);
      await grab(`${theme}-${lang}-edit.png`);
      await trigger('settings');
      await host.waitFor(`document.querySelector('.settings-dialog') !== null`);
      await grab(`${theme}-${lang}-preferences.png`);
      await host.evaluate(`document.querySelector('.settings-dialog .help-close').click()`);
      await host.waitFor(`document.querySelector('.settings-dialog') === null`);
    }
    for (const page of ['helpUsage', 'helpAbout']) {
      await trigger(page);
      await host.waitFor(`document.querySelector('.help-dialog') !== null`);
      await grab(`mint-${lang}-${page}.png`);
      await host.evaluate(`document.querySelector('.help-dialog .help-close').click()`);
    }
  }
} finally {
  await host.stop();
}
