// Builds a component dev page (ui/shell/dev and the like) into a temporary folder and serves it on
// loopback, so that end-to-end tests can drive one component in headless Chromium.

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { launchChromium, serveDir } from './browser.mjs';
import { uiDir } from './paths.mjs';

/** Builds the page with the Vite config at `configPath` (relative to ui/) into a fresh temporary folder. */
export async function buildDevPage(configPath) {
  const { build } = await import('vite');
  const outDir = await mkdtemp(join(tmpdir(), 'inkora-dev-'));
  await build({ configFile: resolve(uiDir, configPath), logLevel: 'warn', build: { outDir, emptyOutDir: true } });
  return { outDir, remove: () => rm(outDir, { recursive: true, force: true }) };
}

/**
 * Builds and serves a dev page and opens `page` (an HTML file of the build) in headless Chromium.
 * `close()` ends the browser, the server and the build folder.
 */
export async function openDevPage(configPath, page, { viewport = { width: 1100, height: 760 } } = {}) {
  const built = await buildDevPage(configPath);
  const server = await serveDir(built.outDir);
  const browser = await launchChromium();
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
