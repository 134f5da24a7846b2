/**
 * The fuzzy name rule shared by the note-name suggestions and the file-name search: the query's
 * characters must appear in the name in order (case-insensitively); letters that follow each other
 * and letters at a word start score higher, skipped letters and late positions lower, and a longer
 * name costs a little. Positions are UTF-16 offsets into the name as given.
 */

/** Characters after which a letter starts a word. */
const WORD_START = /[\\/._\-\s]/;

export interface FuzzyMatch {
  score: number;
  /** The matched characters as [start, end) ranges of the name, adjacent positions merged. */
  ranges: [number, number][];
}

/** `text` lowered character by character, so that every offset still names the same character. */
export function lowerInPlace(text: string): string {
  const lowered = text.toLowerCase();
  if (lowered.length === text.length) return lowered;
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const one = text[i]!.toLowerCase();
    out += one.length === 1 ? one : text[i]!;
  }
  return out;
}

/**
 * Walks the query through the name; calls `found` with each position. Null when it does not
 * match, else the score. `loweredName` is `lowerInPlace(name)`, when the caller keeps it.
 */
function walk(query: string, name: string, loweredName: string, found?: (position: number) => void): number | null {
  const q = lowerInPlace(query.trim());
  if (!q || q.length > name.length) return null;
  let score = 0;
  let previous = -1;
  for (let i = 0; i < q.length; i++) {
    const p = loweredName.indexOf(q[i]!, previous + 1);
    if (p < 0) return null;
    score += 1;
    if (previous >= 0) score += p === previous + 1 ? 4 : -1.5 * (p - previous - 1);
    if (p === 0 || WORD_START.test(name[p - 1]!)) score += 6;
    score -= 0.05 * p;
    found?.(p);
    previous = p;
  }
  return score - 0.02 * name.length;
}

/** The fuzzy score of `query` in `name`, or null when it does not match. */
export function fuzzyScore(query: string, name: string, loweredName = lowerInPlace(name)): number | null {
  return walk(query, name, loweredName);
}

/** The score and the matched ranges of `query` in `name`, or null when it does not match. */
export function fuzzyMatch(query: string, name: string, loweredName = lowerInPlace(name)): FuzzyMatch | null {
  const ranges: [number, number][] = [];
  const score = walk(query, name, loweredName, (p) => {
    const last = ranges[ranges.length - 1];
    if (last && last[1] === p) last[1] = p + 1;
    else ranges.push([p, p + 1]);
  });
  return score === null ? null : { score, ranges };
}
