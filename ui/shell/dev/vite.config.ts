import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;

// The source editor's dev page: `npx vite --config shell/dev/vite.config.ts` serves it,
// `npx vite build --config shell/dev/vite.config.ts` builds it into shell/dev/dist.
export default defineConfig({
  root: here,
  base: './',
  publicDir: false,
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: resolve(here, 'dist'),
    emptyOutDir: true,
    target: 'chrome102',
    rollupOptions: { input: resolve(here, 'source.html') },
    chunkSizeWarningLimit: 4096,
    modulePreload: { polyfill: false },
  },
  server: { host: '127.0.0.1', port: 5174, strictPort: true, fs: { allow: [resolve(here, '../..')] } },
});
