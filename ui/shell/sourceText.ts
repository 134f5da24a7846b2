/**
 * The source editor edits text with "\n" line breaks. A document that uses "\r\n" is converted on
 * the way in and back on the way out, and offsets are converted between the two forms: each
 * preceding line break is one character longer in the text as given.
 */

import type { ChangeSet, Text } from '@codemirror/state';

import { codePointLength, type SourceCaret, type SourcePosition } from './lineMap';

/** The text the editor holds for `value`, and whether reports must use "\r\n". */
export function editorTextOf(value: string): { text: string; crlf: boolean } {
  const crlf = value.includes('\r\n');
  return { text: crlf ? value.replace(/\r\n/g, '\n') : value, crlf };
}

/** The editor's text as reported to the shell. */
export function reportedText(text: string, crlf: boolean): string {
  return crlf ? text.replace(/\n/g, '\r\n') : text;
}

/**
 * The reported text after `changes` (made to `startDoc`), updated in place of a fresh conversion of
 * the whole document: slicing and joining strings is cheap where flattening millions of
 * characters on every keystroke is not.
 */
export function applyChangesToReported(reported: string, changes: ChangeSet, startDoc: Text, crlf: boolean): string {
  const pieces: { from: number; to: number; insert: string }[] = [];
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    pieces.push({
      from: toGivenOffset(startDoc, fromA, crlf),
      to: toGivenOffset(startDoc, toA, crlf),
      insert: reportedText(inserted.toString(), crlf),
    });
  });
  let text = reported;
  for (let i = pieces.length - 1; i >= 0; i -= 1) {
    const piece = pieces[i]!;
    text = text.slice(0, piece.from) + piece.insert + text.slice(piece.to);
  }
  return text;
}

/** Pasted or inserted text with its line breaks in the editor's form. */
export function normalizeInsertedText(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

/** An editor offset as an offset in the text as given. */
export function toGivenOffset(doc: Text, pos: number, crlf: boolean): number {
  const clamped = Math.max(0, Math.min(doc.length, pos));
  return crlf ? clamped + doc.lineAt(clamped).number - 1 : clamped;
}

/**
 * An offset in the text as given as an editor offset; an offset between "\r" and "\n" lands at
 * the end of its line.
 */
export function toEditorOffset(doc: Text, offset: number, crlf: boolean): number {
  if (!crlf) return Math.max(0, Math.min(doc.length, offset));
  if (offset <= 0) return 0;
  // The last line whose start, in the given text, is at or before the offset.
  let low = 1;
  let high = doc.lines;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (doc.line(mid).from + mid - 1 <= offset) low = mid;
    else high = mid - 1;
  }
  const line = doc.line(low);
  return Math.min(line.to, offset - (low - 1));
}

/** The text of a line without a trailing "\r" (left by a lone "\r" before a "\n"). */
function withoutTrailingCr(text: string): string {
  return text.endsWith('\r') ? text.slice(0, -1) : text;
}

/** The caret report for editor offset `head`: line, column in code points ("\r" not counted), line count. */
export function caretReport(doc: Text, head: number): SourceCaret {
  const line = doc.lineAt(head);
  const before = doc.sliceString(line.from, head);
  const column = 1 + codePointLength(before.includes('\r') ? before.replace(/\r/g, '') : before);
  return { line: line.number, column, lines: doc.lines };
}

/**
 * The editor offset of a 1-based line and column in code points: the line clamped to the
 * document, the column to the line's text (a trailing "\r" excluded).
 */
export function offsetOfPosition(doc: Text, position: SourcePosition): number {
  const line = doc.line(Math.max(1, Math.min(doc.lines, Math.floor(position.line) || 1)));
  const text = withoutTrailingCr(line.text);
  let remaining = Math.max(0, Math.floor(position.column) - 1);
  let at = 0;
  while (remaining > 0 && at < text.length) {
    const unit = text.charCodeAt(at);
    at += unit >= 0xd800 && unit <= 0xdbff && at + 1 < text.length ? 2 : 1;
    remaining -= 1;
  }
  return line.from + at;
}
