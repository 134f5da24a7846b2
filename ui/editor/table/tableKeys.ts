/**
 * Keys in and around tables. Tab and Shift+Tab walk the cells (Tab in the last cell adds a row),
 * Enter goes to the cell below (adding a row after the last), Mod+Enter leaves the table below.
 * A Markdown cell is one line, so Shift+Enter adds no line break there. The editing library's
 * joins know nothing of cells: Backspace and Delete at a cell's edge, next to a table, or over a
 * selection that crosses cells would merge cells or rows, so they are handled here without
 * changing the table's shape.
 */

import type { Node as PMNode, NodeType, ResolvedPos } from 'prosemirror-model';
import { Selection, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';

import { markdownSchema } from '../../markdown/index';
import { cellTextStart, isCellType, tableOfSelection, tableOpCommand } from './tableModel';

const { table, paragraph } = markdownSchema.nodes as Record<string, NodeType>;

/** The cell around `$pos`: its depth, or -1. */
function cellDepth($pos: ResolvedPos): number {
  for (let depth = $pos.depth; depth > 0; depth--) if (isCellType($pos.node(depth).type)) return depth;
  return -1;
}

/** Selects the text of cell (`row`, `column`) of the table at `tablePos` (a caret when it is empty). */
function selectCell(tr: Transaction, tablePos: number, row: number, column: number): Transaction {
  const start = cellTextStart(tr.doc, tablePos, row, column);
  const $start = tr.doc.resolve(start);
  const cell = $start.node(-1);
  const end = $start.start(-1) + cell.content.size - 1;
  return tr.setSelection(TextSelection.between($start, tr.doc.resolve(Math.max(start, end))));
}

/** Tab (+1) and Shift+Tab (−1): the next or previous cell, row by row. Tab in the last cell adds a row. */
export function goToCell(step: 1 | -1): Command {
  return (state, dispatch, view) => {
    const at = tableOfSelection(state.selection);
    if (!at || at.depth + 2 > state.selection.$from.depth) return false;
    const { node } = at;
    let { row, column } = at.cell;
    column += step;
    while (row >= 0 && row < node.childCount && (column < 0 || column >= node.child(row).childCount)) {
      row += step;
      if (row >= 0 && row < node.childCount) column = step > 0 ? 0 : node.child(row).childCount - 1;
    }
    if (row < 0) return true;
    if (row >= node.childCount) {
      const last = node.child(node.childCount - 1);
      const atLast = { ...at, cell: { row: node.childCount - 1, column: Math.max(0, last.childCount - 1) } };
      return tableOpCommand({ kind: 'insert-row', side: 'below' }, atLast)(
        state,
        dispatch && ((tr) => dispatch(selectCell(tr, at.pos, node.childCount, 0).scrollIntoView())),
        view,
      );
    }
    dispatch?.(selectCell(state.tr, at.pos, row, column).scrollIntoView());
    return true;
  };
}

/** Enter in a cell: the caret to the same column one row down; below the last row a new row is added. */
export const enterInCell: Command = (state, dispatch, view) => {
  const at = tableOfSelection(state.selection);
  if (!at || at.depth + 2 > state.selection.$from.depth) return false;
  const { row, column } = at.cell;
  if (row + 1 < at.node.childCount) {
    const below = at.node.child(row + 1);
    if (dispatch) {
      const tr = state.tr.setSelection(TextSelection.near(state.doc.resolve(cellTextStart(state.doc, at.pos, row + 1, Math.min(column, Math.max(0, below.childCount - 1))))));
      dispatch(tr.scrollIntoView());
    }
    return true;
  }
  return tableOpCommand({ kind: 'insert-row', side: 'below' }, at)(state, dispatch, view);
};

/** Shift+Enter in a cell does nothing: a cell holds one line of Markdown. */
export const noBreakInCell: Command = (state) => cellDepth(state.selection.$from) >= 0;

/** Mod+Enter in a table: the caret to the text block after it (a new paragraph when none follows). */
export const leaveTable: Command = (state, dispatch) => {
  const at = tableOfSelection(state.selection);
  if (!at) return false;
  if (dispatch) {
    const after = at.pos + at.node.nodeSize;
    const next = state.doc.resolve(after).nodeAfter;
    let tr = state.tr;
    if (!next || !next.isTextblock) tr = tr.insert(after, paragraph.create());
    dispatch(tr.setSelection(TextSelection.create(tr.doc, after + 1)).scrollIntoView());
  }
  return true;
};

/** Deletes only the text the selection covers in each text block between `from` and `to`; no block goes. */
function clearText(state: EditorState, from: number, to: number): Transaction {
  const ranges: [number, number][] = [];
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock) return true;
    const start = Math.max(from, pos + 1);
    const end = Math.min(to, pos + 1 + node.content.size);
    if (end > start) ranges.push([start, end]);
    return false;
  });
  const tr = state.tr;
  for (let i = ranges.length - 1; i >= 0; i--) tr.delete(ranges[i]![0], ranges[i]![1]);
  return tr.setSelection(TextSelection.near(tr.doc.resolve(tr.mapping.map(from, -1))));
}

