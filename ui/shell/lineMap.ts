/**
 * The mapping between source lines and the top-level blocks of the rich document: caret
 * positions both ways, the mixed-mode selection mirror and the scroll-sync arithmetic. Everything
 * here is pure; the shell builds the map from the engine's per-block serialisation and measures
 * the DOM itself.
 */

import {
  codePointLength,
  markerPrefix,
  matchLineByText,
  type CaretAnchor,
  type Span,
} from '../editor/positions';

export { codePointLength, markerPrefix, matchLineByText, normalizeForMatch, type CaretAnchor, type Span } from '../editor/positions';

/** How a block's lines relate to its rich content. */
export type BlockKind = 'codeBlock' | 'table' | 'other';

/** One top-level block of the rich document as it appears in the source. */
export interface SourceLineEntry {
  /** 1-based line in the file (front matter included). */
  readonly startLine: number;
  /** The block's own Markdown lines. */
  readonly lines: readonly string[];
  /** The number of those lines (known without reading them). */
  readonly lineCount: number;
  readonly kind: BlockKind;
}

/**
 * One entry per top-level block, in document order. A long document has tens of thousands of
 * blocks, so a map is read entry by entry and need not hold an object per block.
 */
export interface SourceLineMap {
  /** The number of blocks. */
  readonly length: number;
  /** Block `index`'s entry, or undefined outside the map. */
  entry(index: number): SourceLineEntry | undefined;
  /** Block `index`'s start line (`index` in the map). */
  startLine(index: number): number;
}

/** A map over entries held in an array. */
class EntryList implements SourceLineMap {
  constructor(private readonly entries: readonly SourceLineEntry[]) {}

  get length(): number {
    return this.entries.length;
  }

  entry(index: number): SourceLineEntry | undefined {
    return this.entries[index];
  }

  startLine(index: number): number {
    return this.entries[index]!.startLine;
  }
}

/** Every entry of `map`, in order (for checks; a long document's map is better read entry by entry). */
export function mapEntries(map: SourceLineMap): SourceLineEntry[] {
  return Array.from({ length: map.length }, (_, i) => map.entry(i)!);
}

/** A position in the source: 1-based line and 1-based column in code points ("\r" not counted). */
export interface SourcePosition {
  line: number;
  column: number;
}

/** The source editor's caret report: its position and the editor's line count. */
export interface SourceCaret extends SourcePosition {
  lines: number;
}

/** Where the rich editor should put its caret for a source position. */
export interface RichTarget {
  blockIndex: number;
  /** Line inside the block's rich content (code line, table row or text line). */
  lineInBlock: number;
  /** Column in code points within the line text. */
  colInBlock: number;
  /** The source line without its marker prefix, for the rich editor's text match. */
  lineText: string;
}

// ---------------------------------------------------------------------------------------------
// Text helpers

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(high, value));
}

