import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const repo = resolve(here, '..');

// The entry page lives in assets/; the build lands in ui/dist and is compiled into the host.
// Relative asset URLs keep the bundle working from the app scheme and from a plain folder.
export default defineConfig({
  root: resolve(repo, 'assets'),
  base: './',
  publicDir: false,
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: resolve(here, 'dist'),
    emptyOutDir: true,
    target: 'chrome102',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    modulePreload: { polyfill: false },
  },
  worker: { format: 'es' },
  server: {
    host: '127.0.0.1',
    port: 5173,
    strictPort: true,
    fs: { allow: [repo] },
  },
  preview: { host: '127.0.0.1', port: 4173, strictPort: true },
});
