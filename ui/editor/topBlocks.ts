/**
 * The top-level blocks of the rich editor's document: how many there are, each block, where it
 * starts, which one holds a position, and its element in the view. Editor code that means "a
 * top-level block" goes through these and never through the document's own children, so that
 * the editor may group a long document's blocks in invisible wrappers without that code knowing.
 * Today the editor's document holds its blocks directly.
 */

import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView } from 'prosemirror-view';

/** Start positions of a document's children; starts[childCount] is its content size. Built once per document object. */
const startsOf = new WeakMap<PMNode, Int32Array>();

function starts(doc: PMNode): Int32Array {
  let found = startsOf.get(doc);
  if (!found) {
    found = new Int32Array(doc.childCount + 1);
    let pos = 0;
    for (let i = 0; i < doc.childCount; i++) {
      found[i] = pos;
      pos += doc.child(i).nodeSize;
    }
    found[doc.childCount] = pos;
    startsOf.set(doc, found);
  }
  return found;
}

/** The number of top-level blocks. */
export function topBlockCount(doc: PMNode): number {
  return doc.childCount;
}

/** Top-level block `index`. */
export function topBlock(doc: PMNode, index: number): PMNode {
  return doc.child(index);
}

/** The position before top-level block `index` (the content end for an index past the last). */
export function topBlockPos(doc: PMNode, index: number): number {
  return starts(doc)[Math.max(0, Math.min(index, doc.childCount))]!;
}

/** The top-level block holding `pos`, or the one after it when it lies between blocks (the last at the end). */
export function topBlockAt(doc: PMNode, pos: number): number {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  return Math.min($pos.index(0), topBlockCount(doc) - 1);
}

/** The element of top-level block `index` in `view`, or null when it has none. */
export function blockElement(view: EditorView, index: number): HTMLElement | null {
  const doc = view.state.doc;
  if (index < 0 || index >= topBlockCount(doc)) return null;
  const dom = view.nodeDOM(topBlockPos(doc, index));
  return dom instanceof HTMLElement ? dom : null;
}