const FENCE_OPENING = /^( {0,3})(?:`{3,}|~{3,})/;
const CODE_INDENT = /^(?: {4}|\t)/;

/**
 * The prefix to skip on line `index` of a code block. Code keeps its own indentation, so only the
 * block's own markup counts: the fence's indentation for a fenced block, four spaces (or a tab) for
 * an indented one. The general marker rule would eat the code's indentation and leading "# ".
 */
function codeLinePrefixLength(lines: readonly string[], index: number): number {
  const line = lines[index] ?? '';
  const fence = FENCE_OPENING.exec(lines[0] ?? '');
  if (fence) {
    if (index === 0 || (index === lines.length - 1 && FENCE_OPENING.test(line))) return markerPrefix(line).length;
    const indent = fence[1]!.length;
    let n = 0;
    while (n < indent && line[n] === ' ') n += 1;
    return n;
  }
  return CODE_INDENT.exec(line)?.[0].length ?? 0;
}

/** Lines before the code proper: the opening fence of a fenced block; an indented block has none. */
function codeLineOffset(entry: SourceLineEntry): number {
  return FENCE_OPENING.test(entry.lines[0] ?? '') ? 1 : 0;
}

function prefixLength(entry: SourceLineEntry, index: number): number {
  if (entry.kind === 'codeBlock') return codeLinePrefixLength(entry.lines, index);
  return markerPrefix(entry.lines[index] ?? '').length;
}

// ---------------------------------------------------------------------------------------------
// Building the map

/**
 * A block's lines: trailing line breaks removed, split at every line break the engine reads
 * ("\r\n", a lone "\r" or "\n").
 */
export function splitBlockLines(markdown: string): string[] {
  return markdown.replace(/(?:\r\n?|\n)+$/, '').split(/\r\n?|\n/);
}

/**
 * A per-block cache of `splitBlockLines(serialize(block))`, keyed by block object, so that only
 * blocks that changed are serialised again.
 */
export function blockLinesCache<B extends object>(serialize: (block: B) => string): (block: B) => readonly string[] {
  const cache = new WeakMap<B, readonly string[]>();
  return (block) => {
    let lines = cache.get(block);
    if (!lines) {
      lines = splitBlockLines(serialize(block));
      cache.set(block, lines);
    }
    return lines;
  };
}

/** The number of lines of a front matter's raw text, one final line break not counted (0 without). */
export function frontMatterLineCount(raw: string | null | undefined): number {
  if (!raw) return 0;
  const trimmed = raw.replace(/(?:\r\n?|\n)$/, '');
  return countLines(trimmed);
}

/** The number of lines of `text`, broken as the engine breaks them ("\r\n", a lone "\r" or "\n"). */
export function countLines(text: string): number {
  let count = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) count += 1;
  if (text.indexOf('\r') < 0) return count;
  // A lone "\r" is one more line; the "\r" of "\r\n" is not.
  for (let at = text.indexOf('\r'); at >= 0; at = text.indexOf('\r', at + 1)) if (text.charCodeAt(at + 1) !== 10) count += 1;
  return count;
}

/** A block's serialised lines and kind, in document order, as the shell hands them in. */
export interface BlockLines {
  readonly lines: readonly string[];
  readonly kind: BlockKind;
}

/** The map for `blocks`: the first starts after the front matter, each next one after a blank line. */
export function buildSourceLineMap(blocks: readonly BlockLines[], frontMatterLines: number): SourceLineMap {
  const entries: SourceLineEntry[] = [];
  let next = 1 + frontMatterLines;
  for (const block of blocks) {
    entries.push({ startLine: next, lines: block.lines, lineCount: block.lines.length, kind: block.kind });
    next += block.lines.length + 1;
  }
  return new EntryList(entries);
}

/**
 * The total line count of the file: from the map while the document is dirty (1 + front matter
 * when empty); from the unchanged body while it is clean. At least 1.
 */
export function totalLineCount(
  map: SourceLineMap,
  doc: { dirty: boolean; body: string; frontMatterLines: number },
): number {
  if (!doc.dirty) return Math.max(1, countLines(doc.body) + doc.frontMatterLines);
  const last = map.entry(map.length - 1);
  if (!last) return 1 + doc.frontMatterLines;
  return Math.max(1, last.startLine + last.lineCount - 1);
}

/** The index of the last block that starts at or before file line `line`, or -1 when none does. */
export function blockIndexAtLine(map: SourceLineMap, line: number): number {
  let low = 0;
  let high = map.length - 1;
  let found = -1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (map.startLine(mid) <= line) {
      found = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Caret mapping

/** The file position of a rich caret, or null when its block is not in the map. */
export function caretToSourcePosition(map: SourceLineMap, anchor: CaretAnchor): SourcePosition | null {
  const entry = map.entry(anchor.blockIndex);
  if (!entry) return null;
  const lastLine = Math.max(0, entry.lines.length - 1);
  let index: number;
  if (entry.kind === 'codeBlock') {
    index = Math.min(anchor.lineInBlock + codeLineOffset(entry), lastLine);
  } else if (entry.kind === 'table') {
    index = anchor.lineInBlock >= 1 ? Math.min(anchor.lineInBlock + 1, lastLine) : 0;
  } else {
    const guess = clamp(anchor.lineInBlock, 0, lastLine);
    index = matchLineByText(entry.lines, guess, anchor.lineText) ?? guess;
  }
  const line = entry.lines[index] ?? '';
  const prefix = prefixLength(entry, index);
  const room = Math.max(0, codePointLength(line) - prefix);
  return { line: entry.startLine + index, column: prefix + clamp(anchor.colInBlock, 0, room) + 1 };
}

/** The rich caret target for a file position, or null when the map is empty. */
export function sourceToRichTarget(map: SourceLineMap, position: SourcePosition): RichTarget | null {
  if (map.length === 0) return null;
  const line = Math.max(1, position.line);
  const blockIndex = Math.max(0, blockIndexAtLine(map, line));
  const entry = map.entry(blockIndex)!;
  const index = clamp(line - entry.startLine, 0, Math.max(0, entry.lines.length - 1));
  const text = entry.lines[index] ?? '';
  const lineText = text.slice(prefixLength(entry, index));
  const colInBlock = clamp(position.column - 1 - (text.length - lineText.length), 0, codePointLength(lineText));
  let lineInBlock = index;
  if (entry.kind === 'codeBlock') lineInBlock = Math.max(0, index - codeLineOffset(entry));
  else if (entry.kind === 'table' && index >= 1) lineInBlock = index - 1;
  return { blockIndex, lineInBlock, colInBlock, lineText };
}

// ---------------------------------------------------------------------------------------------
// Selection mirroring

/**
 * The blocks holding source-editor lines `first` to `last` (editor lines: the front matter is
 * added here), or null when the map is empty.
 */
export function blocksForSourceLines(map: SourceLineMap, lines: Span, frontMatterLines: number): Span | null {
  if (map.length === 0) return null;
  const a = Math.max(0, blockIndexAtLine(map, lines.first + frontMatterLines));
  const b = Math.max(0, blockIndexAtLine(map, lines.last + frontMatterLines));
  return { first: Math.min(a, b), last: Math.max(a, b) };
}

/**
 * The source-editor lines covered by blocks `first` to `last`: from the smaller start line to the
 * larger block end, front matter taken off, at least 1. Null when a block is not in the map.
 */
export function sourceLinesForBlocks(map: SourceLineMap, blocks: Span, frontMatterLines: number): Span | null {
  const a = map.entry(blocks.first);
  const b = map.entry(blocks.last);
  if (!a || !b) return null;
  const end = (e: SourceLineEntry) => e.startLine + Math.max(1, e.lineCount) - 1;
  return {
    first: Math.max(1, Math.min(a.startLine, b.startLine) - frontMatterLines),
    last: Math.max(1, Math.max(end(a), end(b)) - frontMatterLines),
  };
}

// ---------------------------------------------------------------------------------------------
// Scroll synchronisation (mixed mode)

/** Line height used when the source pane's computed value cannot be read. */
export const FALLBACK_LINE_HEIGHT = 22;

/** The source pane's line height and top padding in pixels. */
export interface LineMetrics {
  lineHeight: number;
  paddingTop: number;
}

/** Metrics from computed CSS values ("22.1px"); unreadable values fall back to 22 and 0. */
export function lineMetricsFrom(lineHeight: string, paddingTop: string): LineMetrics {
  const height = Number.parseFloat(lineHeight);
  const padding = Number.parseFloat(paddingTop);
  return {
    lineHeight: Number.isFinite(height) && height > 0 ? height : FALLBACK_LINE_HEIGHT,
    paddingTop: Number.isFinite(padding) ? padding : 0,
  };
}

/** The fractional source-editor line at the pane's top, from its scroll offset (at least 1). */
export function lineAtScrollTop(scrollTop: number, metrics: LineMetrics): number {
  return Math.max(1, (scrollTop - metrics.paddingTop) / metrics.lineHeight + 1);
}

/** The scroll offset that puts fractional source-editor line `line` at the pane's top. */
export function scrollTopForLine(line: number, metrics: LineMetrics): number {
  return Math.max(0, metrics.paddingTop + (Math.max(1, line) - 1) * metrics.lineHeight);
}

/** A block's box relative to the rich pane's scrolled content. */
export interface BlockBox {
  top: number;
  height: number;
}

/** What one pane's scroll state looks like to the sync. */
export interface PaneScroll {
  scrollTop: number;
  /** scrollHeight − clientHeight; 0 or less when it cannot scroll. */
  range: number;
}

function fraction01(value: number): number {
  return Number.isFinite(value) ? clamp(value, 0, 1) : 0;
}

function proportional(from: PaneScroll, toRange: number): number {
  return from.range > 0 ? (from.scrollTop / from.range) * toRange : 0;
}

/** The target clamped to the pane, or null when it moves 0.5 pixels or less. */
function worthApplying(target: number, pane: PaneScroll): number | null {
  const clamped = clamp(target, 0, Math.max(0, pane.range));
  return Math.abs(clamped - pane.scrollTop) > 0.5 ? clamped : null;
}

/**
 * The rich pane's scroll target for the source pane's position, or null when it would move 0.5
 * pixels or less. `sourceTopLine` is the fractional editor line at the source pane's top (see
 * `lineAtScrollTop`, or the editor's own measure); the block at that file line is found and the
 * rich pane aligned to the same fraction of its element; without a block, proportionally.
 */
export function richScrollTarget(input: {
  map: SourceLineMap;
  frontMatterLines: number;
  source: PaneScroll;
  sourceTopLine: number;
  rich: PaneScroll;
  blockBox: (index: number) => BlockBox | null;
}): number | null {
  const line = input.sourceTopLine + input.frontMatterLines;
  const index = blockIndexAtLine(input.map, line);
  const box = index >= 0 ? input.blockBox(index) : null;
  let target: number;
  if (box) {
    const entry = input.map.entry(index)!;
    const fraction = fraction01((line - entry.startLine) / Math.max(1, entry.lineCount));
    target = box.top + fraction * box.height;
  } else {
    target = proportional(input.source, input.rich.range);
  }
  return worthApplying(target, input.rich);
}

/**
 * The source pane's scroll target for the rich pane's position, or null when it would move 0.5
 * pixels or less. The first visible block and the fraction of it scrolled past give a file line;
 * `scrollTopFor` turns an editor line into an offset (see `scrollTopForLine`). Without a visible
 * block, proportionally.
 */
export function sourceScrollTarget(input: {
  map: SourceLineMap;
  frontMatterLines: number;
  rich: PaneScroll;
  firstVisibleBlock: number | null;
  blockBox: (index: number) => BlockBox | null;
  source: PaneScroll;
  scrollTopFor: (editorLine: number) => number;
}): number | null {
  const entry = input.firstVisibleBlock === null ? undefined : input.map.entry(input.firstVisibleBlock);
  const box = entry ? input.blockBox(input.firstVisibleBlock!) : null;
  let target: number;
  if (entry && box) {
    const fraction = box.height > 0 ? fraction01((input.rich.scrollTop - box.top) / box.height) : 0;
    const line = entry.startLine + fraction * Math.max(1, entry.lineCount);
    target = input.scrollTopFor(Math.max(1, line - input.frontMatterLines));
  } else {
    target = proportional(input.rich, input.source.range);
  }
  return worthApplying(target, input.source);
}

/** How long a programmatic scroll may echo back as a scroll event. */
export const SCROLL_ECHO_MS = 250;

/**
 * Remembers the last offset the sync applied to one pane, so that the scroll event it causes is
 * not synced back. Times are passed in (performance.now()) to keep it testable.
 */
export class ScrollEchoGuard {
  private applied: { value: number; time: number } | null = null;

  /** Records that `value` was applied at `time`. */
  remember(value: number, time: number): void {
    this.applied = { value, time };
  }

  /**
   * True when a scroll event at offset `scrollTop` and `time` is the echo of the last applied
   * value (within 1 pixel, under 250 ms). Every event clears the memory.
   */
  isEcho(scrollTop: number, time: number): boolean {
    const applied = this.applied;
    this.applied = null;
    return applied !== null && Math.abs(applied.value - scrollTop) <= 1 && time - applied.time < SCROLL_ECHO_MS;
  }
}
