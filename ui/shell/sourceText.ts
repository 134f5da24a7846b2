/**
 * The source editor edits text with "\n" line breaks, where the text as given may break its lines
 * with "\r\n", a lone "\r" or "\n", all of which the Markdown engine reads as line breaks.
 * `LineBreaks` remembers how the given text broke each line: the break it mostly uses, and the
 * breaks written otherwise. Offsets are converted between the two forms, edits are carried into
 * the given text in place (an unchanged line keeps its bytes), and a line break typed or pasted is
 * written the way the text mostly breaks its lines.
 */

import type { ChangeSet, Text } from '@codemirror/state';

import { lineEndingOf, type LineEnding } from '../markdown/index';
import { codePointLength, type SourceCaret, type SourcePosition } from './lineMap';

/** Every line break as the engine reads it: CR LF, a lone CR or LF. */
const LINE_BREAK = /\r\n?|\n/g;

/** Whether every line break of `value` is `eol` (which is not "\n": `value` holds a CR). */
function breaksAllAs(value: string, eol: LineEnding): boolean {
  if (eol === '\r') return value.indexOf('\n') < 0;
  if (eol !== '\r\n') return false;
  // Every CR starts a CR LF and every LF ends one.
  for (let at = value.indexOf('\r'); at >= 0; at = value.indexOf('\r', at + 1)) if (value.charCodeAt(at + 1) !== 10) return false;
  for (let at = value.indexOf('\n'); at >= 0; at = value.indexOf('\n', at + 1)) if (value.charCodeAt(at - 1) !== 13) return false;
  return true;
}

/** How a text as given breaks its lines, against the editor's text that breaks them all with "\n". */
export class LineBreaks {
  /** The breaks of a text that breaks every line with "\n": no conversion at all. */
  static readonly plain = new LineBreaks('\n', [], []);

  /**
   * How many characters longer than the usual break the breaks before each of `at` are, all
   * together (so the sum over the first k is `longer[k]`, with `longer[0]` = 0).
   */
  private readonly longer: number[];

  /**
   * `eol` is the usual break; `at` holds the editor offsets (ascending) of the breaks written
   * otherwise, and `written` how each of them is written.
   */
  private constructor(
    readonly eol: LineEnding,
    private readonly at: readonly number[],
    private readonly written: readonly string[],
  ) {
    this.longer = [0];
    for (const w of written) this.longer.push(this.longer[this.longer.length - 1]! + w.length - eol.length);
  }

  /** The breaks of `value`, and the text the editor holds for it. */
  static of(value: string): { text: string; breaks: LineBreaks } {
    if (value.indexOf('\r') < 0) return { text: value, breaks: LineBreaks.plain };
    const eol = lineEndingOf(value);
    if (breaksAllAs(value, eol)) return { text: value.replace(LINE_BREAK, '\n'), breaks: new LineBreaks(eol, [], []) };
    const at: number[] = [];
    const written: string[] = [];
    let shrink = 0;
    for (const match of value.matchAll(LINE_BREAK)) {
      const found = match[0];
      if (found !== eol) {
        at.push(match.index! - shrink);
        written.push(found);
      }
      shrink += found.length - 1;
    }
    return { text: value.replace(LINE_BREAK, '\n'), breaks: new LineBreaks(eol, at, written) };
  }

  /** The given text of the whole editor text `text`. */
  given(text: string): string {
    let out = '';
    let from = 0;
    for (let k = 0; k < this.at.length; k++) {
      out += this.inUsualBreaks(text.slice(from, this.at[k]!)) + this.written[k]!;
      from = this.at[k]! + 1;
    }
    return out + this.inUsualBreaks(text.slice(from));
  }

  /** The given offset of editor offset `pos` (clamped to the document). */
  toGiven(doc: Text, pos: number): number {
    const clamped = Math.max(0, Math.min(doc.length, pos));
    if (this === LineBreaks.plain) return clamped;
    const breaksBefore = doc.lineAt(clamped).number - 1;
    return clamped + (this.eol.length - 1) * breaksBefore + this.longer[this.countBelow(clamped)]!;
  }

  /** The editor offset of given offset `offset`; an offset between a "\r" and its "\n" lands at the end of its line. */
  toEditor(doc: Text, offset: number): number {
    if (offset <= 0) return 0;
    if (this.eol.length === 1 && this.longer[this.longer.length - 1] === 0) return Math.min(doc.length, offset);
    // The last line whose start, in the given text, is at or before the offset.
    let low = 1;
    let high = doc.lines;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.toGiven(doc, doc.line(mid).from) <= offset) low = mid;
      else high = mid - 1;
    }
    const line = doc.line(low);
    return Math.min(line.to, line.from + offset - this.toGiven(doc, line.from));
  }

  /**
   * The given text after `changes` (made to `startDoc`) and the breaks after them, updated in
   * place of a fresh conversion: slicing and joining strings is cheap where flattening millions of
   * characters on every keystroke is not.
   */
  apply(given: string, changes: ChangeSet, startDoc: Text): { text: string; breaks: LineBreaks } {
    const pieces: { from: number; to: number; insert: string }[] = [];
    const removed: { from: number; to: number }[] = [];
    changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
      pieces.push({ from: this.toGiven(startDoc, fromA), to: this.toGiven(startDoc, toA), insert: this.inUsualBreaks(inserted.toString()) });
      if (toA > fromA) removed.push({ from: fromA, to: toA });
    });
    let text = given;
    for (let i = pieces.length - 1; i >= 0; i -= 1) {
      const piece = pieces[i]!;
      text = text.slice(0, piece.from) + piece.insert + text.slice(piece.to);
    }
    return { text, breaks: this.at.length === 0 ? this : this.keptThrough(changes, removed) };
  }

  /** The breaks written otherwise that survive `changes` (`removed`: its removed ranges, ascending), at their new offsets. */
  private keptThrough(changes: ChangeSet, removed: readonly { from: number; to: number }[]): LineBreaks {
    const at: number[] = [];
    const written: string[] = [];
    let r = 0;
    for (let k = 0; k < this.at.length; k++) {
      const pos = this.at[k]!;
      while (r < removed.length && removed[r]!.to <= pos) r++;
      if (r < removed.length && removed[r]!.from <= pos) continue;
      at.push(changes.mapPos(pos, 1));
      written.push(this.written[k]!);
    }
    return new LineBreaks(this.eol, at, written);
  }

  /** How many breaks written otherwise lie before editor offset `pos`. */
  private countBelow(pos: number): number {
    let low = 0;
    let high = this.at.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (this.at[mid]! < pos) low = mid + 1;
      else high = mid;
    }
    return low;
  }

  private inUsualBreaks(text: string): string {
    return this.eol === '\n' ? text : text.replace(/\n/g, this.eol);
  }
}

/** Pasted or inserted text with its line breaks in the editor's form. */
export function normalizeInsertedText(text: string): string {
  return text.replace(/\r\n?/g, '\n');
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
