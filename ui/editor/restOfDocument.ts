/**
 * Taking in the rest of a long document. A long document opens with its first blocks only (as
 * the whole parse has them), so that the first screen shows while the rest is parsed; the editor
 * stays read-only meanwhile, so those blocks are still the ones read when the rest arrives. Then
 * one transaction puts the whole document in place: the first blocks keep their node objects,
 * the document is grouped into sections when it is long, and the selection keeps its flat
 * positions. The pane keeps showing what it showed.
 */

import { Fragment, type Node as PMNode } from 'prosemirror-model';
import type { Transaction } from 'prosemirror-state';
import type { Mappable, MapResult } from 'prosemirror-transform';
import type { EditorView } from 'prosemirror-view';

import { blockAtY, blockElement, blockWindowKey, scrollingAncestor } from './blockWindow';
import { toViewDocument, toViewPos } from './sections';

/**
 * The blocks of `whole` with those of `head` in their place, or null when `head`'s blocks are not
 * the first blocks of `whole` (equal ones count: a parse may build an equal block afresh).
 */
export function completedBlocks(head: PMNode, whole: PMNode): PMNode[] | null {
  if (head.childCount > whole.childCount) return null;
  const blocks: PMNode[] = [];
  for (let i = 0; i < head.childCount; i++) {
    const mine = head.child(i);
    const theirs = whole.child(i);
    if (mine !== theirs && !mine.eq(theirs)) return null;
    blocks.push(mine);
  }
  for (let i = head.childCount; i < whole.childCount; i++) blocks.push(whole.child(i));
  return blocks;
}

/** Flat positions of the head, carried into the editor positions of the whole document. */
function flatToView(doc: PMNode): Mappable {
  const map = (pos: number) => toViewPos(doc, pos);
  return {
    map,
    mapResult: (pos: number) => ({ pos: map(pos), deleted: false, deletedBefore: false, deletedAfter: false, deletedAcross: false }) as unknown as MapResult,
  };
}

/**
 * The transaction that replaces the editor's document, `head` (flat, the first blocks), by the
 * whole document, or null when `whole` does not begin with `head`'s blocks. Not an undo step.
 */
export function restTransaction(view: EditorView, head: PMNode, whole: PMNode): Transaction | null {
  const blocks = completedBlocks(head, whole);
  if (!blocks) return null;
  const { state } = view;
  const next = toViewDocument(whole.type.create(whole.attrs, Fragment.fromArray(blocks)));
  const tr = state.tr.replaceWith(0, state.doc.content.size, next.content);
  tr.setSelection(state.selection.map(tr.doc, flatToView(tr.doc)));
  const scroller = scrollingAncestor(view.dom);
  // A window over the long document starts where the pane is, not where the caret is.
  if (scroller) tr.setMeta(blockWindowKey, { around: blockAtY(view, scroller.getBoundingClientRect().top) });
  return tr.setMeta('addToHistory', false);
}

/**
 * Runs `change` and scrolls the pane so that the block at its top stays where it was on screen
 * (the blocks above it may be drawn as boxes of another height after the change).
 */
export function keepingPaneTop(view: EditorView, change: () => void): void {
  const scroller = scrollingAncestor(view.dom);
  const top = scroller?.getBoundingClientRect().top ?? 0;
  const index = scroller ? blockAtY(view, top) : -1;
  const before = index >= 0 ? blockElement(view, index)?.getBoundingClientRect().top : undefined;
  change();
  if (!scroller || before === undefined) return;
  const after = blockElement(view, index)?.getBoundingClientRect().top;
  if (after !== undefined && Math.abs(after - before) > 0.5) scroller.scrollTop += after - before;
}
