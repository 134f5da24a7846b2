/**
 * Turning the rich editor's document into a newly parsed one (the source editor's text, the rest
 * of a long document) by replacing only the top-level blocks that differ. A caret inside a
 * replaced block stays in the block that takes its place, at the same offset where that block
 * still reaches it: left to the mapping, it would fall past the replacement into the next block,
 * and the user's typing with it.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Selection, type EditorState, type Transaction } from 'prosemirror-state';

import { toViewPos, topBlock, topBlockPos } from './sections';

/**
 * A transaction that turns the editor's document (flat form `current`) into flat document `next`
 * by replacing only the top-level blocks between the unchanged start and end (blocks the parse
 * cache handed back unchanged keep their identity).
 */
export function replaceChangedBlocks(state: EditorState, current: PMNode, next: PMNode): Transaction | null {
  const same = (a: PMNode, b: PMNode) => a === b || a.eq(b);
  let start = 0;
  while (start < current.childCount && start < next.childCount && same(current.child(start), next.child(start))) start++;
  if (start === current.childCount && start === next.childCount) return null;
  let endOld = current.childCount;
  let endNew = next.childCount;
  while (endOld > start && endNew > start && same(current.child(endOld - 1), next.child(endNew - 1))) {
    endOld--;
    endNew--;
  }
  const blocks: PMNode[] = [];
  for (let i = start; i < endNew; i++) blocks.push(next.child(i));
  const doc = state.doc;
  // Positions of the editor's own document: inside the sections of the first and last block replaced.
  const from = start < current.childCount ? topBlockPos(doc, start) : toViewPos(doc, current.content.size, -1);
  const to = endOld > start ? topBlockPos(doc, endOld - 1) + topBlock(doc, endOld - 1).nodeSize : from;
  return keepCaretInReplaced(state.tr.replaceWith(from, to, blocks), state.selection, from, to);
}

/** `tr` (which replaced `from`..`to`) with a caret that was inside that range kept at its offset from `from`. */
function keepCaretInReplaced(tr: Transaction, before: Selection, from: number, to: number): Transaction {
  const { head } = before;
  if (!before.empty || head <= from || head >= to) return tr;
  const end = tr.mapping.map(to, -1);
  return tr.setSelection(Selection.near(tr.doc.resolve(Math.min(head, end)), -1));
}

