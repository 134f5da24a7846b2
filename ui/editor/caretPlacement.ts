/**
 * Where the rich editor puts its caret for a line of a top-level block (the source-to-rich
 * mapping): a code line and column, a table row plus a column, or a text line found by index and
 * refined by its text. Pure over the document, so it is tested without a view.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { matchLineByText } from './positions';

/** One visual line of a block's text: where it starts and what it reads. */
interface TextLine {
  /** Document position of the line's first character. */
  start: number;
  /** Positions of the line's code points in order; the end position after them. */
  positions: number[];
  end: number;
  text: string;
}

/**
 * Splits a textblock at `pos` into lines at hard breaks and at the line breaks kept inside its
 * text (a paragraph written over several source lines).
 */
function linesOfTextblock(block: PMNode, pos: number, out: TextLine[]): void {
  let line: TextLine = { start: pos + 1, positions: [], end: pos + 1, text: '' };
  const breakAt = (at: number) => {
    line.end = at;
    out.push(line);
    line = { start: at + 1, positions: [], end: at + 1, text: '' };
  };
  block.forEach((child, offset) => {
    const at = pos + 1 + offset;
    if (child.type.name === 'hardBreak') {
      breakAt(at);
      return;
    }
    if (child.isText) {
      const text = child.text ?? '';
      let i = 0;
      for (const ch of text) {
        if (ch === '\n') breakAt(at + i);
        else {
          line.positions.push(at + i);
          line.text += ch;
        }
        i += ch.length;
      }
      line.end = at + child.nodeSize;
    } else {
      line.positions.push(at);
      line.text += '\uFFFC';
      line.end = at + child.nodeSize;
    }
  });
  out.push(line);
}

function positionInLine(line: TextLine, column: number): number {
  const c = Math.max(0, Math.min(column, line.positions.length));
  return c < line.positions.length ? line.positions[c]! : line.end;
}

/** Code line `lineInBlock` at `column` (code points) of a code block at `pos`. */
function codeBlockPosition(block: PMNode, pos: number, lineInBlock: number, column: number): number {
  const text = block.textContent;
  const lines = text.split('\n');
  const index = Math.max(0, Math.min(lineInBlock, lines.length - 1));
  let offset = 0;
  for (let i = 0; i < index; i++) offset += lines[i]!.length + 1;
  const chars = Array.from(lines[index]!);
  const c = Math.max(0, Math.min(column, chars.length));
  offset += chars.slice(0, c).join('').length;
  return pos + 1 + offset;
}

/** The first cell of row `lineInBlock` of a table at `pos`, `column` code points into its text. */
function tablePosition(table: PMNode, pos: number, lineInBlock: number, column: number): number {
  const rowIndex = Math.max(0, Math.min(lineInBlock, table.childCount - 1));
  let rowPos = pos + 1;
  for (let i = 0; i < rowIndex; i++) rowPos += table.child(i).nodeSize;
  const row = table.child(rowIndex);
  if (row.childCount === 0) return rowPos + 1;
  const lines: TextLine[] = [];
  const cell = row.child(0);
  cell.descendants((node, offset) => {
    if (!node.isTextblock) return true;
    linesOfTextblock(node, rowPos + 2 + offset, lines);
    return false;
  });
  return lines.length ? positionInLine(lines[0]!, column) : rowPos + 2;
}

/**
 * The caret position for line `lineInBlock`, column `column` of the top-level block `block` at
 * `pos`; `lineText` (the source line without its markup) refines which text line is meant.
 */
export function blockLinePosition(block: PMNode, pos: number, lineInBlock: number, column: number, lineText: string): number {
  if (block.type.name === 'codeBlock') return codeBlockPosition(block, pos, lineInBlock, column);
  if (block.type.name === 'table') return tablePosition(block, pos, lineInBlock, column);
  const lines: TextLine[] = [];
  if (block.isTextblock) linesOfTextblock(block, pos, lines);
  else {
    block.descendants((node, offset) => {
      if (!node.isTextblock) return true;
      linesOfTextblock(node, pos + 1 + offset, lines);
      return false;
    });
  }
  if (lines.length === 0) return block.isAtom || block.isLeaf ? pos : pos + 1;
  const guess = Math.max(0, Math.min(lineInBlock, lines.length - 1));
  const index = matchLineByText(lines.map((l) => l.text), guess, lineText) ?? guess;
  return positionInLine(lines[index]!, column);
}
