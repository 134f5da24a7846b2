/**
 * List commands over `markdownSchema`: wrapping blocks in a list, nesting and lifting items,
 * switching a list's kind and turning items into tasks. Lists carry their kind as an attribute
 * ("bullet" or "ordered"), so one node type serves both and a nested list copies its parent's.
 */

import { Fragment, NodeRange, Slice, type Node as PMNode, type NodeType, type ResolvedPos } from 'prosemirror-model';
import type { Command, EditorState, Transaction } from 'prosemirror-state';
import { canSplit, findWrapping, liftTarget, ReplaceAroundStep } from 'prosemirror-transform';

import { markdownSchema } from '../../markdown/index';
import { topDepth } from '../sections';

const { list, listItem, paragraph, heading } = markdownSchema.nodes as Record<string, NodeType>;

export type ListKind = 'bullet' | 'ordered';

/** The depth of the innermost list around `state`'s selection start, or -1. */
function listDepth(state: EditorState): number {
  const { $from } = state.selection;
  for (let d = $from.depth; d > 0; d--) if ($from.node(d).type === list) return d;
  return -1;
}

/** The block range of list items the selection covers (inside the innermost list), or null. */
function itemRange(state: EditorState): NodeRange | null {
  const { $from, $to } = state.selection;
  return $from.blockRange($to, (node) => node.childCount > 0 && node.firstChild!.type === listItem);
}

/**
 * Wraps the blocks of `range` in a new list of `kind` (starting at 1, tight), one item per block;
 * false when a block cannot stand in a list item or the list cannot stand there.
 */
/** Whether the blocks of `range` can be wrapped in a list, one item per block. */
export function canWrapRange(range: NodeRange): boolean {
  const wrapping = findWrapping(range, list, { kind: 'bullet', start: 1, spread: false });
  if (!wrapping || wrapping.length !== 2) return false;
  for (let i = range.startIndex; i < range.endIndex; i++) {
    if (!listItem.contentMatch.matchType(range.parent.child(i).type)) return false;
  }
  return true;
}

export function wrapRange(tr: Transaction, range: NodeRange, kind: ListKind, checked: boolean | null): boolean {
  const itemAttrs = { checked, aligned: false };
  if (!canWrapRange(range)) return false;
  tr.wrap(range, [{ type: list, attrs: { kind, start: 1, spread: false } }, { type: listItem, attrs: itemAttrs }]);
  // The wrap put every block into one item: split it between the blocks, last boundary first.
  const boundaries: number[] = [];
  for (let i = range.startIndex, pos = range.start; i < range.endIndex - 1; i++) {
    pos += range.parent.child(i).nodeSize;
    boundaries.push(pos);
  }
  for (const boundary of boundaries.reverse()) {
    const at = boundary + 2;
    if (canSplit(tr.doc, at, 1, [{ type: listItem, attrs: itemAttrs }])) tr.split(at, 1, [{ type: listItem, attrs: itemAttrs }]);
  }
  return true;
}

