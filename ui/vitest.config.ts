import { defineConfig } from 'vitest/config';

// Unit tests: pure modules run in Node; files named *.dom.test.ts(x) get a DOM.
const ignored = ['node_modules/**', 'dist/**', 'e2e/**'];
// The engine's corpus tests take seconds each; on a loaded machine they must not fail by the clock.
const testTimeout = 60_000;

export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: 'node',
          testTimeout,
          environment: 'node',
          include: ['**/*.test.ts', '**/*.test.tsx'],
          exclude: [...ignored, '**/*.dom.test.*'],
        },
      },
      {
        test: {
          name: 'dom',
          testTimeout,
          environment: 'jsdom',
          include: ['**/*.dom.test.ts', '**/*.dom.test.tsx'],
          exclude: ignored,
        },
      },
    ],
  },
});
