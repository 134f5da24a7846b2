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

/** What the scanner knows at the start of a chunk (no construct is ever open there). */
interface StartState {
  list: string | null;
  previousBlank: boolean;
}

interface ScannedChunk extends Chunk {
  start: StartState;
}

const SPACE = 32;
const TAB = 9;
const CR = 13;
/** First characters of a line that may open, close or continue something the scanner tracks. */
const SPECIAL = new Set([...'`~$<:-+*_0123456789'].map((c) => c.charCodeAt(0)));

/**
 * Scans lines from `from` (a chunk start in state `state`) and cuts chunks.
 * `resync`, when given, is asked at every cut whether the rest of the body
 * can be taken from an earlier split; it returns those chunks or null.
 */
function scan(
  body: string,
  from: number,
  fromLine: number,
  state: StartState,
  tight: boolean,
  resync: ((pos: number, state: StartState, tight: boolean, line: number) => ScannedChunk[] | null) | null,
  limits: ChunkSizes = sizes,
): ScannedChunk[] {
  const chunks: ScannedChunk[] = [];
  let chunkStart = from;
  let chunkLine = fromLine;
  let chunkState = state;
  let cutTight = tight;
  let open: Open | null = null;
  const directives: number[] = [];
  let list = state.list;
  let previousBlank = state.previousBlank;
  let lineNo = fromLine;
  let pos = from;
  const length = body.length;
  while (pos < length) {
    let end = body.indexOf('\n', pos);
    if (end < 0) end = length;
    let first = pos;
    while (first < end && (body.charCodeAt(first) === SPACE || body.charCodeAt(first) === TAB)) first++;
    const blank = first === end || (first === end - 1 && body.charCodeAt(first) === CR);
    if (open) {
      if (open.kind === 'html' || SPECIAL.has(body.charCodeAt(first))) {
        const line = body.slice(pos, end);
        if (open.kind === 'fence') {
          const m = CODE_FENCE.exec(line);
          if (m && m[1][0] === open.char && m[1].length >= open.length && /^[ \t]*\r?$/.test(m[2])) open = null;
        } else if (open.kind === 'math') {
          const m = MATH_FENCE.exec(line);
          if (m && m[1].length >= open.length && /^[ \t]*\r?$/.test(m[2])) open = null;
        } else if (open.end.test(line)) {
          open = null;
        }
      }
    } else if (!blank) {
      const atColumnOne = first === pos;
      const special = SPECIAL.has(body.charCodeAt(first));
      const line = special ? body.slice(pos, end) : '';
      const signature = atColumnOne && special ? listSignature(line) : null;
      // A text parsed on its own loses a byte-order mark it starts with, so no cut goes before one.
      const freshStart = previousBlank && atColumnOne && body.charCodeAt(pos) !== 0xfeff;
      const listContinues = signature !== null && signature === list;
      if (
        directives.length === 0 &&
        pos > chunkStart &&
        pos - chunkStart >= limits.min &&
        (freshStart || listContinues) &&
        (pos - chunkStart >= limits.max || lineHash(body.slice(pos, Math.min(end, pos + 48))) % limits.oneIn === 0)
      ) {
        chunks.push({ offset: chunkStart, line: chunkLine, text: body.slice(chunkStart, pos), tight: cutTight, start: chunkState });
        chunkStart = pos;
        chunkLine = lineNo;
        cutTight = !freshStart;
        chunkState = { list, previousBlank };
        const rest = resync?.(pos, chunkState, cutTight, lineNo);
        if (rest) return chunks.concat(rest);
      }
      if (atColumnOne) {
        // A marker after a blank line starts or continues a top-level list;
        // anything else at column one may end it, so forget it.
        if (signature !== null && freshStart) list = signature;
        else if (signature === null || signature !== list) list = null;
      }
      if (special) {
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
    }
    previousBlank = blank;
    pos = end + 1;
    lineNo++;
  }
  if (chunkStart < length || chunks.length === 0) {
    chunks.push({ offset: chunkStart, line: chunkLine, text: body.slice(chunkStart), tight: cutTight, start: chunkState });
  }
  return chunks;
}

let lastSplit: { body: string; chunks: ScannedChunk[]; sizes: ChunkSizes } | null = null;

function countLines(text: string, from: number, to: number): number {
  let n = 0;
  for (let i = text.indexOf('\n', from); i >= 0 && i < to; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

/**
 * Re-cuts a body that differs from the previous one in one region: chunks
 * before the change are kept, the scan restarts one chunk before it and
 * stops at the first cut that meets an old chunk start past the change.
 */
function splitAfterEdit(previous: { body: string; chunks: ScannedChunk[] }, body: string): ScannedChunk[] {
  const old = previous.body;
  const chunks = previous.chunks;
  const limit = Math.min(old.length, body.length);
  // Whole chunks compare natively (string equality of slices is a memory
  // compare, much faster than startsWith); only the chunk that differs goes
  // by character.
  const holds = (text: string, at: number) => body.slice(at, at + text.length) === text;
  let prefix = 0;
  for (const chunk of chunks) {
    if (!holds(chunk.text, chunk.offset)) break;
    prefix = chunk.offset + chunk.text.length;
  }
  prefix = Math.min(prefix, limit);
  while (prefix < limit && old.charCodeAt(prefix) === body.charCodeAt(prefix)) prefix++;
  const shift0 = body.length - old.length;
  let suffix = 0;
  for (let i = chunks.length - 1; i >= 0; i--) {
    const chunk = chunks[i];
    const at = chunk.offset + shift0;
    if (at < prefix || chunk.offset < prefix || !holds(chunk.text, at)) break;
    suffix = old.length - chunk.offset;
  }
  suffix = Math.min(suffix, limit - prefix);
  while (suffix < limit - prefix && old.charCodeAt(old.length - 1 - suffix) === body.charCodeAt(body.length - 1 - suffix)) suffix++;
  let k = 0;
  while (k + 1 < chunks.length && chunks[k + 1].offset <= prefix) k++;
  k = Math.max(0, k - 1);
  const shift = body.length - old.length;
  const changedEnd = body.length - suffix;
  const lineShift = countLines(body, prefix, changedEnd) - countLines(old, prefix, old.length - suffix);
  const byOffset = new Map<number, number>();
  for (let i = k + 1; i < chunks.length; i++) byOffset.set(chunks[i].offset, i);
  const resync = (pos: number, state: StartState, tight: boolean, line: number): ScannedChunk[] | null => {
    if (pos < changedEnd) return null;
    const index = byOffset.get(pos - shift);
    if (index === undefined) return null;
    const chunk = chunks[index];
    if (chunk.tight !== tight || chunk.start.list !== state.list || chunk.start.previousBlank !== state.previousBlank) return null;
    if (chunk.line + lineShift !== line) return null;
    return chunks.slice(index).map((c) => ({ ...c, offset: c.offset + shift, line: c.line + lineShift }));
  };
  const head = chunks.slice(0, k);
  const start = chunks[k];
  return head.concat(scan(body, start.offset, start.line, start.start, start.tight, resync));
}

/** Cuts `body` into chunks; concatenating their texts gives `body` back. */
export function splitChunks(body: string): Chunk[] {
  let chunks: ScannedChunk[];
  if (lastSplit && lastSplit.sizes === sizes && lastSplit.body === body) return lastSplit.chunks;
  if (lastSplit && lastSplit.sizes === sizes && lastSplit.chunks.length > 1) {
    chunks = splitAfterEdit(lastSplit, body);
  } else {
    chunks = scan(body, 0, 0, { list: null, previousBlank: true }, false, null);
  }
  lastSplit = { body, chunks, sizes };
  return chunks;
}

/** Cuts from scratch, without reusing the previous split (for tests). */
export function splitChunksFresh(body: string): Chunk[] {
  return scan(body, 0, 0, { list: null, previousBlank: true }, false, null);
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

const EVERY_CHANCE: ChunkSizes = { min: 0, max: 0, oneIn: 1 };

/**
 * The pieces of a chunk between every two fresh top-level starts (a line at
 * column one after a blank line, nothing left open): `[from, to)` offsets.
 * Cuts between the items of a list with no blank line are not made.
 */
export function splitSegments(text: string): Array<{ from: number; to: number }> {
  const out: Array<{ from: number; to: number }> = [];
  for (const piece of scan(text, 0, 0, { list: null, previousBlank: true }, false, null, EVERY_CHANCE)) {
    const to = piece.offset + piece.text.length;
    if (piece.tight && out.length) out[out.length - 1].to = to;
    else out.push({ from: piece.offset, to });
  }
  return out;
}
