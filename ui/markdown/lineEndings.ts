// Line endings and the byte-order mark. The parser reads a body with every
// line ending made LF and without a leading mark, so that the document never
// holds a CR and every line scan in the engine looks for LF alone; offsets of
// that text map back into the body as written, so that a save copies the
// bytes the file had. A save writes new text in the line ending the body
// mostly uses.

export type LineEnding = '\n' | '\r\n' | '\r';

const BOM = 0xfeff;

/** A body as the parser reads it, with the way back to offsets of the body as written. */
export interface ReadableBody {
  /** The body without a leading U+FEFF, every CR LF and lone CR made LF. */
  text: string;
  /** Whether `text` differs from the body (offsets then need `toBody`). */
  changed: boolean;
  /** The body offset of an offset of `text`; a line break's offset maps to its first character. */
  toBody(offset: number): number;
  /** The offset of `text` of a body offset (the reverse of `toBody`). */
  fromBody(offset: number): number;
}

const identity = (offset: number) => offset;

/** The text the parser reads for `body`. */
export function readableBody(body: string): ReadableBody {
  const bom = body.charCodeAt(0) === BOM ? 1 : 0;
  if (!bom && body.indexOf('\r') < 0) return { text: body, changed: false, toBody: identity, fromBody: identity };
  // Offsets (in `text`) of the LF each CR LF became: later offsets are one further on in the body.
  const joined: number[] = [];
  // Body offsets of the LF of each CR LF: later offsets are one further back in `text`.
  const dropped: number[] = [];
  for (let at = body.indexOf('\r\n'); at >= 0; at = body.indexOf('\r\n', at + 2)) {
    joined.push(at - bom - joined.length);
    dropped.push(at + 1);
  }
  const text = body.slice(bom).replace(/\r\n?/g, '\n');
  const toBody = (offset: number) => offset + bom + countBelow(joined, offset);
  const fromBody = (offset: number) => Math.max(0, offset - bom - countBelow(dropped, offset));
  return { text, changed: true, toBody, fromBody };
}

/** How many entries of the sorted list are below `value`. */
function countBelow(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (sorted[mid] < value) low = mid + 1;
    else high = mid;
  }
  return low;
}

function count(text: string, needle: string): number {
  let n = 0;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) n++;
  return n;
}

/** The line ending a body mostly uses (LF for a body without any, CR LF on a tie with LF). */
export function lineEndingOf(body: string): LineEnding {
  if (body.indexOf('\r') < 0) return '\n';
  const crlf = count(body, '\r\n');
  const cr = count(body, '\r') - crlf;
  const lf = count(body, '\n') - crlf;
  if (crlf >= lf && crlf >= cr) return '\r\n';
  return cr > lf ? '\r' : '\n';
}

/** Text with every line ending written as `eol`. */
export function withLineEnding(text: string, eol: LineEnding): string {
  if (eol === '\n') return text.indexOf('\r') < 0 ? text : text.replace(/\r\n?/g, '\n');
  return text.replace(/\r\n?|\n/g, eol);
}

/** The byte-order mark a body starts with, or the empty string. */
export function leadingMark(body: string): string {
  return body.charCodeAt(0) === BOM ? '\uFEFF' : '';
}
