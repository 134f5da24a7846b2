import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import type { ContentMatch, SearchResultsEvent } from '../../host/types';
import { ContentSearch, groupByFile, hitRange, SEARCH_DELAY_MS } from './contentSearch';

function fakeHost() {
  let listener: ((event: SearchResultsEvent) => void) | null = null;
  const host = {
    searches: [] as { id: number; root: string; query: string; caseSensitive: boolean }[],
    cancels: 0,
    searchContent: async (id: number, root: string, query: string, caseSensitive: boolean) => {
      host.searches.push({ id, root, query, caseSensitive });
    },
    cancelSearch: async () => {
      host.cancels++;
    },
    onSearchResults: async (f: (event: SearchResultsEvent) => void) => {
      listener = f;
      return () => undefined;
    },
    send: (event: SearchResultsEvent) => listener?.(event),
  };
  return host;
}

const match = (path: string, line: number, text = 'a hit'): ContentMatch => ({ path, line, column: 3, text, hitStart: 2, hitEnd: 5 });

describe('the content search', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('three quick keys send one search 220 ms after the last; late results of an older id are ignored', async () => {
    const host = fakeHost();
    const search = new ContentSearch(host);
    search.start();
    await vi.advanceTimersByTimeAsync(0);
    for (const query of ['f', 'fo', 'foo']) {
      search.show('/root', query);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(host.searches).toEqual([]);
    const oldId = search.get().id - 1;
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 100);
    expect(host.searches).toEqual([{ id: search.get().id, root: '/root', query: 'foo', caseSensitive: false }]);
    expect(search.get().searching).toBe(true);

    host.send({ id: oldId, matches: [match('/root/old.md', 1)], scanned: 9, done: true, truncated: false });
    expect(search.get().matches).toEqual([]);
    host.send({ id: search.get().id, matches: [match('/root/a.md', 1)], scanned: 4, done: false, truncated: false });
    host.send({ id: search.get().id, matches: [match('/root/b.md', 2)], scanned: 8, done: true, truncated: true });
    expect(search.get()).toMatchObject({ scanned: 8, searching: false, done: true, truncated: true });
    expect(search.get().matches.map((m) => m.path)).toEqual(['/root/a.md', '/root/b.md']);
  });

  test('a blank query, no root or leaving the panel sends nothing and cancels the host', async () => {
    const host = fakeHost();
    const search = new ContentSearch(host);
    search.show('/root', 'foo');
    search.show('/root', '   ');
    search.show(null, 'foo');
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.searches).toEqual([]);
    search.show('/root', 'foo');
    search.leave();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.searches).toEqual([]);
    expect(host.cancels).toBeGreaterThanOrEqual(4);
    expect(search.get().searching).toBe(false);
  });

  test('the case toggle starts a new search with the flag', async () => {
    const host = fakeHost();
    const search = new ContentSearch(host);
    search.show('/root', 'Foo');
    search.setCaseSensitive(true);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(host.searches.map((s) => s.caseSensitive)).toEqual([true]);
  });

  test('a failing search ends with its error', async () => {
    const host = fakeHost();
    host.searchContent = async () => Promise.reject(new Error('spawnSearch'));
    const search = new ContentSearch(host);
    search.show('/root', 'foo');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(search.get()).toMatchObject({ searching: false, done: true });
    expect(String(search.get().error)).toContain('spawnSearch');
  });
});

describe('search rows', () => {
  test('matches group by file in order of first appearance', () => {
    const groups = groupByFile([match('/r/b.md', 1), match('/r/a.md', 4), match('/r/b.md', 9)]);
    expect(groups.map((group) => [group.name, group.matches.map((m) => m.line)])).toEqual([
      ['b.md', [1, 9]],
      ['a.md', [4]],
    ]);
  });

  test.each([
    // text, hit in scalar values, hit in UTF-16 offsets
    ['a hit', [2, 5], [2, 5]],
    ['😀 hit', [2, 5], [3, 6]],
    ['😀😀x', [2, 3], [4, 5]],
    ['short', [3, 99], [3, 5]],
  ])('the hit of %j at %j is %j in the text', (text, [hitStart, hitEnd], range) => {
    expect(hitRange({ path: '/r/a.md', line: 1, column: 1, text, hitStart: hitStart!, hitEnd: hitEnd! })).toEqual(range);
  });
});
