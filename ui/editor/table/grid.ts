/**
 * A table as a grid of cells, and the table operations as pure functions over it. Every operation
 * returns a new grid and the cell the caret goes to, or null when it is refused; the editor then
 * rebuilds the whole table from the grid, so the first row is always the header row whatever the
 * operation moved. The content of a cell is opaque here (`C`): the editor keeps paragraphs in it,
 * the tests strings.
 */

export type Align = 'left' | 'center' | 'right' | null;

export interface GridCell<C> {
  readonly align: Align;
  readonly content: C;
}

/** Rows of cells; rows may differ in length (a Markdown row may hold fewer cells than the header). */
export type Grid<C> = readonly (readonly GridCell<C>[])[];

/** A row and a column index of the grid. */
export interface CellPlace {
  readonly row: number;
  readonly column: number;
}

/** The operations of the table bar and its menu. */
export type TableOp =
  | { readonly kind: 'insert-row'; readonly side: 'above' | 'below' }
  | { readonly kind: 'insert-column'; readonly side: 'left' | 'right' }
  | { readonly kind: 'move-row'; readonly side: 'up' | 'down' }
  | { readonly kind: 'move-column'; readonly side: 'left' | 'right' }
  | { readonly kind: 'delete-row' }
  | { readonly kind: 'delete-column' }
  | { readonly kind: 'resize'; readonly rows: number; readonly columns: number }
  | { readonly kind: 'align'; readonly align: Align }
  | { readonly kind: 'delete-table' };

/** The operations that give a new grid (deleting the table gives none). */
export type GridOp = Exclude<TableOp, { kind: 'delete-table' }>;

export interface GridResult<C> {
  readonly grid: Grid<C>;
  /** Where the caret goes: the new row or column for inserts and moves, clamped indexes otherwise. */
  readonly at: CellPlace;
}

/** The number of columns: the length of the longest row. */
export function columnCount<C>(grid: Grid<C>): number {
  let count = 0;
  for (const row of grid) count = Math.max(count, row.length);
  return count;
}

/** The alignment of `column` in the first row (the one Markdown writes), or null. */
export function headerAlign<C>(grid: Grid<C>, column: number): Align {
  return grid[0]?.[column]?.align ?? null;
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

function emptyRow<C>(grid: Grid<C>, columns: number, empty: () => C): GridCell<C>[] {
  return Array.from({ length: columns }, (_, column) => ({ align: headerAlign(grid, column), content: empty() }));
}

/** The caret's place clamped into the grid. */
function clampPlace<C>(grid: Grid<C>, row: number, column: number): CellPlace {
  const r = clamp(row, 0, grid.length - 1);
  return { row: r, column: clamp(column, 0, Math.max(0, (grid[r]?.length ?? 1) - 1)) };
}

/** True when `op` would be refused at `at` (the menu disables such items). */
export function isRefused<C>(grid: Grid<C>, op: GridOp, at: CellPlace): boolean {
  switch (op.kind) {
    case 'move-row': {
      const next = at.row + (op.side === 'up' ? -1 : 1);
      return next < 0 || next >= grid.length;
    }
    case 'move-column': {
      const next = at.column + (op.side === 'left' ? -1 : 1);
      return next < 0 || next >= columnCount(grid);
    }
    case 'delete-row':
      return grid.length <= 1;
    case 'delete-column':
      return columnCount(grid) <= 1;
    default:
      return false;
  }
}

/**
 * Applies `op` to `grid` with the current cell at `at`; `empty` makes the content of a new cell.
 * Null when the operation is refused.
 */
export function applyGridOp<C>(grid: Grid<C>, op: GridOp, at: CellPlace, empty: () => C): GridResult<C> | null {
  if (grid.length === 0 || isRefused(grid, op, at)) return null;
  const { row, column } = clampPlace(grid, at.row, at.column);
  const rows = grid.map((cells) => [...cells]);
  switch (op.kind) {
    case 'insert-row': {
      const index = op.side === 'above' ? row : row + 1;
      rows.splice(index, 0, emptyRow(grid, columnCount(grid), empty));
      return { grid: rows, at: { row: index, column } };
    }
    case 'insert-column': {
      const index = op.side === 'left' ? column : column + 1;
      for (const cells of rows) cells.splice(Math.min(index, cells.length), 0, { align: null, content: empty() });
      return { grid: rows, at: { row, column: index } };
    }
    case 'move-row': {
      const index = row + (op.side === 'up' ? -1 : 1);
      [rows[row], rows[index]] = [rows[index]!, rows[row]!];
      return { grid: rows, at: clampPlace(rows, index, column) };
    }
    case 'move-column': {
      const index = column + (op.side === 'left' ? -1 : 1);
      for (const cells of rows) {
        if (column >= cells.length) continue;
        const [cell] = cells.splice(column, 1);
        cells.splice(clamp(index, 0, cells.length), 0, cell!);
      }
      return { grid: rows, at: clampPlace(rows, row, index) };
    }
    case 'delete-row': {
      rows.splice(row, 1);
      return { grid: rows, at: clampPlace(rows, row, column) };
    }
    case 'delete-column': {
      for (const cells of rows) if (column < cells.length) cells.splice(column, 1);
      return { grid: rows, at: clampPlace(rows, row, column) };
    }
    case 'resize': {
      const height = Math.max(1, Math.floor(op.rows));
      const width = Math.max(1, Math.floor(op.columns));
      rows.length = Math.min(rows.length, height);
      while (rows.length < height) rows.push(emptyRow(grid, width, empty));
      for (const cells of rows) {
        cells.length = Math.min(cells.length, width);
        while (cells.length < width) cells.push({ align: headerAlign(grid, cells.length), content: empty() });
      }
      return { grid: rows, at: clampPlace(rows, row, column) };
    }
    case 'align': {
      const resized = rows.map((cells) => cells.map((cell, c) => (c === column ? { ...cell, align: op.align } : cell)));
      return { grid: resized, at: { row, column } };
    }
  }
}
