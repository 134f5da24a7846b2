// GFM tables: every cell's inline content written on one line, the columns
// padded to their widest cell, the delimiter row carrying the alignment.
import type { Node as PMNode } from 'prosemirror-model';
import { characterReference } from './escape';
import { inlineContent, writePhrasing, type Inline, type PhrasingContext } from './inline';

type Align = 'left' | 'center' | 'right' | null;

const ALIGNS = new Set(['left', 'center', 'right']);
const BLANK = /[ \t]/;

/** One cell's Markdown; blanks at its edges, which the parser would trim, as character references. */
function cellText(cell: PMNode, ctx: PhrasingContext): string {
  const children: Inline[] = [];
  cell.forEach((paragraph, _offset, i) => {
    if (i > 0) children.push({ type: 'text', value: ' ' });
    for (const inline of inlineContent(paragraph)) children.push(inline);
  });
  ctx.stack = ['table', 'tableRow', 'tableCell', 'phrasing'];
  let value = writePhrasing(children, ctx, ' ', ' ');
  if (BLANK.test(value.charAt(0))) value = characterReference(value.charCodeAt(0)) + value.slice(1);
  if (value.length > 1 && BLANK.test(value.charAt(value.length - 1))) value = value.slice(0, -1) + characterReference(value.charCodeAt(value.length - 1));
  return value;
}

/** The Markdown of a table node. */
export function tableText(node: PMNode, ctx: PhrasingContext): string {
  const align: Align[] = [];
  const matrix: string[][] = [];
  node.forEach((row, _o, r) => {
    const cells: string[] = [];
    row.forEach((cell) => {
      if (r === 0) align.push(ALIGNS.has(cell.attrs.align) ? cell.attrs.align : null);
      cells.push(cellText(cell, ctx));
    });
    matrix.push(cells);
  });
  const head = matrix[0];
  if (head) while (head.length < align.length) head.push('');
  return alignedTable(matrix, align);
}

/** Rows of cells as a pipe table with aligned columns, a row keeping as many cells as it has. */
function alignedTable(rows: string[][], align: readonly Align[]): string {
  const columns = Math.max(0, ...rows.map((row) => row.length));
  const widths: number[] = [];
  for (const row of rows) row.forEach((cell, c) => (widths[c] = Math.max(widths[c] ?? 0, cell.length)));
  const delimiter: string[] = [];
  for (let c = 0; c < columns; c++) {
    const a = align[c] ?? null;
    const before = a === 'left' || a === 'center' ? ':' : '';
    const after = a === 'right' || a === 'center' ? ':' : '';
    const size = Math.max(1, (widths[c] ?? 0) - before.length - after.length);
    delimiter.push(before + '-'.repeat(size) + after);
    widths[c] = Math.max(widths[c] ?? 0, before.length + size + after.length);
  }
  const all = [rows[0] ?? [], delimiter, ...rows.slice(1)];
  const lines: string[] = [];
  all.forEach((row, r) => {
    const count = Math.max(1, (r === 1 ? all[0] : row).length);
    let line = '';
    for (let c = 0; c < count; c++) {
      const cell = row[c] ?? '';
      const size = widths[c] - cell.length;
      const a = align[c] ?? null;
      let before = '';
      let after = '';
      if (a === 'right') before = ' '.repeat(size);
      else if (a === 'center') {
        before = ' '.repeat(Math.ceil(size / 2));
        after = ' '.repeat(Math.floor(size / 2));
      } else after = ' '.repeat(size);
      if (c === 0) line += '|';
      line += ' ' + before + cell + after + ' |';
    }
    lines.push(line);
  });
  return lines.join('\n');
}
