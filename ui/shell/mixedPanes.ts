/**
 * Mixed mode's coupling of the two panes: the focused pane's selection mirrored in the other one
 * (blocks decorated in the rich pane, lines highlighted in the source pane) and the scroll
 * synchronisation. Reads the shell's mode state and writes back only the mirror's own fields.
 */

import type { RichEditorHandle } from '../editor/RichEditor';
import { blocksForSourceLines, sourceLinesForBlocks, type SourceLineMap, type Span } from './lineMap';
import type { ModeState } from './modes';
import { installScrollSync } from './scrollSync';
import type { SourceEditorHandle } from './SourceEditor';

/** What the panes' coupling reads from the shell, and how it writes the mirror back. */
export interface MixedPaneParts {
  modes(): ModeState;
  /** Replaces the mode state; `render` when the view must show the change. */
  setModes(next: ModeState, render: boolean): void;
  rich(): RichEditorHandle | null;
  source(): SourceEditorHandle | null;
  richPane(): HTMLElement | null;
  lineMap(): SourceLineMap;
  frontMatterLines(): number;
}

function sameSpan(a: Span | null, b: Span | null): boolean {
  return a === b || (!!a && !!b && a.first === b.first && a.last === b.last);
}

export class MixedPanes {
  private mirrorFrame = 0;
  private stopScrollSync: (() => void) | null = null;

  constructor(private readonly parts: MixedPaneParts) {}

  /** Mirrors the focused pane's selection on the next frame. */
  scheduleMirror(): void {
    if (this.mirrorFrame) return;
    this.mirrorFrame = requestAnimationFrame(() => {
      this.mirrorFrame = 0;
      this.updateMirror();
    });
  }

  private updateMirror(): void {
    const { parts } = this;
    const modes = parts.modes();
    if (modes.mode !== 'mixed') return;
    const rich = parts.rich();
    if (modes.focusedPane === 'source') {
      const lines = parts.source()?.selectionLines() ?? null;
      const blocks = lines ? blocksForSourceLines(parts.lineMap(), lines, parts.frontMatterLines()) : null;
      rich?.setMirrorBlocks(blocks);
      parts.setModes({ ...modes, sourceSelectionLines: lines, richSelectionBlocks: null }, modes.richSelectionBlocks !== null);
    } else {
      rich?.setMirrorBlocks(null);
      const blocks = rich?.selectionBlocks() ?? null;
      if (!sameSpan(modes.richSelectionBlocks, blocks)) parts.setModes({ ...modes, richSelectionBlocks: blocks }, true);
    }
  }

  /** The source lines to highlight for the rich selection (mixed mode). */
  sourceHighlight(): Span | null {
    const modes = this.parts.modes();
    const blocks = modes.richSelectionBlocks;
    if (modes.mode !== 'mixed' || !blocks) return null;
    return sourceLinesForBlocks(this.parts.lineMap(), blocks, this.parts.frontMatterLines());
  }

  /** Installs the scroll synchronisation for the panes now in place (mixed mode only). */
  refreshScrollSync(): void {
    this.stop();
    const { parts } = this;
    const source = parts.source();
    const sourceScroller = source?.scrollElement();
    const richPane = parts.richPane();
    if (parts.modes().mode !== 'mixed' || !sourceScroller || !richPane || !parts.rich()) return;
    this.stopScrollSync = installScrollSync({
      source: sourceScroller,
      rich: richPane,
      sourceTopLine: () => parts.source()?.topLine() ?? 1,
      sourceScrollTopFor: (line) => parts.source()?.scrollTopForLine(line) ?? 0,
      map: () => parts.lineMap(),
      frontMatterLines: () => parts.frontMatterLines(),
      firstVisibleBlock: () => parts.rich()?.visibleBlocks()?.first ?? null,
      blockBox: (index) => parts.rich()?.blockBox(index) ?? null,
    });
  }

  stop(): void {
    this.stopScrollSync?.();
    this.stopScrollSync = null;
  }
}
