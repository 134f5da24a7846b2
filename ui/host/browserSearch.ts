/** Content search over the browser fallback's virtual files, in small time slices. */

import type { ContentMatch, SearchResultsEvent } from './types';

const SEARCHED = /\.(md|markdown|mdown|mkd|txt)$/i;
const SLICE_MS = 12;
const MATCH_LIMIT = 1000;
const WINDOW = 400;
const BEFORE = 80;

/** The line cut to at most 400 code points around the hit (80 before it), "…" marking cuts. */
export function matchWindow(line: string[], hit: number): { text: string; hitStart: number } {
  if (line.length <= WINDOW) return { text: line.join(''), hitStart: hit };
  const start = Math.max(0, Math.min(hit - BEFORE, line.length - WINDOW));
  const end = Math.min(line.length, start + WINDOW);
  const head = start > 0 ? '…' : '';
  const tail = end < line.length ? '…' : '';
  return { text: head + line.slice(start, end).join('') + tail, hitStart: hit - start + head.length };
}

/** The first matching line of a file, or null. Columns and offsets count code points. */
export function firstMatch(path: string, content: string, query: string, caseSensitive: boolean): ContentMatch | null {
  const needle = caseSensitive ? query : query.toLowerCase();
  const lines = content.split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const haystack = caseSensitive ? lines[i] : lines[i].toLowerCase();
    const at = haystack.indexOf(needle);
    if (at < 0) continue;
    const chars = Array.from(lines[i]);
    const hit = Array.from(haystack.slice(0, at)).length;
    const hitLength = Array.from(needle).length;
    const { text, hitStart } = matchWindow(chars, hit);
    return { path, line: i + 1, column: hit + 1, text, hitStart, hitEnd: hitStart + hitLength };
  }
  return null;
}

/**
 * Searches the files below `root` in sorted order and reports batches through `emit`.
 * Returns a function that stops the search; nothing is reported after it.
 */
export function searchVirtualFiles(
  files: Record<string, { content: string }>,
  root: string,
  query: string,
  caseSensitive: boolean,
  id: number,
  emit: (event: SearchResultsEvent) => void,
): () => void {
  const prefix = root === '' ? '' : root + '/';
  const candidates = Object.keys(files)
    .filter((p) => p.startsWith(prefix) && SEARCHED.test(p))
    .sort();
  let stopped = false;
  let index = 0;
  let found = 0;

  const step = () => {
    if (stopped) return;
    const started = performance.now();
    const matches: ContentMatch[] = [];
    let truncated = false;
    while (index < candidates.length && performance.now() - started < SLICE_MS) {
      const path = candidates[index++];
      const match = query ? firstMatch(path, files[path].content, query, caseSensitive) : null;
      if (!match) continue;
      matches.push(match);
      if (++found >= MATCH_LIMIT) {
        truncated = true;
        break;
      }
    }
    const done = truncated || index >= candidates.length;
    emit({ id, matches, scanned: index, done, truncated });
    if (!done) setTimeout(step, 0);
  };
  setTimeout(step, 0);
  return () => {
    stopped = true;
  };
}
