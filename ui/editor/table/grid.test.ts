import { describe, expect, test } from 'vitest';

import { applyGridOp, isRefused, type Align, type CellPlace, type Grid, type GridOp } from './grid';

// A grid is written as rows of blank-separated cells: the cell's text, "·" for a new empty cell,
// and a trailing "<", "^" or ">" for left, center or right alignment. "*" marks the current cell
// (before the operation) or the caret's cell (after it).
const SUFFIX: Record<string, Align> = { '<': 'left', '^': 'center', '>': 'right' };
const WRITTEN = new Map<Align, string>([['left', '<'], ['center', '^'], ['right', '>'], [null, '']]);

function read(rows: readonly string[]): { grid: Grid<string>; at: CellPlace } {
  let at: CellPlace = { row: 0, column: 0 };
  const grid = rows.map((line, row) =>
    line
      .split(' ')
      .filter(Boolean)
      .map((word, column) => {
        if (word.startsWith('*')) {
          at = { row, column };
          word = word.slice(1);
        }
        const align = SUFFIX[word.slice(-1)] ?? null;
        return { align, content: align ? word.slice(0, -1) : word };
      }),
  );
  return { grid, at };
}

function write(grid: Grid<string>, at: CellPlace): string[] {
  return grid.map((cells, row) =>
    cells.map((cell, column) => `${row === at.row && column === at.column ? '*' : ''}${cell.content}${WRITTEN.get(cell.align)}`).join(' '),
  );
}

function run(rows: readonly string[], op: GridOp): string[] | null {
  const { grid, at } = read(rows);
  const result = applyGridOp(grid, op, at, () => '·');
  return result && write(result.grid, result.at);
}

describe('table grid operations', () => {
  test.each<[name: string, grid: string[], op: GridOp, expected: string[] | null]>([
    ['a row above takes the first row’s alignments', ['a< b>', '*c d'], { kind: 'insert-row', side: 'above' }, ['a< b>', '*·< ·>', 'c d']],
    ['a row above the header becomes the first row', ['*a b', 'c d'], { kind: 'insert-row', side: 'above' }, ['*· ·', 'a b', 'c d']],
    ['a row below the last one', ['a b', 'c *d'], { kind: 'insert-row', side: 'below' }, ['a b', 'c d', '· *·']],
    ['a new row has as many cells as the longest row', ['a b c', '*d'], { kind: 'insert-row', side: 'below' }, ['a b c', 'd', '*· · ·']],
    ['a column to the left has no alignment', ['a< *b^', 'c d'], { kind: 'insert-column', side: 'left' }, ['a< *· b^', 'c · d']],
    ['a column to the right', ['*a b', 'c d'], { kind: 'insert-column', side: 'right' }, ['a *· b', 'c · d']],
    ['a short row gets the new column at its end', ['a b *c', 'd'], { kind: 'insert-column', side: 'right' }, ['a b c *·', 'd ·']],
    ['a row moves up', ['a', 'b', '*c'], { kind: 'move-row', side: 'up' }, ['a', '*c', 'b']],
    ['a body row moved up becomes the header row', ['a', '*b'], { kind: 'move-row', side: 'up' }, ['*b', 'a']],
    ['the first row cannot move up', ['*a', 'b'], { kind: 'move-row', side: 'up' }, null],
    ['the last row cannot move down', ['a', '*b'], { kind: 'move-row', side: 'down' }, null],
    ['a column moves right with its alignment', ['*a< b', 'c d'], { kind: 'move-column', side: 'right' }, ['b *a<', 'd c']],
    ['a short row keeps its cell in place', ['a *b c', 'd e'], { kind: 'move-column', side: 'right' }, ['a c *b', 'd e']],
    ['the last column cannot move right', ['a *b'], { kind: 'move-column', side: 'right' }, null],
    ['the first column cannot move left', ['*a b'], { kind: 'move-column', side: 'left' }, null],
    ['deleting the last row puts the caret in the row above', ['a', '*b'], { kind: 'delete-row' }, ['*a']],
    ['deleting the header row makes the next one the header', ['*a', 'b', 'c'], { kind: 'delete-row' }, ['*b', 'c']],
    ['the only row cannot be deleted', ['*a b'], { kind: 'delete-row' }, null],
    ['deleting a column', ['a *b c', 'd e f'], { kind: 'delete-column' }, ['a *c', 'd f']],
    ['deleting the last column moves the caret left', ['a *b', 'c d'], { kind: 'delete-column' }, ['*a', 'c']],
    ['the only column cannot be deleted', ['*a', 'b'], { kind: 'delete-column' }, null],
    [
      '3 × 3 to 2 × 4: the last row goes, each row gets one empty cell',
      ['a b c', 'd e f', 'g h *i'],
      { kind: 'resize', rows: 2, columns: 4 },
      ['a b c ·', 'd e *f ·'],
    ],
    ['growing adds rows with the header’s alignments', ['*a< b>'], { kind: 'resize', rows: 2, columns: 3 }, ['*a< b> ·', '·< ·> ·']],
    ['a short row is filled up to the new width', ['a^ b', '*c'], { kind: 'resize', rows: 2, columns: 2 }, ['a^ b', '*c ·']],
    ['sizes below one count as one', ['a b', 'c *d'], { kind: 'resize', rows: 0, columns: -3 }, ['*a']],
    ['align sets the whole column', ['a b', '*c d', 'e'], { kind: 'align', align: 'center' }, ['a^ b', '*c^ d', 'e^']],
    ['align null clears it', ['a> b', 'c> *d<'], { kind: 'align', align: null }, ['a> b', 'c> *d']],
  ])('%s', (_name, grid, op, expected) => {
    expect(run(grid, op)).toEqual(expected);
  });

  test('refusals are known before running', () => {
    const { grid } = read(['a b', 'c d']);
    expect(isRefused(grid, { kind: 'delete-row' }, { row: 1, column: 0 })).toBe(false);
    expect(isRefused(grid, { kind: 'move-row', side: 'down' }, { row: 1, column: 0 })).toBe(true);
    expect(isRefused(read(['a b']).grid, { kind: 'delete-row' }, { row: 0, column: 0 })).toBe(true);
  });
});
