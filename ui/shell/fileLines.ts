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
    const entries: LazyEntry[] = [];
    const spans = this.baseline.spans;
    let previousBase = -2;
    let next = 1 + this.frontMatterLines;
    doc.forEach((block) => {
      const base = this.baseIndex.get(block);
      let entry: LazyEntry;
      if (base !== undefined && spans[base]) {
        const span = spans[base]!;
        const last = entries[entries.length - 1];
        // Consecutive unchanged blocks keep the distance the file has between them.
        const start =
          !last ? (base === 0 ? this.frontMatterLines + span.startLine : next)
          : previousBase === base - 1 ? last.startLine + (span.startLine - spans[base - 1]!.startLine)
          : next;
        entry = new LazyEntry(start, kindOf(block), span.endLine - span.startLine + 1, this, base, null);
        previousBase = base;
      } else {
        const lines = this.serialisedLines(block);
        entry = new LazyEntry(next, kindOf(block), lines.length, this, -1, lines);
        previousBase = -2;
      }
      entries.push(entry);
      next = entry.startLine + entry.lineCount + 1;
    });
    return entries;
  }
}

/** The file's line count from a map (dirty documents): the last block's end, or 1 + front matter when empty. */
export function mappedLineCount(map: SourceLineMap, frontMatterLines: number): number {
  const last = map[map.length - 1] as LazyEntry | undefined;
  if (!last) return 1 + frontMatterLines;
  return Math.max(1, last.startLine + last.lineCount - 1);
}
