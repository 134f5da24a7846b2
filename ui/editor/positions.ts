/**
 * Positions the rich editor reports and takes: a caret anchor in the rendered view, spans of
 * top-level blocks, and the text match that finds a rendered line among the Markdown lines of its
 * block (both directions of the caret mapping use it). Pure; the shell's line map builds on it.
 */

/** A caret position in the rich view, measured in the DOM. */
export interface CaretAnchor {
  /** Index of the top-level block. */
  blockIndex: number;
  /** 0-based visual line inside the block. */
  lineInBlock: number;
  /** Column in code points. */
  colInBlock: number;
  /** The text of that visual line before the caret. */
  lineText: string;
}

/** An inclusive range of indexes or 1-based lines. */
export interface Span {
  first: number;
  last: number;
}

/** The number of code points in `text`. */
export function codePointLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i += 1;
    }
    count += 1;
  }
  return count;
}

const TABLE_ROW_PREFIX = /^\|\s?/;
/** One strippable piece of line markup: indentation, quote, heading, list marker or task box. */
const MARKER_PIECE = / {1,4}|\t|>{1,3} ?|#{1,6} |(?:[-*+]|\d{1,9}[.)]) |\[[ xX]\] /y;

/**
 * The markup at the start of a Markdown line: "|" plus one optional blank for a table row;
 * otherwise indentation, quote markers, a heading marker, list markers and a task box, stripped
 * repeatedly from the start.
 */
export function markerPrefix(line: string): string {
  if (line.startsWith('|')) return TABLE_ROW_PREFIX.exec(line)![0];
  let end = 0;
  for (;;) {
    MARKER_PIECE.lastIndex = end;
    if (!MARKER_PIECE.test(line)) break;
    end = MARKER_PIECE.lastIndex;
  }
  return line.slice(0, end);
}

const MATCH_NOISE = /[\s`*_~[\]()#>|\\/:.-]/g;
const MIN_MATCH_LENGTH = 3;

/** `text` without white space and the punctuation that differs between source and rendered text. */
export function normalizeForMatch(text: string): string {
  return text.replace(MATCH_NOISE, '');
}

/**
 * The index of the line in `lines` that holds `text` (a rendered line, or its part before the
 * caret): searched from `from` forward, then backward, comparing both sides normalised with the
 * marker prefix removed; a line matches when it starts with the text or is a prefix of it. Null
 * when the normalised text is too short to tell (under 3 characters) or nothing matches. Lines
 * that normalise to nothing (blank lines, "---", a bare ">") never match.
 */
export function matchLineByText(lines: readonly string[], from: number, text: string): number | null {
  const needle = normalizeForMatch(text);
  if (codePointLength(needle) < MIN_MATCH_LENGTH) return null;
  const matches = (i: number): boolean => {
    const line = lines[i]!;
    const hay = normalizeForMatch(line.slice(markerPrefix(line).length));
    return hay.length > 0 && (hay.startsWith(needle) || needle.startsWith(hay));
  };
  const start = clamp(from, 0, lines.length - 1);
  for (let i = start; i < lines.length; i += 1) if (matches(i)) return i;
  for (let i = start - 1; i >= 0; i -= 1) if (matches(i)) return i;
  return null;
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(high, value));
}
