/**
 * The outline panel's state: the headings of the active document's rich view, the one holding
 * the caret, and the headings the user collapsed (forgotten when another document is loaded).
 * Read again shortly after the document, the caret or the document shown changes.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { LiveValue } from '../shellState';
import { activeHeading, outlineItems, type OutlineItem } from './outlineRules';

/** The outline follows the editor this long after its last change or caret move. */
const OUTLINE_DELAY_MS = 120;

export interface OutlineView {
  hasDocument: boolean;
  items: readonly OutlineItem[];
  /** Block index of the heading that holds the caret, or null. */
  active: number | null;
  collapsed: ReadonlySet<number>;
}

export interface OutlineParts {
  hasDocument(): boolean;
  /** The rich document, or null. */
  document(): PMNode | null;
  /** The top-level block that holds the caret (0 when the caret is outside the editor). */
  caretBlock(): number;
  /** Puts the caret at the start of block `index`, focused and scrolled into view. */
  reveal(index: number): void;
}

export class Outline {
  readonly value = new LiveValue<OutlineView>({ hasDocument: false, items: [], active: null, collapsed: new Set() });
  private doc: PMNode | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly parts: OutlineParts) {}

  get(): OutlineView {
    return this.value.get();
  }

  /**
   * Reads the outline again once the editor is quiet for a moment: a click or a key in a long
   * document is answered first, the outline follows right after.
   */
  schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.refresh();
    }, OUTLINE_DELAY_MS);
  }

  refresh(): void {
    const view = this.get();
    const doc = this.parts.document();
    const items = doc === this.doc ? view.items : doc ? outlineItems(doc) : [];
    this.doc = doc;
    const hasDocument = this.parts.hasDocument();
    const active = activeHeading(items, this.parts.caretBlock());
    if (items !== view.items || active !== view.active || hasDocument !== view.hasDocument) {
      this.value.set({ ...view, items, active, hasDocument });
    }
  }

  /** Another document was loaded: nothing stays collapsed. */
  documentLoaded(): void {
    if (this.get().collapsed.size > 0) this.value.set({ ...this.get(), collapsed: new Set() });
    this.schedule();
  }

  toggle(index: number): void {
    const collapsed = new Set(this.get().collapsed);
    if (!collapsed.delete(index)) collapsed.add(index);
    this.value.set({ ...this.get(), collapsed });
  }

  choose(index: number): void {
    this.parts.reveal(index);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
