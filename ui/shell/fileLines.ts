/**
 * The source line map of the rich document, kept up to date block by block. Blocks still
 * identical to the baseline's take their lines and gaps from the text they were parsed from (that
 * is what a save copies, so those are the lines of the file); other blocks take their own
 * serialisation (cached per block object) and one blank line before them.
 *
 * A long document has tens of thousands of blocks and the map follows every key, so it is held in
 * typed arrays (per block: its baseline index, start line and line count) that a new document
 * updates where it differs from the last one: the blocks of the edit are looked at, the start
 * lines after them shift, and nothing is allocated per block. Lines are read only for the blocks
 * a caller looks at.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { blockText, type MarkdownStyle, type SerialisationBaseline } from '../markdown/index';
import { buildSourceLineMap, splitBlockLines, type BlockKind, type SourceLineEntry, type SourceLineMap } from './lineMap';

/** The map of no document. */
export const EMPTY_LINE_MAP: SourceLineMap = buildSourceLineMap([], 0);

function kindOf(block: PMNode): BlockKind {
  const name = block.type.name;
  return name === 'codeBlock' ? 'codeBlock' : name === 'table' ? 'table' : 'other';
}

/** Per-block numbers of a map, grown as the document does. */
class Columns {
  base = new Int32Array(0);
  start = new Int32Array(0);
  count = new Int32Array(0);

  /** Room for `length` blocks, keeping the first `keep`. */
  reserve(length: number, keep: number): void {
    if (this.base.length >= length) return;
    const size = Math.max(length, Math.ceil(this.base.length * 1.5), 64);
    for (const name of ['base', 'start', 'count'] as const) {
      const grown = new Int32Array(size);
      grown.set(this[name].subarray(0, keep));
      this[name] = grown;
    }
  }

  /** Moves blocks `from`..`to` (excluded) to start at `at`. */
  move(from: number, to: number, at: number): void {
    if (from === at || to <= from) return;
    for (const name of ['base', 'start', 'count'] as const) this[name].copyWithin(at, from, to);
  }
}

/**
 * Builds line maps for one baseline. The map it returns reads its arrays, so it stands for the
 * document it was made for until `map` is called with another.
 */
export class FileLineMapper {
  private baseIndex: Map<PMNode, number> | null = null;
  private readonly ownLines = new WeakMap<PMNode, readonly string[]>();
  private readonly columns = new Columns();
  private blocks: readonly PMNode[] = [];
  private doc: PMNode | null = null;
  private current: SourceLineMap | null = null;

  constructor(
    private readonly baseline: SerialisationBaseline,
    private readonly style: MarkdownStyle,
    private readonly frontMatterLines: number,
  ) {}

  private serialisedLines(block: PMNode): readonly string[] {
    let lines = this.ownLines.get(block);
    if (!lines) {
      lines = splitBlockLines(blockText(block, this.style));
      this.ownLines.set(block, lines);
    }
    return lines;
  }

  /** The lines of baseline block `index` as the file has them. */
  sourceLines(index: number): readonly string[] {
    const span = this.baseline.spans[index]!;
    return splitBlockLines(this.baseline.body.slice(span.from, span.to));
  }

  /** The baseline index of an unchanged block, or -1; `guess` (the index after the previous block's) is tried first. */
  private baseOf(block: PMNode, guess: number): number {
    const { blocks, spans } = this.baseline;
    if (guess >= 0 && guess < blocks.length && blocks[guess] === block) return spans[guess] ? guess : -1;
    if (!this.baseIndex) {
      this.baseIndex = new Map();
      blocks.forEach((b, i) => this.baseIndex!.set(b, i));
    }
    const base = this.baseIndex.get(block);
    return base !== undefined && spans[base] ? base : -1;
  }

  /** How far `prepare` got: the document and the next block to look at. */
  private preparing: { doc: PMNode; next: number } | null = null;

  /**
   * Counts, for up to about `budgetMs`, the lines of the blocks of `doc` that `map` would write
   * anew (the costly part of a map after an edit of many blocks); true once none is left.
   */
  prepare(doc: PMNode, budgetMs: number): boolean {
    if (doc === this.doc && this.current) return true;
    const next = doc.content.content;
    const { head, tail } = commonEnds(this.blocks, next);
    const end = next.length - tail;
    const until = now() + budgetMs;
    let i = Math.max(head, this.preparing?.doc === doc ? this.preparing.next : head);
    for (; i < end; i++) {
      if ((i & 15) === 0 && now() > until) break;
      const block = next[i]!;
      if (this.baseOf(block, -1) < 0) this.serialisedLines(block);
    }
    this.preparing = i < end ? { doc, next: i } : null;
    return i >= end;
  }

