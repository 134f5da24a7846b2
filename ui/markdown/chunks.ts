// Cutting a body into top-level chunks that parse on their own exactly as
// they parse inside the whole body. A cut is made only before a line that
// starts a fresh top-level block: after a blank line, at column one, with no
// fence, math block, raw-text HTML block or container directive open; or
// before a new item of the top-level list at column one (the parser joins
// the pieces of such a list again). The scanner is conservative but not
// perfect: the parse side checks every cut and re-joins chunks whose last
// block did not close (see `cutIsSound` in parse.ts).

/** A piece of the body: `offset` and `line` (0-based) of its first character. */
export interface Chunk {
  offset: number;
  line: number;
  text: string;
  /** Cut before a list item with no blank line before it: the previous chunk must end in that list. */
  tight: boolean;
}

// A chunk is closed at the first candidate cut past MIN_CHUNK whose line
// hashes to a cut, or at any candidate past MAX_CHUNK. Hashing the line
// makes cut points depend on the text around them rather than on where the
// previous chunk began, so an edit moves at most the cuts next to it and
// every other chunk keeps its text (and its cache entry).
export interface ChunkSizes {
  min: number;
  max: number;
  /** One candidate cut in this many (by line hash) past `min`. */
  oneIn: number;
}

const DEFAULT_SIZES: ChunkSizes = { min: 1024, max: 16 * 1024, oneIn: 4 };
let sizes = DEFAULT_SIZES;

/** Sets the chunk sizes (tests use tiny chunks to cut at every chance); no argument restores the defaults. */
export function setChunkSizes(next: ChunkSizes = DEFAULT_SIZES): void {
  sizes = next;
}

const BLANK_LINE = /^[ \t]*\r?$/;
const LIST_ITEM = /^(?:([-+*])|\d{1,9}([.)]))[ \t]+\S/;
const THEMATIC_BREAK = /^ {0,3}(?:(?:-[ \t]*){3,}|(?:_[ \t]*){3,}|(?:\*[ \t]*){3,})\r?$/;
const CODE_FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const MATH_FENCE = /^ {0,3}(\${2,})([^$]*)$/;
const DIRECTIVE_OPEN = /^ {0,3}(:{3,})[A-Za-z]/;
const DIRECTIVE_CLOSE = /^ {0,3}(:{3,})[ \t]*\r?$/;

/** Raw-text HTML blocks (kinds 1 to 5) run across blank lines until their end marker. */
const HTML_RAW_STARTS: Array<[RegExp, RegExp]> = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[ \t>]|\r?$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

/** The end marker of the raw-text HTML block a line opens, or null. */
export function htmlRawEnd(line: string): RegExp | null {
  for (const [start, end] of HTML_RAW_STARTS) if (start.test(line)) return end;
  return null;
}

function lineHash(line: string): number {
  let h = 0;
  for (let i = 0; i < line.length && i < 48; i++) h = (h * 31 + line.charCodeAt(i)) | 0;
  return (h ^ (h >>> 7)) >>> 0;
}

function listSignature(line: string): string | null {
  const m = LIST_ITEM.exec(line);
  if (!m || THEMATIC_BREAK.test(line)) return null;
  return m[1] ?? m[2];
}

type Open =
  | { kind: 'fence'; char: string; length: number }
  | { kind: 'math'; length: number }
  | { kind: 'html'; end: RegExp };

/** Cuts `body` into chunks; concatenating their texts gives `body` back. */
export function splitChunks(body: string): Chunk[] {
  const chunks: Chunk[] = [];
  let chunkStart = 0;
  let chunkLine = 0;
  let open: Open | null = null;
  const directives: number[] = [];
  let list: string | null = null;
  let previousBlank = true;
  let cutTight = false;
  let lineNo = 0;
  let pos = 0;
  while (pos < body.length) {
    let end = body.indexOf('\n', pos);
    if (end < 0) end = body.length;
    const line = body.slice(pos, end);
    const blank = BLANK_LINE.test(line);
    if (open) {
      if (open.kind === 'fence') {
        const m = CODE_FENCE.exec(line);
        if (m && m[1][0] === open.char && m[1].length >= open.length && /^[ \t]*\r?$/.test(m[2])) open = null;
      } else if (open.kind === 'math') {
        const m = MATH_FENCE.exec(line);
        if (m && m[1].length >= open.length && /^[ \t]*\r?$/.test(m[2])) open = null;
      } else if (open.end.test(line)) {
        open = null;
      }
    } else if (!blank) {
      const atColumnOne = line[0] !== ' ' && line[0] !== '\t';
      const signature = atColumnOne ? listSignature(line) : null;
      const freshStart = previousBlank && atColumnOne;
      const listContinues = signature !== null && signature === list;
      if (
        directives.length === 0 &&
        pos - chunkStart >= sizes.min &&
        (freshStart || listContinues) &&
        (pos - chunkStart >= sizes.max || lineHash(line) % sizes.oneIn === 0)
      ) {
        chunks.push({ offset: chunkStart, line: chunkLine, text: body.slice(chunkStart, pos), tight: cutTight });
        chunkStart = pos;
        chunkLine = lineNo;
        cutTight = !freshStart;
      }
      if (atColumnOne) {
        // A marker after a blank line starts or continues a top-level list;
        // anything else at column one may end it, so forget it.
        if (signature !== null && freshStart) list = signature;
        else if (signature === null || signature !== list) list = null;
      }
      open = openedBy(line, list === null || atColumnOne);
      if (!open) {
        const close = DIRECTIVE_CLOSE.exec(line);
        if (close && directives.length && close[1].length >= directives[directives.length - 1]) directives.pop();
        else {
          const start = DIRECTIVE_OPEN.exec(line);
          if (start) directives.push(start[1].length);
        }
      }
    }
    previousBlank = blank;
    pos = end + 1;
    lineNo++;
  }
  if (chunkStart < body.length || chunks.length === 0) {
    chunks.push({ offset: chunkStart, line: chunkLine, text: body.slice(chunkStart), tight: cutTight });
  }
  return chunks;
}

/** The construct a top-level line opens that runs across blank lines, if any. */
function openedBy(line: string, topLevel: boolean): Open | null {
  if (!topLevel) return null;
  const fence = CODE_FENCE.exec(line);
  if (fence && !(fence[1][0] === '`' && fence[2].includes('`'))) {
    return { kind: 'fence', char: fence[1][0], length: fence[1].length };
  }
  const mathFence = MATH_FENCE.exec(line);
  if (mathFence) return { kind: 'math', length: mathFence[1].length };
  const end = htmlRawEnd(line);
  if (end) {
    const rest = line.replace(/^ {0,3}/, '').slice(2);
    return end.test(rest) ? null : { kind: 'html', end };
  }
  return null;
}
