// Reading a body again after an edit in one place. A long body typed into
// in the source editor changes in one stretch; only the top-level blocks
// around that stretch are parsed again, with a few unchanged blocks on each
// side, and the rest of the document keeps its block objects. The blocks at
// the edges of what was parsed again must read exactly as they did, at the
// same places: the parse then started and ended where the body's own
// reading has a block boundary, so the blocks outside read as they did.
// Definitions change how text anywhere reads: a body that may hold one is
// parsed whole (null here).
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from './schema';
import { parseBody } from './parse';
import { fitsRichView } from './depth';
import type { BlockRanges } from './incremental';

/** A body and the blocks it reads as, with where each block stands in it. */
export interface ReadBody {
  text: string;
  blocks: readonly PMNode[];
  /** Three numbers per block: from, to, and 1 when how the block reads is not known from the text. */
  ranges: BlockRanges;
}

/** Unchanged blocks parsed again on each side of the edit. */
export const REPARSE_CONTEXT = 3;
/** The blocks at each edge that must read as they did. */
const EDGE_BLOCKS = 2;
/** Above this much text to parse again, the caller parses the whole body (off the main thread). */
export const MAX_REPARSE_CHARS = 256 * 1024;

const COMPARE_STEP = 4096;

/** The length of the common start of two texts. */
export function commonPrefix(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  let at = 0;
  // Slices compare natively; a character loop over megabytes would not.
  while (at + COMPARE_STEP <= limit && a.slice(at, at + COMPARE_STEP) === b.slice(at, at + COMPARE_STEP)) at += COMPARE_STEP;
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

/** The length of the common end of two texts, at most `limit`. */
export function commonSuffix(a: string, b: string, limit: number): number {
  let n = 0;
  while (n + COMPARE_STEP <= limit && a.slice(a.length - n - COMPARE_STEP, a.length - n) === b.slice(b.length - n - COMPARE_STEP, b.length - n)) n += COMPARE_STEP;
  while (n < limit && a.charCodeAt(a.length - 1 - n) === b.charCodeAt(b.length - 1 - n)) n++;
  return n;
}

/** Runs of neighbouring blocks whose reading is not known, more than this: the text is parsed whole. */
const MAX_UNKNOWN_RUNS = 64;

/**
 * `text` read as blocks, from `previous` (the reading of an earlier text): the blocks around what
 * changed, and blocks whose reading was not known, are parsed again; the others are kept as they
 * are. Null when that cannot be done soundly or cheaply (the caller then parses the whole text):
 * definitions, too much text to parse again, a change at the edges of what was parsed again, or
 * nesting the rich view does not take.
 */
export function reparseChanged(previous: ReadBody, text: string, context = REPARSE_CONTEXT): ReadBody | null {
  const n = previous.blocks.length;
  if (n === 0 || previous.ranges.length !== 3 * n || text.includes(']:') || previous.text.includes(']:')) return null;
  // Runs of blocks not known, read where they stand first, the last run first (so that the block
  // numbers of the earlier ones hold).
  const runs: Array<[number, number]> = [];
  for (let i = 0; i < n; i++) {
    if (previous.ranges[3 * i + 2] !== 1) continue;
    const last = runs[runs.length - 1];
    if (last && last[1] === i - 1) last[1] = i;
    else runs.push([i, i]);
  }
  if (runs.length > MAX_UNKNOWN_RUNS) return null;
  let reading: ReadBody | null = previous;
  for (let k = runs.length - 1; k >= 0 && reading; k--) {
    const [first, last] = runs[k]!;
    reading = readRegion(reading, reading.text, previous.ranges[3 * first]!, previous.ranges[3 * last + 1]!, context);
  }
  if (!reading || text === reading.text) return reading;
  const old = reading.text;
  const prefix = commonPrefix(old, text);
  const suffix = commonSuffix(old, text, Math.min(old.length, text.length) - prefix);
  return readRegion(reading, text, prefix, old.length - suffix, context);
}

/**
 * The reading of `text`, which agrees with `previous.text` before offset `low` and after `high`
 * (offsets of the old text; after `high` the new text is shifted by its growth): the blocks from
 * `low` to `high` and `context` blocks on each side are parsed again. Null when the blocks at the
 * edges do not read and stand as they did.
 */
function readRegion(previous: ReadBody, text: string, low: number, high: number, context: number): ReadBody | null {
  const { blocks, ranges } = previous;
  const old = previous.text;
  const n = blocks.length;
  // The first block that ends at or after the change, the last that starts at or before its end.
  let first = 0;
  while (first < n && ranges[3 * first + 1]! < low) first++;
  let last = n - 1;
  while (last >= 0 && ranges[3 * last]! > high) last--;
  const start = Math.max(0, Math.min(first, last) - context);
  const end = Math.min(n, Math.max(first, last) + 1 + context);
  const from = start === 0 ? 0 : ranges[3 * start]!;
  const oldTo = end === n ? old.length : ranges[3 * (end - 1) + 1]!;
  if (from > low || oldTo < high) return null;
  const grown = text.length - old.length;
  const to = oldTo + grown;
  if (to - from > MAX_REPARSE_CHARS) return null;
  const read = parseBody(text.slice(from, to));
  const fresh: PMNode[] = [];
  read.doc.forEach((block) => fresh.push(block));
  if (read.spans.length !== fresh.length) return null;
  // Parsed blocks that read and stand as the old ones did keep the old objects.
  const same = (k: number, i: number, shift: number) =>
    fresh[k]!.eq(blocks[i]!) && read.spans[k]!.from + from === ranges[3 * i]! + shift && read.spans[k]!.to + from === ranges[3 * i + 1]! + shift;
  let head = 0;
  while (head < fresh.length && start + head < end && same(head, start + head, 0)) head++;
  let tail = 0;
  while (tail < fresh.length - head && end - 1 - tail >= start + head && same(fresh.length - 1 - tail, end - 1 - tail, grown)) tail++;
  const edges = (count: number, atEnd: boolean) => atEnd || count >= Math.min(EDGE_BLOCKS, context, end - start);
  const allSame = head === fresh.length && head === end - start;
  if (!allSame && (!edges(head, start === 0) || !edges(tail, end === n))) return null;
  const middle = fresh.slice(head, fresh.length - tail);
  if (!fitsRichView(schema.nodes.doc.create(null, middle.length ? middle : schema.nodes.paragraph.create()))) return null;
  const out: PMNode[] = blocks.slice(0, start + head);
  for (const block of middle) out.push(block);
  for (let i = end - tail; i < n; i++) out.push(blocks[i]!);
  const next = new Int32Array(out.length * 3);
  next.set(ranges.subarray(0, 3 * (start + head)));
  for (let k = 0; k < middle.length; k++) {
    const span = read.spans[head + k]!;
    const at = 3 * (start + head + k);
    next[at] = span.from + from;
    next[at + 1] = span.to + from;
  }
  // The blocks after keep whether their reading is known.
  for (let i = end - tail, j = start + head + middle.length; i < n; i++, j++) {
    next[3 * j] = ranges[3 * i]! + grown;
    next[3 * j + 1] = ranges[3 * i + 1]! + grown;
    next[3 * j + 2] = ranges[3 * i + 2]!;
  }
  // Blocks kept at the head were confirmed by the parse.
  for (let i = start; i < start + head; i++) next[3 * i + 2] = 0;
  return { text, blocks: out, ranges: next };
}