  /** The map of `doc` (flat), one entry per top-level block. */
  map(doc: PMNode): SourceLineMap {
    if (doc === this.doc && this.current) return this.current;
    const next = doc.content.content;
    const prev = this.blocks;
    const { head, tail } = commonEnds(prev, next);
    const { columns } = this;
    const oldTail = prev.length - tail;
    const newTail = next.length - tail;
    columns.reserve(next.length, prev.length);
    const oldFirstTailStart = tail > 0 ? columns.start[oldTail]! : 0;
    columns.move(oldTail, prev.length, newTail);
    for (let i = head; i < newTail + (tail > 0 ? 1 : 0); i++) this.place(next, i);
    // Every block after the first one of the unchanged end keeps its distance from it.
    if (tail > 1) {
      const shift = columns.start[newTail]! - oldFirstTailStart;
      if (shift !== 0) for (let i = newTail + 1; i < next.length; i++) columns.start[i]! += shift;
    }
    this.blocks = next;
    this.doc = doc;
    this.current = new MappedLines(this, next, next.length);
    return this.current;
  }

  /** Computes block `i`'s numbers from its own and the previous block's. */
  private place(blocks: readonly PMNode[], i: number): void {
    const { base, start, count } = this.columns;
    const block = blocks[i]!;
    const previousBase = i > 0 ? base[i - 1]! : -2;
    const b = this.baseOf(block, previousBase >= 0 ? previousBase + 1 : i === 0 ? 0 : -1);
    const spans = this.baseline.spans;
    const next = i > 0 ? start[i - 1]! + count[i - 1]! + 1 : 1 + this.frontMatterLines;
    base[i] = b;
    if (b >= 0) {
      const span = spans[b]!;
      // Consecutive unchanged blocks keep the distance the file has between them.
      start[i] = i === 0 ? (b === 0 ? this.frontMatterLines + span.startLine : next) : previousBase === b - 1 ? start[i - 1]! + (span.startLine - spans[b - 1]!.startLine) : next;
      count[i] = span.endLine - span.startLine + 1;
    } else {
      start[i] = next;
      count[i] = this.serialisedLines(block).length;
    }
  }

  /** Entry `i` of the current map. */
  entryAt(blocks: readonly PMNode[], i: number): SourceLineEntry {
    const { base, start, count } = this.columns;
    const block = blocks[i]!;
    const b = base[i]!;
    return new LazyEntry(start[i]!, kindOf(block), count[i]!, () => (b >= 0 ? this.sourceLines(b) : this.serialisedLines(block)));
  }

  startAt(i: number): number {
    return this.columns.start[i]!;
  }
}

/** An entry whose lines are read on first use. */
class LazyEntry implements SourceLineEntry {
  private cached: readonly string[] | null = null;

  constructor(
    readonly startLine: number,
    readonly kind: BlockKind,
    readonly lineCount: number,
    private readonly read: () => readonly string[],
  ) {}

  get lines(): readonly string[] {
    this.cached ??= this.read();
    return this.cached;
  }
}

/** The map of one document, read from its mapper's arrays. */
class MappedLines implements SourceLineMap {
  constructor(
    private readonly mapper: FileLineMapper,
    private readonly blocks: readonly PMNode[],
    readonly length: number,
  ) {}

  entry(index: number): SourceLineEntry | undefined {
    return index >= 0 && index < this.length ? this.mapper.entryAt(this.blocks, index) : undefined;
  }

  startLine(index: number): number {
    return this.mapper.startAt(index);
  }
}

/** The file's line count from a map (dirty documents): the last block's end, or 1 + front matter when empty. */
export function mappedLineCount(map: SourceLineMap, frontMatterLines: number): number {
  const last = map.entry(map.length - 1);
  if (!last) return 1 + frontMatterLines;
  return Math.max(1, last.startLine + last.lineCount - 1);
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/** How many blocks two block lists share (the same objects) at their start and, after that, at their end. */
function commonEnds(prev: readonly PMNode[], next: readonly PMNode[]): { head: number; tail: number } {
  const limit = Math.min(prev.length, next.length);
  let head = 0;
  while (head < limit && prev[head] === next[head]) head++;
  let tail = 0;
  while (tail < limit - head && prev[prev.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  return { head, tail };
}
