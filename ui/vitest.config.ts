import { defineConfig } from 'vitest/config';

// Unit tests: pure modules run in Node; files named *.dom.test.ts(x) get a DOM.
export default defineConfig({
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    projects: [
      {
        extends: true,
        test: { name: 'node', environment: 'node', exclude: ['node_modules/**', 'dist/**', 'e2e/**', '**/*.dom.test.*'] },
      },
      {
        extends: true,
        test: { name: 'dom', environment: 'jsdom', include: ['**/*.dom.test.ts', '**/*.dom.test.tsx'] },
      },
    ],
  },
});
