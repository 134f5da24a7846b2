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
}

export function changeCounts(chunks: readonly ChunkLines[]): { changes: number; added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const chunk of chunks) {
    added += chunk.added;
    removed += chunk.removed;
  }
  return { changes: chunks.length, added, removed };
}

/**
 * The text that goes back into a document whose text was `original`: the panel works in LF, and
 * a document written with CR LF keeps CR LF (else every line would change on the next save).
 */
export function textToApply(panelText: string, original: string): string {
  const text = normaliseSide(panelText);
  return /\r\n/.test(original) ? text.replace(/\n/g, '\r\n') : text;
}
