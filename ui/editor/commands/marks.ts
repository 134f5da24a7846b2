/** Mark commands: toggling one inline format on the selection and clearing every format. */

import type { MarkType, Node as PMNode } from 'prosemirror-model';
import type { Command, EditorState, Transaction } from 'prosemirror-state';
import { toggleMark } from 'prosemirror-commands';

import { formattingExcludes, markdownSchema } from '../../markdown/index';

const { paragraph } = markdownSchema.nodes;

/** Whether `type` can be added somewhere in the selection (inline code excludes bold and italic). */
function canAddSomewhere(state: EditorState, type: MarkType): boolean {
  const { from, to, empty, $from } = state.selection;
  if (empty) {
    if (!$from.parent.inlineContent || !$from.parent.type.allowsMarkType(type)) return false;
    const marks = state.storedMarks ?? $from.marks();
    return type.isInSet(marks) !== undefined || marks.every((mark) => !formattingExcludes(mark.type, type) || mark.type === type);
  }
  let possible = false;
  state.doc.nodesBetween(from, to, (node, _pos, parent) => {
    if (possible) return false;
    if (!node.isInline || !parent?.type.allowsMarkType(type)) return true;
    if (type.isInSet(node.marks) || node.marks.every((mark) => mark.type === type || !formattingExcludes(mark.type, type))) possible = true;
    return false;
  });
  return possible;
}

/** Toggles `type` on the selection; not applicable where the mark cannot stand (code blocks, code for bold). */
export function toggleFormatMark(type: MarkType): Command {
  const toggle = toggleMark(type);
  return (state, dispatch) => {
    if (!canAddSomewhere(state, type)) return false;
    return toggle(state, dispatch && ((tr) => dispatch(withoutExcluded(tr, type))));
  };
}

/**
 * Where the toggle added `type`, the marks it excludes for formatting go
 * (code over bold drops the bold; the schema itself lets them stand together).
 */
function withoutExcluded(tr: Transaction, type: MarkType): Transaction {
  const excluded = Object.values(markdownSchema.marks).filter((other) => other !== type && formattingExcludes(type, other));
  if (excluded.length === 0) return tr;
  const { selection, storedMarks } = tr;
  if (selection.empty) {
    if (storedMarks && type.isInSet(storedMarks)) tr.setStoredMarks(storedMarks.filter((mark) => !excluded.includes(mark.type)));
    return tr;
  }
  for (const { $from, $to } of selection.ranges) {
    if (!tr.doc.rangeHasMark($from.pos, $to.pos, type)) continue;
    for (const other of excluded) tr.removeMark($from.pos, $to.pos, other);
  }
  return tr;
}

/** Whether the selection (or the stored marks at the caret) carries `type` throughout. */
export function markActive(state: EditorState, type: MarkType): boolean {
  const { from, to, empty, $from } = state.selection;
  if (empty) return !!type.isInSet(state.storedMarks ?? $from.marks());
  let any = false;
  let all = true;
  state.doc.nodesBetween(from, to, (node) => {
    if (!node.isText) return true;
    any = true;
    if (!type.isInSet(node.marks)) all = false;
    return false;
  });
  return any && all;
}

function isPlainBlock(node: PMNode): boolean {
  return node.type === paragraph;
}

/** Removes every mark in the selection and turns the selected headings into paragraphs (code stays code). */
export const clearFormat: Command = (state, dispatch) => {
  const { from, to, empty } = state.selection;
  let marked = false;
  let blocks = false;
  state.doc.nodesBetween(from, to, (node, _pos, parent) => {
    if (node.isTextblock && !isPlainBlock(node) && !node.type.spec.code && parent?.type.contentMatch.matchType(paragraph)) blocks = true;
    if (node.isInline && node.marks.length > 0 && (!empty || node.isText)) marked = true;
    return true;
  });
  const stored = empty && (state.storedMarks?.length ?? 0) > 0;
  if (empty) marked = false;
  if (!marked && !blocks && !stored) return false;
  if (dispatch) {
    const tr = state.tr;
    if (!empty) tr.removeMark(from, to);
    if (stored) tr.setStoredMarks([]);
    if (blocks) {
      state.doc.nodesBetween(from, to, (node, pos) => {
        if (node.isTextblock && !isPlainBlock(node) && !node.type.spec.code) tr.setNodeMarkup(pos, paragraph);
        return !node.isTextblock;
      });
    }
    dispatch(tr.scrollIntoView());
  }
  return true;
};
