/**
 * The comparison's pure rules: how both sides are normalised before they are compared, what
 * counts as unapplied edits, the counts of added and removed lines, and the line breaks of the
 * text applied back to a document.
 */

/** Texts above this many characters (on either side) are not compared. */
export const COMPARE_LIMIT = 2_000_000;

export interface CompareOptions {
  ignoreTrailingWhitespace: boolean;
  ignoreFinalNewline: boolean;
}

export const NO_IGNORES: CompareOptions = { ignoreTrailingWhitespace: false, ignoreFinalNewline: false };

/** A leading byte-order mark removed, CR LF as LF; then what the options ignore. */
export function normaliseSide(text: string, options: CompareOptions = NO_IGNORES): string {
  let out = text.replace(/^\uFEFF/, '').replace(/\r\n/g, '\n');
  if (options.ignoreTrailingWhitespace) out = out.replace(/[ \t]+(?=\n)/g, '').replace(/[ \t]+$/, '');
  if (options.ignoreFinalNewline) out = out.replace(/\n$/, '');
  return out;
}

export const ignoresAny = (options: CompareOptions): boolean => options.ignoreTrailingWhitespace || options.ignoreFinalNewline;

/** A change as line spans: the lines it covers on the target (left) side and on the current (right) side. */
export interface ChunkLines {
  /** Lines of the change on the target side (0 for a pure addition). */
  removed: number;
  /** Lines of the change on the current side (0 for a pure deletion). */
  added: number;
  /** The 1-based line the change starts at on the target side. */
  targetLine: number;
  /** The 1-based line the change starts at on the current side. */
  currentLine: number;
}

export function changeCounts(chunks: readonly Pick<ChunkLines, 'added' | 'removed'>[]): { changes: number; added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const chunk of chunks) {
    added += chunk.added;
    removed += chunk.removed;
  }
  return { changes: chunks.length, added, removed };
}

/** A change's place on the overview strip, as fractions of the strip's height. */
export interface OverviewMark {
  /** 1-based, as the change's anchor shows it. */
  ordinal: number;
  top: number;
  height: number;
  kind: 'is-mod' | 'is-add' | 'is-del';
}

/** The smallest mark, as a share of the strip: a one-line change in a long text stays clickable. */
export const OVERVIEW_MIN_HEIGHT = 0.015;

/**
 * Where the changes sit along the whole comparison: a change is placed by its lines on the
 * current side (on the target side when it only deletes), against the longer of the two sides.
 */
export function overviewMarks(chunks: readonly ChunkLines[], targetLines: number, currentLines: number): OverviewMark[] {
  const total = Math.max(1, targetLines, currentLines);
  return chunks.map((chunk, i) => {
    const deletes = chunk.added === 0;
    const first = deletes ? chunk.targetLine : chunk.currentLine;
    const count = deletes ? chunk.removed : chunk.added;
    const kind = chunk.added > 0 && chunk.removed > 0 ? 'is-mod' : deletes ? 'is-del' : 'is-add';
    const height = Math.min(1, Math.max(count / total, OVERVIEW_MIN_HEIGHT));
    // A small change on the last lines stays inside the strip.
    return { ordinal: i + 1, top: Math.min((first - 1) / total, 1 - height), height, kind };
  });
}

/** The visible part of a scrolling box as fractions of its content: all of it when nothing scrolls. */
export function visibleShare(scrollTop: number, scrollHeight: number, clientHeight: number): { top: number; height: number } {
  if (!(scrollHeight > clientHeight) || clientHeight <= 0) return { top: 0, height: 1 };
  const height = clientHeight / scrollHeight;
  return { top: Math.min(Math.max(0, scrollTop / scrollHeight), 1 - height), height };
}

/**
 * The text that goes back into a document whose text was `original`: the panel works in LF, and
 * a document written with CR LF keeps CR LF (else every line would change on the next save).
 */
export function textToApply(panelText: string, original: string): string {
  const text = normaliseSide(panelText);
  return /\r\n/.test(original) ? text.replace(/\n/g, '\r\n') : text;
}
