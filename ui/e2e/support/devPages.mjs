// Builds a component dev page (ui/shell/dev and the like) into a temporary folder and serves it on
// loopback, so that end-to-end tests can drive one component in headless Chromium.

import { mkdtemp, rm } from 'node:fs/promises';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';

import { chromium } from 'playwright-core';

import { chromiumExecutable, uiDir } from './paths.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

/** Builds the page with the Vite config at `configPath` (relative to ui/) into a fresh temporary folder. */
export async function buildDevPage(configPath) {
  const { build } = await import('vite');
  const outDir = await mkdtemp(join(tmpdir(), 'inkora-dev-'));
  await build({ configFile: resolve(uiDir, configPath), logLevel: 'warn', build: { outDir, emptyOutDir: true } });
  return { outDir, remove: () => rm(outDir, { recursive: true, force: true }) };
}

/** Serves the files of `dir` on a free loopback port. */
export async function serveDir(dir) {
  const root = resolve(dir);
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = join(root, path);
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

/**
 * Builds and serves a dev page and opens `page` (an HTML file of the build) in headless Chromium.
 * `close()` ends the browser, the server and the build folder.
 */
export async function openDevPage(configPath, page, { viewport = { width: 1100, height: 760 } } = {}) {
  const built = await buildDevPage(configPath);
  const server = await serveDir(built.outDir);
  const browser = await chromium.launch({
    executablePath: chromiumExecutable(),
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  const tab = await browser.newPage({ viewport });
  const errors = [];
  tab.on('pageerror', (e) => errors.push(e));
  await tab.goto(new URL(page, server.url).href);
  return {
    page: tab,
    errors,
    async close() {
      await browser.close();
      await server.close();
      await built.remove();
    },
  };
}
