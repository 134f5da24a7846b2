/**
 * The parse worker's side of the body parser: parses a body and names each top-level block with
 * a number that stays the same across parses while the block does. A block the main thread
 * already holds under its number travels as the number alone (the session keeps track of what it
 * sent, and the main thread says what it dropped), so that after a small edit of a
 * long text only the changed blocks cross to the main thread and are rebuilt there, and every
 * other block keeps its node object (with what the editor keeps per object: its view, its height).
 * Pure over the engine, so it runs in tests without a worker.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { buildBaseline, parseBody, parseBodyHead, type BlockSpan } from '../markdown/index';
import { packBlocks, type PackedBlocks } from './blockCodec';

export interface ParseRequest {
  id: number;
  body: string;
  /** Block numbers the main thread no longer holds nodes for (it holds every other one it was sent). */
  forget: Int32Array;
  /** Only the spans and the reference flag are wanted (the baseline after a save). */
  spansOnly?: boolean;
  /**
   * A body much longer than this many characters is answered twice: first its head (the first
   * blocks, at least this much text, see `parseBodyHead`), then the whole document.
   */
  headChars?: number;
}

/** A head holds at most this many blocks (a document this short is never split into sections). */
export const HEAD_MAX_BLOCKS = 200;
/** A body gets a head only when it is at least this many times longer than the head. */
const HEAD_BODY_FACTOR = 4;

/**
 * Spans packed into numbers: five per block (start line, end line, from, to, item count), then
 * two per list item (from, to). A long document has tens of thousands of blocks, and copying
 * that many small objects between threads costs more than the parse of a small edit.
 */
export interface PackedSpans {
  blocks: Int32Array;
  items: Int32Array;
}

export type ParseReply =
  | {
      id: number;
      ok: true;
      /** The first blocks of the body only; the whole document follows in a second reply. */
      head?: boolean;
      /** Each block's number, or null when only the spans were asked for. */
      keys: Int32Array | null;
      /** The blocks whose numbers the request did not know, in document order, packed. */
      fresh: PackedBlocks;
      spans: PackedSpans;
      hasReferences: boolean;
    }
  | { id: number; ok: false; message: string };

export function packSpans(spans: readonly BlockSpan[]): PackedSpans {
  const blocks = new Int32Array(spans.length * 5);
  let itemCount = 0;
  for (const span of spans) itemCount += span.items?.length ?? 0;
  const items = new Int32Array(itemCount * 2);
  let at = 0;
  for (let i = 0, b = 0; i < spans.length; i++) {
    const span = spans[i]!;
    blocks[b++] = span.startLine;
    blocks[b++] = span.endLine;
    blocks[b++] = span.from;
    blocks[b++] = span.to;
    blocks[b++] = span.items ? span.items.length : -1;
    for (const item of span.items ?? []) {
      items[at++] = item.from;
      items[at++] = item.to;
    }
  }
  return { blocks, items };
}

export function unpackSpans({ blocks, items }: PackedSpans): BlockSpan[] {
  const spans: BlockSpan[] = [];
  let at = 0;
  for (let i = 0; i < blocks.length; i += 5) {
    const span: BlockSpan = { startLine: blocks[i]!, endLine: blocks[i + 1]!, from: blocks[i + 2]!, to: blocks[i + 3]! };
    const count = blocks[i + 4]!;
    if (count >= 0) {
      span.items = [];
      for (let k = 0; k < count; k++, at += 2) span.items.push({ from: items[at]!, to: items[at + 1]! });
    }
    spans.push(span);
  }
  return spans;
}

/** Marks per block number, grown as numbers are handed out (numbers are small and dense). */
class KeyMarks {
  private marks = new Int32Array(1024);

  get(key: number): number {
    return key < this.marks.length ? this.marks[key]! : 0;
  }

  set(key: number, value: number): void {
    if (key >= this.marks.length) {
      const grown = new Int32Array(Math.max(key + 1, this.marks.length * 2));
      grown.set(this.marks);
      this.marks = grown;
    }
    this.marks[key] = value;
  }
}

