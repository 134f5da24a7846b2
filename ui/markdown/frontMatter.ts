// Front matter is split off before parsing and re-attached verbatim on save.

/** A front matter block as it stands at the top of a document. */
export interface FrontMatter {
  /** "yaml" for "---" fences, "toml" for "+++". */
  syntax: 'yaml' | 'toml';
  /** From the start of the text (a byte-order mark included) through the closing line's line break. */
  raw: string;
  /** The text between the opening line's line break and the closing line. */
  content: string;
}

/** A document as the editors hold it: the front matter apart from the body. */
export interface DocumentDraft {
  frontMatter: FrontMatter | null;
  body: string;
}

const fenceOf = (line: string) => line.replace(/[ \t]+$/, '');

/** The end of the line starting at `from` (before its line break) and the start of the next one. */
function lineAt(text: string, from: number): { end: number; next: number } {
  let end = from;
  while (end < text.length && text.charCodeAt(end) !== 10 && text.charCodeAt(end) !== 13) end++;
  const next = text.startsWith('\r\n', end) ? end + 2 : Math.min(end + 1, text.length);
  return { end, next };
}

/**
 * Splits a text into front matter and body. Plain-text documents have no
 * front matter; a Markdown document has one when its first line (after a
 * byte-order mark) is "---" or "+++" and a closing "---"/"+++" or "..." line
 * follows. Lines end with LF, CR LF or CR.
 */
export function splitFrontMatter(text: string, plainText = false): DocumentDraft {
  if (plainText) return { frontMatter: null, body: text };
  const start = text.startsWith('\uFEFF') ? 1 : 0;
  const first = lineAt(text, start);
  if (first.next === first.end) return { frontMatter: null, body: text };
  const opening = fenceOf(text.slice(start, first.end));
  const syntax = opening === '---' ? 'yaml' : opening === '+++' ? 'toml' : null;
  if (!syntax) return { frontMatter: null, body: text };
  let lineStart = first.next;
  while (lineStart < text.length) {
    const line = lineAt(text, lineStart);
    const fence = fenceOf(text.slice(lineStart, line.end));
    if (fence === '...' || fence === opening) {
      return {
        frontMatter: { syntax, raw: text.slice(0, line.next), content: text.slice(first.next, lineStart) },
        body: text.slice(line.next),
      };
    }
    lineStart = line.next;
  }
  return { frontMatter: null, body: text };
}

/**
 * Joins front matter and body for saving: the front matter verbatim, then
 * the body as it is, its last line and the line breaks and blank lines
 * after it included (bytes nobody touched stay); a body of nothing but line
 * breaks adds nothing.
 */
export function joinDocument(draft: DocumentDraft): string {
  const head = draft.frontMatter?.raw ?? '';
  return /^[\r\n]*$/.test(draft.body) ? head : head + draft.body;
}

/** The offset where the run of line breaks and blanks that `text` ends in starts, from its first line break (the length when it ends in none). */
export function trailingBreaksStart(text: string): number {
  let at = text.length;
  let start = text.length;
  while (at > 0) {
    const c = text.charCodeAt(at - 1);
    if (c === 10 || c === 13) start = at - 1;
    else if (c !== 32 && c !== 9) break;
    at--;
  }
  return start;
}

/** Whether a join lost a body that was there (the save then stops with "short_write"). */
export function joinLostBody(draft: DocumentDraft, joined: string): boolean {
  return joined === '' && draft.body !== '';
}

/** Lines the front matter occupies (its raw text less one final line break). */
export function frontMatterLineCount(frontMatter: FrontMatter | null): number {
  if (!frontMatter) return 0;
  return frontMatter.raw.replace(/(?:\r\n?|\n)$/, '').split(/\r\n?|\n/).length;
}
