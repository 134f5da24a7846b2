/**
 * Plain substring search shared by both editors: non-overlapping, left to right; without the case
 * flag characters are compared after lower-casing each one, so offsets stay those of the text.
 */

/** A match as offsets (or positions) from `from` to `to`. */
export interface Match {
  from: number;
  to: number;
}

/** Which task items a search is limited to; none set: no task filter. */
export interface TaskFilter {
  done: boolean;
  todo: boolean;
}

export interface FindOptions {
  caseSensitive: boolean;
  tasks?: TaskFilter;
}

export function hasTaskFilter(tasks: TaskFilter | undefined): tasks is TaskFilter {
  return !!tasks && (tasks.done || tasks.todo);
}

/** Lower-cases each UTF-16 unit on its own, so that the folded text has the text's offsets. */
function foldEach(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    const lower = ch.toLowerCase();
    out += lower.length === 1 ? lower : ch;
  }
  return out;
}

/** The text folded for a case-blind search, same length as the text. */
export function foldCase(text: string): string {
  const lower = text.toLowerCase();
  // The fast path holds whenever lower-casing keeps every unit a unit (all but a few letters).
  return lower.length === text.length ? lower : foldEach(text);
}

/** A query prepared once for many texts. */
export interface PreparedQuery {
  readonly needle: string;
  readonly caseSensitive: boolean;
}

export function prepareQuery(query: string, caseSensitive: boolean): PreparedQuery {
  return { needle: caseSensitive ? query : foldCase(query), caseSensitive };
}

/**
 * Calls `found` with the offsets of every match of `query` in `text`, shifted by `base`; stops
 * early when `found` returns false.
 */
export function forEachMatch(text: string, query: PreparedQuery, base: number, found: (from: number, to: number) => boolean | void): void {
  const { needle } = query;
  if (!needle || text.length < needle.length) return;
  const haystack = query.caseSensitive ? text : foldCase(text);
  let at = haystack.indexOf(needle);
  while (at >= 0) {
    if (found(base + at, base + at + needle.length) === false) return;
    at = haystack.indexOf(needle, at + needle.length);
  }
}

/** Every match of `query` in `text`. */
export function findInText(text: string, query: string, caseSensitive: boolean): Match[] {
  const matches: Match[] = [];
  forEachMatch(text, prepareQuery(query, caseSensitive), 0, (from, to) => {
    matches.push({ from, to });
  });
  return matches;
}

// ---------------------------------------------------------------------------------------------
// The current match

/** The match a new query starts at: the first one, or null without matches. */
export function firstMatch(matches: readonly Match[]): number | null {
  return matches.length > 0 ? 0 : null;
}

/**
 * The next (`step` 1) or previous (−1) match: from an active match by one, cyclically; without
 * one, the first match at or after the selection end, or the last before the selection start.
 */
export function steppedMatch(matches: readonly Match[], active: number | null, step: 1 | -1, selection: Match): number | null {
  const n = matches.length;
  if (n === 0) return null;
  if (active !== null && active < n) return (active + step + n) % n;
  if (step === 1) {
    const index = lowerBound(matches, selection.to);
    return index < n ? index : 0;
  }
  const index = lowerBound(matches, selection.from) - 1;
  // The last match ending at or before the selection start.
  let i = index;
  while (i >= 0 && matches[i]!.to > selection.from) i--;
  return i >= 0 ? i : n - 1;
}

/** The first index whose match starts at or after `pos` (matches are in order). */
export function lowerBound(matches: readonly Match[], pos: number): number {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (matches[mid]!.from < pos) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** After replacing match `index`, the match that now has the same index (the last one when fewer remain). */
export function matchAfterReplace(index: number, remaining: number): number | null {
  if (remaining <= 0) return null;
  return Math.min(index, remaining - 1);
}

/** The index of the match that starts at `from`, or null. */
export function matchAt(matches: readonly Match[], from: number): number | null {
  const index = lowerBound(matches, from);
  return matches[index]?.from === from ? index : null;
}
