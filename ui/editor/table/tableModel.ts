/**
 * Tables of the document as cell grids and back, the current cell of a selection, and the table
 * operations as editor commands. A table is always rebuilt whole from its grid: the first row of
 * header cells, every other row of ordinary cells, every cell at least one paragraph.
 */

import { Fragment, type Node as PMNode, type NodeType, type ResolvedPos } from 'prosemirror-model';
import { NodeSelection, TextSelection, type Command, type EditorState, type Selection } from 'prosemirror-state';

import { markdownSchema } from '../../markdown/index';
import { applyGridOp, isRefused, type Align, type CellPlace, type Grid, type GridOp, type TableOp } from './grid';

const { table, tableRow, tableCell, tableHeader, paragraph } = markdownSchema.nodes as Record<string, NodeType>;

const ALIGNS: readonly Align[] = ['left', 'center', 'right'];

/** A cell's alignment as the grid knows it (anything else is none). */
export function cellAlign(cell: PMNode): Align {
  return ALIGNS.includes(cell.attrs.align) ? (cell.attrs.align as Align) : null;
}

export const isCellType = (type: NodeType): boolean => type === tableCell || type === tableHeader;

/** The grid of a table node; the content of a cell is its paragraphs. */
export function gridOfTable(node: PMNode): Grid<Fragment> {
  const rows: { align: Align; content: Fragment }[][] = [];
  node.forEach((row) => {
    const cells: { align: Align; content: Fragment }[] = [];
    row.forEach((cell) => cells.push({ align: cellAlign(cell), content: cell.content }));
    rows.push(cells);
  });
  return rows;
}

const emptyCellContent = (): Fragment => Fragment.from(paragraph.create());

/** A table node rebuilt from `grid`: the first row of header cells, the others of ordinary cells. */
export function tableOfGrid(grid: Grid<Fragment>, attrs: PMNode['attrs'] | null = null): PMNode {
  const rows = grid.map((cells, r) => {
    const type = r === 0 ? tableHeader : tableCell;
    return tableRow.create(
      null,
      cells.map((cell) => type.create({ align: cell.align }, cell.content.size ? cell.content : emptyCellContent())),
    );
  });
  return table.create(attrs, rows);
}

/** A table around a selection: where it stands and which of its cells holds the selection's start. */
export interface TableAt {
  node: PMNode;
  /** Position before the table. */
  pos: number;
  /** Depth of the table node in the selection's start. */
  depth: number;
  cell: CellPlace;
}

function tableAbove($pos: ResolvedPos): TableAt | null {
  for (let depth = $pos.depth; depth > 0; depth--) {
    if ($pos.node(depth).type !== table) continue;
    const cell = depth + 2 <= $pos.depth ? { row: $pos.index(depth), column: $pos.index(depth + 1) } : { row: 0, column: 0 };
    return { node: $pos.node(depth), pos: $pos.before(depth), depth, cell };
  }
  return null;
}

/** The table the selection lies in or selects (as a node), or null. */
export function tableOfSelection(selection: Selection): TableAt | null {
  if (selection instanceof NodeSelection && selection.node.type === table) {
    return { node: selection.node, pos: selection.from, depth: selection.$from.depth + 1, cell: { row: 0, column: 0 } };
  }
  const found = tableAbove(selection.$from);
  if (!found || selection.to > found.pos + found.node.nodeSize) return null;
  return found;
}

/** The position at the start of the text of cell (`row`, `column`) of the table at `tablePos`. */
export function cellTextStart(doc: PMNode, tablePos: number, row: number, column: number): number {
  const node = doc.nodeAt(tablePos)!;
  let pos = tablePos + 1;
  for (let r = 0; r < row; r++) pos += node.child(r).nodeSize;
  const cells = node.child(row);
  pos += 1;
  for (let c = 0; c < column && c < cells.childCount; c++) pos += cells.child(c).nodeSize;
  // Inside the cell, inside its first paragraph (a row without cells has none: its own inside).
  return cells.childCount ? pos + 2 : pos;
}

/** True when `op` applies to the table at the selection (the menu greys out refused items). */
export function canRunTableOp(state: EditorState, op: TableOp, at: TableAt | null = tableOfSelection(state.selection)): boolean {
  if (!at) return false;
  if (op.kind === 'delete-table') return true;
  return !isRefused(gridOfTable(at.node), op, at.cell);
}

/**
 * A command that runs `op` on the table at the selection (or on `at` when given): the table is
 * rebuilt from the changed grid in one step and the caret goes to the start of the operation's cell.
 * Deleting the table leaves an empty paragraph with the caret in it.
 */
export function tableOpCommand(op: TableOp, at?: TableAt | null): Command {
  return (state, dispatch) => {
    const found = at ?? tableOfSelection(state.selection);
    if (!found) return false;
    const end = found.pos + found.node.nodeSize;
    if (op.kind === 'delete-table') {
      if (dispatch) {
        const tr = state.tr.replaceWith(found.pos, end, paragraph.create());
        tr.setSelection(TextSelection.create(tr.doc, found.pos + 1));
        dispatch(tr.scrollIntoView());
      }
      return true;
    }
    const result = applyGridOp(gridOfTable(found.node), op as GridOp, found.cell, emptyCellContent);
    if (!result) return false;
    if (dispatch) {
      const rebuilt = tableOfGrid(result.grid, found.node.attrs);
      const tr = state.tr.replaceWith(found.pos, end, rebuilt);
      const caret = cellTextStart(tr.doc, found.pos, result.at.row, result.at.column);
      tr.setSelection(TextSelection.near(tr.doc.resolve(caret)));
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}