/** Wraps the selected blocks in a new list of `kind`. */
export function wrapInList(kind: ListKind): Command {
  return (state, dispatch) => {
    const { $from, $to } = state.selection;
    const range = $from.blockRange($to);
    if (!range || !canWrapRange(range)) return false;
    if (!dispatch) return true;
    const tr = state.tr;
    if (!wrapRange(tr, range, kind, null)) return false;
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/** Nests the selected items into the item before them (the first item of a list cannot be nested). */
export const sinkListItem: Command = (state, dispatch) => {
  const range = itemRange(state);
  if (!range || range.startIndex === 0) return false;
  const parent = range.parent;
  const nodeBefore = parent.child(range.startIndex - 1);
  if (nodeBefore.type !== listItem) return false;
  if (dispatch) {
    const nestedBefore = nodeBefore.lastChild?.type === parent.type;
    const inner = Fragment.from(nestedBefore ? listItem.create() : null);
    const slice = new Slice(Fragment.from(listItem.create(null, Fragment.from(list.create(parent.attrs, inner)))), nestedBefore ? 3 : 1, 0);
    const before = range.start;
    const after = range.end;
    dispatch(state.tr.step(new ReplaceAroundStep(before - (nestedBefore ? 3 : 1), after, before, after, slice, 1, true)).scrollIntoView());
  }
  return true;
};

/** Lifts the selected items one level: out of a nested list into the outer one, or out of the list. */
export const liftListItem: Command = (state, dispatch) => {
  const range = itemRange(state);
  if (!range) return false;
  if (!dispatch) return true;
  const { $from } = state.selection;
  if ($from.node(range.depth - 1).type === listItem) liftToOuterList(state, dispatch, range);
  else liftOutOfList(state, dispatch, range);
  return true;
};

function liftToOuterList(state: EditorState, dispatch: (tr: Transaction) => void, range: NodeRange): void {
  const tr = state.tr;
  const end = range.end;
  const endOfList = range.$to.end(range.depth);
  if (end < endOfList) {
    // Items after the lifted ones stay nested, now under the last lifted item.
    tr.step(new ReplaceAroundStep(end - 1, endOfList, end, endOfList, new Slice(Fragment.from(listItem.create(null, range.parent.copy())), 1, 0), 1, true));
    range = new NodeRange(tr.doc.resolve(range.$from.pos), tr.doc.resolve(endOfList), range.depth);
  }
  const target = liftTarget(range);
  if (target === null) return;
  tr.lift(range, target);
  const $after = tr.doc.resolve(tr.mapping.map(end, -1) - 1);
  if (canJoinAt(tr.doc, $after.pos) && $after.nodeBefore?.type === $after.nodeAfter?.type) tr.join($after.pos);
  dispatch(tr.scrollIntoView());
}

function canJoinAt(doc: PMNode, pos: number): boolean {
  const $pos = doc.resolve(pos);
  const before = $pos.nodeBefore;
  const after = $pos.nodeAfter;
  return !!before && !!after && before.type === list && after.type === list && before.attrs.kind === after.attrs.kind;
}

function liftOutOfList(state: EditorState, dispatch: (tr: Transaction) => void, range: NodeRange): void {
  const tr = state.tr;
  const listNode = range.parent;
  // Deleting the items' own wrappers, last first, turns their content into siblings of the list.
  for (let pos = range.end, i = range.endIndex - 1, e = range.startIndex; i > e; i--) {
    pos -= listNode.child(i).nodeSize;
    tr.delete(pos - 1, pos + 1);
  }
  const $start = tr.doc.resolve(range.start);
  const item = $start.nodeAfter!;
  if (tr.mapping.map(range.end) !== range.start + item.nodeSize) return;
  const atStart = range.startIndex === 0;
  const atEnd = range.endIndex === listNode.childCount;
  const parent = $start.node(-1);
  const indexBefore = $start.index(-1);
  if (!parent.canReplace(indexBefore + (atStart ? 0 : 1), indexBefore + 1, item.content.append(atEnd ? Fragment.empty : Fragment.from(listNode)))) return;
  const start = $start.pos;
  const end = start + item.nodeSize;
  // Strip off the surrounding list; at the sides where we are not at the edge of the list, split it.
  tr.step(
    new ReplaceAroundStep(
      start - (atStart ? 1 : 0),
      end + (atEnd ? 1 : 0),
      start + 1,
      end - 1,
      new Slice((atStart ? Fragment.empty : Fragment.from(listNode.copy(Fragment.empty))).append(atEnd ? Fragment.empty : Fragment.from(listNode.copy(Fragment.empty))), atStart ? 0 : 1, atEnd ? 0 : 1),
      atStart ? 0 : 1,
    ),
  );
  dispatch(tr.scrollIntoView());
}

/** Changes the kind of the innermost list around the selection. */
function setListKind(kind: ListKind): Command {
  return (state, dispatch) => {
    const depth = listDepth(state);
    if (depth < 0) return false;
    if (dispatch) {
      const pos = state.selection.$from.before(depth);
      const node = state.selection.$from.node(depth);
      const start = kind === 'ordered' ? (Number(node.attrs.start) || 1) : 1;
      dispatch(state.tr.setNodeMarkup(pos, null, { ...node.attrs, kind, start }).scrollIntoView());
    }
    return true;
  };
}

/**
 * Bulleted or numbered list: inside a list of that kind the items are lifted out of it, inside a
 * list of the other kind the list changes its kind, anywhere else the blocks are wrapped.
 */
export function toggleList(kind: ListKind): Command {
  return (state, dispatch) => {
    const depth = listDepth(state);
    if (depth < 0) return wrapInList(kind)(state, dispatch);
    const current = state.selection.$from.node(depth).attrs.kind === 'ordered' ? 'ordered' : 'bullet';
    if (current === kind) return liftListItem(state, dispatch);
    return setListKind(kind)(state, dispatch);
  };
}

/** Every list item touched by the selection, with its position. */
function selectedItems(state: EditorState): { node: PMNode; pos: number }[] {
  const { from, to } = state.selection;
  const items: { node: PMNode; pos: number }[] = [];
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (node.type === listItem) items.push({ node, pos });
    return true;
  });
  // An item counts when the selection touches its own first block, not only its nested list.
  return items.filter((item) => touchesOwnText(item, from, to));
}

