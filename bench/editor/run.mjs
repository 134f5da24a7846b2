// Editor benchmark: the built UI (browser fallback) and a bare ProseMirror editor with
// prosemirror-markdown's default schema, in the same headless Chromium run, on generated
// documents of about 1 MB and 5 MB. Prints open-to-first-paint, key-press-to-paint while typing
// in the middle of the document in "edit" mode (median, 95th percentile) and the save after it.
// Run: make build, then: cd ui && node ../bench/editor/run.mjs
// Nothing is asserted; the figures and the ratios against the bare editor are printed.

import { copyFileSync, createReadStream, existsSync, mkdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = resolve(here, '../../ui');
const require = createRequire(join(uiDir, 'package.json'));
const { chromium } = require('playwright-core');
const { build } = await import(pathToFileURL(require.resolve('vite')).href);
const { chromiumExecutable, distDir } = await import(pathToFileURL(join(uiDir, 'e2e/support/paths.mjs')).href);
const { PAGE_HELPERS, generate, scrollToMiddle, shownParagraphPoint } = await import('./shared.mjs');

const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const SIZES = (process.env.BENCH_SIZES ?? '1,5').split(',').map(Number);

// The bare page is built from inside ui/ so that its imports resolve against the UI's packages.
const bareSrc = join(uiDir, 'node_modules/.cache/inkora-bench-editor');
const bareOut = join(bareSrc, 'dist');
mkdirSync(bareSrc, { recursive: true });
copyFileSync(join(here, 'bare.ts'), join(bareSrc, 'bare.ts'));
copyFileSync(join(here, 'bare.html'), join(bareSrc, 'index.html'));
await build({ root: bareSrc, base: './', logLevel: 'error', build: { outDir: bareOut, emptyOutDir: true, target: 'chrome102' } });

function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [root, rest] = url.startsWith('/bare/') ? [bareOut, url.slice(6)] : [distDir, url.slice(1)];
    let file = join(root, normalize(rest || 'index.html'));
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

async function typeInMiddle(page, selector) {
  // Scroll the editor's pane to the middle of the document, then click into a paragraph shown there.
  await page.evaluate(scrollToMiddle(selector));
  await page.waitForTimeout(400);
  const box = JSON.parse(await page.evaluate(shownParagraphPoint(selector)));
  await page.mouse.click(box.x, box.y);
  await page.waitForTimeout(200);
  await page.evaluate(() => (window.__keyTimes = []));
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
    await page.waitForTimeout(Number(process.env.BENCH_GAP_MS ?? 120));
  }
  await page.waitForTimeout(200);
  const times = await page.evaluate(() => window.__keyTimes.slice());
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  return { median: at(0.5), p95: at(0.95), count: times.length };
}

async function measureApp(browser, url, text) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.waitForSelector('.landing');
  await page.evaluate(PAGE_HELPERS);
  const open = await page.evaluate(async (body) => {
    const host = window.__inkora.host;
    const stat = { path: 'bench.md', size: body.length, mtime: 1, isDir: false };
    host.authorizePath = async () => undefined;
    host.stat = async () => stat;
    host.read = async () => ({ content: body, mtime: 1, size: body.length });
    host.recentPush = async () => [];
    host.write = async (_p, t) => {
      window.__written = t;
      return { ...stat, mtime: 2, size: t.length };
    };
    const t0 = performance.now();
    await window.__inkora.shell.openPath('bench.md');
    while (!document.querySelector('.md-editor')?.firstChild) await new Promise((ok) => requestAnimationFrame(ok));
    await window.__paint();
    return performance.now() - t0;
  }, text);
  await page.evaluate(() => window.__watchKeys(document.querySelector('.md-editor')));
  const typing = await typeInMiddle(page, '.md-editor > p');
  const save = await page.evaluate(async () => {
    const t0 = performance.now();
    window.__inkora.shell.dispatch('save');
    while (window.__inkora.shell.tabs()[0].dirty) await new Promise((ok) => setTimeout(ok, 0));
    return { ms: performance.now() - t0, size: window.__written.length };
  });
  await page.close();
  return { open, typing, save };
}

async function measureBare(browser, url, text) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url + 'bare/');
  await page.waitForFunction(() => window.bare);
  await page.evaluate(PAGE_HELPERS);
  const open = await page.evaluate(async (body) => {
    const t0 = performance.now();
    window.bare.open(body);
    await window.__paint();
    return performance.now() - t0;
  }, text);
  await page.evaluate(() => window.__watchKeys(document.querySelector('.ProseMirror')));
  const typing = await typeInMiddle(page, '.ProseMirror > p');
  await page.close();
  return { open, typing };
}

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumExecutable(), args: ['--disable-gpu', '--no-first-run'] });
const ms = (v) => `${v.toFixed(1)} ms`;
try {
  for (const mb of SIZES) {
    const text = generate(mb);
    const app = await measureApp(browser, url, text);
    const bare = await measureBare(browser, url, text);
    console.log(`document ${(text.length / 1048576).toFixed(2)} MB`);
    console.log(`  open to first painted rich view: Inkora ${ms(app.open)}, bare ${ms(bare.open)}, ratio ${(app.open / bare.open).toFixed(2)}`);
    console.log(
      `  key to paint in "edit" (median / p95 over ${app.typing.count}): Inkora ${ms(app.typing.median)} / ${ms(app.typing.p95)}, ` +
        `bare ${ms(bare.typing.median)} / ${ms(bare.typing.p95)}, median ratio ${(app.typing.median / bare.typing.median).toFixed(2)}`,
    );
    console.log(`  save after the edit: ${ms(app.save.ms)} (${(app.save.size / 1048576).toFixed(2)} MB written)`);
  }
} finally {
  await browser.close();
  server.close();
}