export class ParseSession {
  private readonly keys = new WeakMap<PMNode, number>();
  private nextKey = 1;
  /** The blocks and numbers of the last parse. */
  private previous: PMNode[] = [];
  private previousKeys = new Int32Array(0);
  /** Per number: its index in the last parse plus one, as of parse `previousStamp`. */
  private readonly previousAt = new KeyMarks();
  /** Per number: the parse that used it last; whether the main thread holds its node (1). */
  private readonly usedIn = new KeyMarks();
  private readonly held = new KeyMarks();
  private stamp = 0;

  /**
   * Answers a request: `post` gets the head first when one was asked for and can be cut, then the
   * whole document (or the failure).
   */
  handle(request: ParseRequest, post: (reply: ParseReply) => void = () => undefined): ParseReply {
    const { id, body } = request;
    for (const key of request.forget) this.held.set(key, 0);
    try {
      const headChars = request.headChars ?? 0;
      if (headChars > 0 && !request.spansOnly && body.length >= HEAD_BODY_FACTOR * headChars) {
        const head = parseBodyHead(body, headChars, HEAD_MAX_BLOCKS);
        if (head) post({ ...this.numbered(id, head.doc), head: true, spans: packSpans(head.spans), hasReferences: false });
      }
      const { doc } = parseBody(body);
      const baseline = buildBaseline(body);
      const spans = packSpans(baseline.spans);
      const reply: ParseReply = request.spansOnly
        ? { id, ok: true, keys: null, fresh: packBlocks([]), spans, hasReferences: baseline.hasReferences }
        : { ...this.numbered(id, doc), spans, hasReferences: baseline.hasReferences };
      post(reply);
      return reply;
    } catch (error) {
      const reply: ParseReply = { id, ok: false, message: error instanceof Error ? error.message : String(error) };
      post(reply);
      return reply;
    }
  }

  /** The numbers of `doc`'s blocks, and the blocks the main thread does not hold yet, packed. */
  private numbered(id: number, doc: PMNode): { id: number; ok: true; keys: Int32Array; fresh: PackedBlocks } {
    const stamp = ++this.stamp;
    const keys = new Int32Array(doc.childCount);
    const blocks: PMNode[] = [];
    const fresh: PMNode[] = [];
    // Where the previous parse is expected to continue: identical blocks re-align it, so a copy
    // the parser made afresh (a block repeated word for word) is recognised at its own place.
    let cursor = 0;
    doc.forEach((block, _offset, index) => {
      let key = this.keys.get(block);
      if (key === undefined && cursor < this.previous.length) {
        const candidate = this.previousKeys[cursor]!;
        if (this.usedIn.get(candidate) !== stamp && this.previous[cursor]!.eq(block)) key = candidate;
      }
      if (key === undefined || this.usedIn.get(key) === stamp) key = this.nextKey++;
      this.keys.set(block, key);
      this.usedIn.set(key, stamp);
      const at = this.previousAt.get(key);
      cursor = at > 0 && at <= this.previous.length && this.previousKeys[at - 1] === key ? at : cursor + 1;
      keys[index] = key;
      blocks.push(block);
      if (this.held.get(key) !== 1) {
        fresh.push(block);
        this.held.set(key, 1);
      }
    });
    this.previous = blocks;
    this.previousKeys = keys.slice();
    for (let i = 0; i < keys.length; i++) this.previousAt.set(keys[i]!, i + 1);
    return { id, ok: true, keys, fresh: packBlocks(fresh) };
  }
}

/** The buffers of a reply, to be moved to the main thread rather than copied. */
export function replyTransfer(reply: ParseReply): ArrayBuffer[] {
  if (!reply.ok) return [];
  const buffers = [reply.spans.blocks.buffer as ArrayBuffer, reply.spans.items.buffer as ArrayBuffer, reply.fresh.nodes.buffer as ArrayBuffer];
  if (reply.keys) buffers.push(reply.keys.buffer as ArrayBuffer);
  return buffers;
}