/** Whether the selection touches the item's own first block (not only its nested list). */
function touchesOwnText(item: { node: PMNode; pos: number }, from: number, to: number): boolean {
  const first = item.node.firstChild;
  if (!first) return false;
  const start = item.pos + 1;
  const end = start + first.nodeSize;
  return from <= end && to >= start;
}

/** Position `pos`, moved into the section beside it (`side`) when it lies between the sections of a long document. */
function inParentOfTop(doc: PMNode, pos: number, side: 1 | -1): ResolvedPos {
  const $pos = doc.resolve(pos);
  return $pos.depth < topDepth(doc) - 1 ? doc.resolve(pos + side) : $pos;
}

/**
 * Task list: selected items all tasks → plain items, else all unchecked tasks. Without items, the
 * touched top-level paragraphs and headings become one bullet list of unchecked tasks.
 */
export const toggleTaskList: Command = (state, dispatch) => {
  const items = selectedItems(state);
  if (items.length > 0) {
    const allTasks = items.every(({ node }) => typeof node.attrs.checked === 'boolean');
    if (dispatch) {
      const tr = state.tr;
      for (const { node, pos } of items) tr.setNodeMarkup(pos, null, { ...node.attrs, checked: allTasks ? null : false });
      dispatch(tr.scrollIntoView());
    }
    return true;
  }
  // The top-level blocks touched, in their parent (the document, or the section of a long one).
  const depth = topDepth(state.doc) - 1;
  const $from = inParentOfTop(state.doc, state.selection.from, 1);
  const $to = inParentOfTop(state.doc, state.selection.to, -1);
  if ($from.start(depth) !== $to.start(depth)) return false;
  const parent = $from.node(depth);
  const first = $from.index(depth);
  const last = Math.min(parent.childCount - 1, Math.max(first, $to.index(depth) - ($to.depth === depth ? 1 : 0)));
  let start = $from.start(depth);
  for (let i = 0; i < first; i++) start += parent.child(i).nodeSize;
  let end = start;
  for (let i = first; i <= last; i++) {
    const type = parent.child(i).type;
    if (type !== paragraph && type !== heading) return false;
    end += parent.child(i).nodeSize;
  }
  // Headings become paragraphs first, which every list item can hold.
  if (!dispatch) return true;
  const tr = state.tr.setBlockType(start, end, paragraph);
  const range = new NodeRange(tr.doc.resolve(start), tr.doc.resolve(end), depth);
  if (!wrapRange(tr, range, 'bullet', false)) return false;
  dispatch(tr.scrollIntoView());
  return true;
};
