/**
 * The status bar's caret and line cells: where the caret is in the file, and how many lines the
 * file has, from the source editor or (through the line map) from the rich editor. Computed when
 * the browser is idle after the frame that shows an edit: on a long document this takes the whole
 * line map, and typed text should not wait for the status bar. The map is prepared in slices of
 * idle time when an edit rewrote many blocks.
 */

import type { RichEditorHandle } from '../editor/RichEditor';
import type { ActiveDocument } from './documents';
import { mappedLineCount } from './fileLines';
import { caretToSourcePosition, countLines, type SourceLineMap } from './lineMap';
import type { ModeState } from './modes';
import { LiveValue, type CaretInfo } from './shellState';

/** Frames to wait for a rich editor that is still being mounted. */
const RETRIES = 20;
/** The longest the cells wait for an idle moment. */
const IDLE_MS = 150;

/** What the cells read from the shell. */
export interface CaretSources {
  active(): ActiveDocument | null;
  modes(): ModeState;
  hasRichDocument(): boolean;
  rich(): RichEditorHandle | null;
  frontMatterLines(): number;
  lineMap(): SourceLineMap;
  /**
   * Does up to `budgetMs` of the work the next line map needs (blocks written anew to count the
   * lines of); true once `lineMap` is cheap.
   */
  prepareLineMap(budgetMs: number): boolean;
}

/** The work on the line map done in one idle moment; the cells follow once it is done. */
const LINE_MAP_SLICE_MS = 12;

const NO_CARET: CaretInfo = { position: null, lines: 1 };

function whenIdle(run: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: IDLE_MS });
  else setTimeout(run, 0);
}

function sameCaret(a: CaretInfo, b: CaretInfo): boolean {
  return a.lines === b.lines && (a.position === b.position || (!!a.position && !!b.position && a.position.line === b.position.line && a.position.column === b.position.column));
}

export class CaretCell {
  readonly value = new LiveValue<CaretInfo>(NO_CARET);
  private pending = false;
  private retries = 0;

  constructor(private readonly sources: CaretSources) {}

  /** Empties the cells (another document is loading). */
  reset(): void {
    this.retries = 0;
    this.value.set(NO_CARET);
  }

  schedule(): void {
    if (this.pending || typeof requestAnimationFrame !== 'function') return;
    this.pending = true;
    requestAnimationFrame(() =>
      whenIdle(() => {
        this.pending = false;
        this.update();
      }),
    );
  }

  private show(next: CaretInfo): void {
    if (!sameCaret(this.value.get(), next)) this.value.set(next);
  }

  private update(): void {
    const { sources } = this;
    const active = sources.active();
    if (!active) {
      this.value.set(NO_CARET);
      return;
    }
    const modes = sources.modes();
    if (modes.mode === 'source' || (modes.mode === 'mixed' && modes.focusedPane === 'source') || !sources.hasRichDocument()) {
      const caret = modes.sourceCaret;
      this.show(
        caret
          ? { position: { line: caret.line, column: caret.column }, lines: Math.max(1, caret.lines) }
          : { position: null, lines: Math.max(1, countLines(modes.sourceText ?? '')) },
      );
      return;
    }
    const rich = sources.rich();
    if (!rich?.getDocument()) {
      if (this.retries++ < RETRIES) this.schedule();
      return;
    }
    this.retries = 0;
    // After an edit of thousands of blocks (a replace of everything) the map takes many slices.
    if (!sources.prepareLineMap(LINE_MAP_SLICE_MS)) {
      this.schedule();
      return;
    }
    const fm = sources.frontMatterLines();
    const map = sources.lineMap();
    const lines = active.dirty ? mappedLineCount(map, fm) : Math.max(1, countLines(active.draft.body) + fm);
    const anchor = rich.caretPlaced() ? rich.getCaretAnchor() : null;
    this.show({ position: anchor ? caretToSourcePosition(map, anchor) : null, lines });
  }
}