/** True when the selection has an end in a cell and its two ends are not in the same cell. */
export function crossesCells(selection: Selection): boolean {
  const { $from, $to, empty } = selection;
  if (empty) return false;
  const fromDepth = cellDepth($from);
  const toDepth = cellDepth($to);
  if (fromDepth < 0 && toDepth < 0) return false;
  return fromDepth !== toDepth || $from.before(fromDepth) !== $to.before(toDepth);
}

/** A command that clears a selection crossing cells (text only, the table's shape stays); `then` may continue the step. */
export function clearAcrossCells(then?: (tr: Transaction) => void): Command {
  return (state, dispatch) => {
    if (!crossesCells(state.selection)) return false;
    if (dispatch) {
      const tr = clearText(state, state.selection.from, state.selection.to);
      then?.(tr);
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

/** The table right before (−1) or after (+1) the caret's text block, with its position, when the caret is at that edge. */
function tableBeside(state: EditorState, side: -1 | 1): { node: PMNode; pos: number } | null {
  const { $from, empty } = state.selection;
  if (!empty || !$from.parent.isTextblock) return null;
  if (side < 0 ? $from.parentOffset !== 0 : $from.parentOffset !== $from.parent.content.size) return null;
  const $edge = state.doc.resolve(side < 0 ? $from.before() : $from.after());
  const node = side < 0 ? $edge.nodeBefore : $edge.nodeAfter;
  if (!node || node.type !== table) return null;
  return { node, pos: side < 0 ? $edge.pos - node.nodeSize : $edge.pos };
}

/**
 * Backspace at a cell's start or right after a table, Delete at a cell's end or right before one:
 * an empty paragraph beside the table goes, otherwise the caret moves into the table or stays.
 */
function atTableEdge(side: -1 | 1): Command {
  return (state, dispatch) => {
    const { $from, empty } = state.selection;
    if (!empty) return false;
    const depth = cellDepth($from);
    if (depth >= 0 && $from.depth === depth + 1) {
      const cell = $from.node(depth);
      const index = $from.index(depth);
      const atEdge = side < 0 ? index === 0 && $from.parentOffset === 0 : index === cell.childCount - 1 && $from.parentOffset === $from.parent.content.size;
      return atEdge;
    }
    const beside = tableBeside(state, side);
    if (!beside) return false;
    if (dispatch) {
      const block = $from.parent;
      const inside = side < 0 ? beside.pos + beside.node.nodeSize - 4 : beside.pos + 4;
      let tr = state.tr;
      if (block.type === paragraph && block.content.size === 0 && $from.node(-1).childCount > 1) {
        tr = tr.delete($from.before(), $from.after());
      }
      const target = tr.mapping.map(inside, side < 0 ? -1 : 1);
      dispatch(tr.setSelection(Selection.near(tr.doc.resolve(target), side)).scrollIntoView());
    }
    return true;
  };
}

/** The table keys, for the editor's structural key map (before its list and code rules). */
export function tableKeys(): Record<string, Command> {
  return {
    Tab: goToCell(1),
    'Shift-Tab': goToCell(-1),
    Enter: enterInCell,
    'Shift-Enter': noBreakInCell,
    'Mod-Enter': leaveTable,
    Backspace: (state, dispatch, view) => clearAcrossCells()(state, dispatch, view) || atTableEdge(-1)(state, dispatch, view),
    Delete: (state, dispatch, view) => clearAcrossCells()(state, dispatch, view) || atTableEdge(1)(state, dispatch, view),
  };
}
