/**
 * Find and replace over the source text (offsets of the text as the editor reports it, line
 * breaks included as given). Task lines are list lines with a "[ ]", "[x]" or "[X]" box; a task
 * filter limits the search to the text after the box of the lines of the chosen states.
 */

import { forEachMatch, hasTaskFilter, prepareQuery, type FindOptions, type Match } from './matching';

const TASK_LINE = /^[ \t]*(?:>[ \t]?)*(?:[-*+]|\d{1,9}[.)])[ \t]+\[( |x|X)\](?:[ \t]|$)/;

/** The task text ranges of `text` whose state the filter selects. */
function taskRanges(text: string, tasks: { done: boolean; todo: boolean }): Match[] {
  const ranges: Match[] = [];
  let start = 0;
  // Lines end at "\r\n", a lone "\r" or "\n", as the engine reads them.
  const breaks = /\r\n?|\n/g;
  while (start <= text.length) {
    breaks.lastIndex = start;
    const found = breaks.exec(text);
    const lineEnd = found ? found.index : text.length;
    const end = found ? lineEnd + found[0].length - 1 : text.length;
    const line = text.slice(start, lineEnd);
    const box = TASK_LINE.exec(line);
    if (box) {
      const done = box[1] !== ' ';
      if ((done && tasks.done) || (!done && tasks.todo)) ranges.push({ from: start + box[0].length, to: lineEnd });
    }
    start = end + 1;
  }
  return ranges;
}

/**
 * The matches of `query` in `text`. With a task filter: an empty query matches the text of every
 * selected task line, a non-empty one only inside such texts.
 */
export function findInSource(text: string, query: string, options: FindOptions): Match[] {
  const matches: Match[] = [];
  const prepared = prepareQuery(query, options.caseSensitive);
  if (hasTaskFilter(options.tasks)) {
    for (const range of taskRanges(text, options.tasks)) {
      if (!query) matches.push(range);
      else forEachMatch(text.slice(range.from, range.to), prepared, range.from, (from, to) => void matches.push({ from, to }));
    }
    return matches;
  }
  forEachMatch(text, prepared, 0, (from, to) => void matches.push({ from, to }));
  return matches;
}

/** One replacement of a range of the text. */
export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

/** The changes that replace every match (for one editor transaction). */
export function replaceAllChanges(matches: readonly Match[], replacement: string): TextChange[] {
  return matches.map(({ from, to }) => ({ from, to, insert: replacement }));
}

/** `text` with the changes applied (they are in order and do not overlap). */
export function applyTextChanges(text: string, changes: readonly TextChange[]): string {
  const parts: string[] = [];
  let at = 0;
  for (const change of changes) {
    parts.push(text.slice(at, change.from), change.insert);
    at = change.to;
  }
  parts.push(text.slice(at));
  return parts.join('');
}
