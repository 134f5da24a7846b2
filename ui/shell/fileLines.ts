/**
 * The source line map of the rich document, built cheaply enough to run after every change.
 * Blocks still identical to the baseline's take their lines and gaps from the text they were
 * parsed from (that is what a save copies, so those are the lines of the file); other blocks take
 * their own serialisation (cached per block object) and one blank line before them. Lines are read
 * only for the blocks a caller looks at.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { blockText, type MarkdownStyle, type SerialisationBaseline } from '../markdown/index';
import { splitBlockLines, type BlockKind, type SourceLineEntry, type SourceLineMap } from './lineMap';

function kindOf(block: PMNode): BlockKind {
  const name = block.type.name;
  return name === 'codeBlock' ? 'codeBlock' : name === 'table' ? 'table' : 'other';
}

/**
 * An entry whose lines are read on first use: from the file for a block of the baseline
 * (`base`), else the block's own serialisation. One object per block and no closure: a map is
 * built after every edit, and on a long document what it allocates is what the collector pays.
 */
class LazyEntry implements SourceLineEntry {
  private cached: readonly string[] | null;

  constructor(
    readonly startLine: number,
    readonly kind: BlockKind,
    readonly lineCount: number,
    private readonly mapper: FileLineMapper,
    private readonly base: number,
    own: readonly string[] | null,
  ) {
    this.cached = own;
  }

  get lines(): readonly string[] {
    this.cached ??= this.mapper.sourceLines(this.base);
    return this.cached;
  }
}

/** Builds line maps for one baseline; keeps the block lookup between calls. */
export class FileLineMapper {
  private readonly baseIndex = new Map<PMNode, number>();
  private readonly ownLines = new WeakMap<PMNode, readonly string[]>();
  private last: { doc: PMNode; entries: LazyEntry[] } | null = null;

  constructor(
    private readonly baseline: SerialisationBaseline,
    private readonly style: MarkdownStyle,
    private readonly frontMatterLines: number,
  ) {
    baseline.blocks.forEach((block, index) => this.baseIndex.set(block, index));
  }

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

  /** The map of `doc`, one entry per top-level block. */
  map(doc: PMNode): SourceLineMap {
    // The entries before the first block that differs from the last map's document stay valid.
    const last = this.last;
    let kept = 0;
    if (last) {
      const limit = Math.min(doc.childCount, last.doc.childCount);
      while (kept < limit && doc.child(kept) === last.doc.child(kept)) kept++;
    }
    const entries: LazyEntry[] = kept ? last!.entries.slice(0, kept) : [];
    const spans = this.baseline.spans;
    const previous = entries[kept - 1];
    let previousBase = previous ? this.baseOf(doc.child(kept - 1)) : -2;
    let next = previous ? previous.startLine + previous.lineCount + 1 : 1 + this.frontMatterLines;
    for (let i = kept; i < doc.childCount; i++) {
      const block = doc.child(i);
      const base = this.baseOf(block);
      let entry: LazyEntry;
      if (base >= 0) {
        const span = spans[base]!;
        const before = entries[entries.length - 1];
        // Consecutive unchanged blocks keep the distance the file has between them.
        const start =
          !before ? (base === 0 ? this.frontMatterLines + span.startLine : next)
          : previousBase === base - 1 ? before.startLine + (span.startLine - spans[base - 1]!.startLine)
          : next;
        entry = new LazyEntry(start, kindOf(block), span.endLine - span.startLine + 1, this, base, null);
      } else {
        const lines = this.serialisedLines(block);
        entry = new LazyEntry(next, kindOf(block), lines.length, this, -1, lines);
      }
      previousBase = base >= 0 ? base : -2;
      entries.push(entry);
      next = entry.startLine + entry.lineCount + 1;
    }
    this.last = { doc, entries };
    return entries;
  }

  /** The baseline index of an unchanged block, or -1. */
  private baseOf(block: PMNode): number {
    const base = this.baseIndex.get(block);
    return base !== undefined && this.baseline.spans[base] ? base : -1;
  }
}

/** The file's line count from a map (dirty documents): the last block's end, or 1 + front matter when empty. */
export function mappedLineCount(map: SourceLineMap, frontMatterLines: number): number {
  const last = map[map.length - 1] as LazyEntry | undefined;
  if (!last) return 1 + frontMatterLines;
  return Math.max(1, last.startLine + last.lineCount - 1);
}
