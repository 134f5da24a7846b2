import { defineConfig } from 'vitest/config';

// Unit tests: pure modules run in Node; files named *.dom.test.ts(x) get a DOM.
const ignored = ['node_modules/**', 'dist/**', 'e2e/**'];

export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: 'node',
          environment: 'node',
          include: ['**/*.test.ts', '**/*.test.tsx'],
          exclude: [...ignored, '**/*.dom.test.*'],
        },
      },
      {
        test: {
          name: 'dom',
          environment: 'jsdom',
          include: ['**/*.dom.test.ts', '**/*.dom.test.tsx'],
          exclude: ignored,
        },
      },
    ],
  },
});
