/**
 * The parse worker's side of the body parser: parses a body and names each top-level block with
 * a number that stays the same across parses while the block does. A block the main thread
 * already holds under its number travels as the number alone, so that after a small edit of a
 * long text only the changed blocks cross to the main thread and are rebuilt there, and every
 * other block keeps its node object (with what the editor keeps per object: its view, its height).
 * Pure over the engine, so it runs in tests without a worker.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { buildBaseline, parseBody, type BlockSpan } from '../markdown/index';

export interface ParseRequest {
  id: number;
  body: string;
  /** Block numbers the main thread holds nodes for. */
  known: readonly number[];
  /** Only the spans and the reference flag are wanted (the baseline after a save). */
  spansOnly?: boolean;
}

/** One top-level block of a reply: its number, and its JSON form unless the main thread knows it. */
export interface ReplyBlock {
  key: number;
  json?: unknown;
}

export type ParseReply =
  | { id: number; ok: true; blocks: ReplyBlock[] | null; spans: BlockSpan[]; hasReferences: boolean }
  | { id: number; ok: false; message: string };

export class ParseSession {
  private readonly keys = new WeakMap<PMNode, number>();
  private nextKey = 1;
  /** The blocks of the last parse and where each number stood in it. */
  private previous: { block: PMNode; key: number }[] = [];
  private previousAt = new Map<number, number>();

  handle(request: ParseRequest): ParseReply {
    const { id, body } = request;
    try {
      const { doc } = parseBody(body);
      const baseline = buildBaseline(body);
      if (request.spansOnly) return { id, ok: true, blocks: null, spans: baseline.spans, hasReferences: baseline.hasReferences };
      const known = new Set(request.known);
      const blocks: ReplyBlock[] = [];
      const current: { block: PMNode; key: number }[] = [];
      const used = new Set<number>();
      // Where the previous parse is expected to continue: identical blocks re-align it, so a copy
      // the parser made afresh (a block repeated word for word) is recognised at its own place.
      let cursor = 0;
      doc.forEach((block) => {
        let key = this.keys.get(block);
        const candidate = this.previous[cursor];
        if (key === undefined && candidate && !used.has(candidate.key) && candidate.block.eq(block)) key = candidate.key;
        if (key === undefined || used.has(key)) key = this.nextKey++;
        this.keys.set(block, key);
        used.add(key);
        const at = this.previousAt.get(key);
        cursor = at !== undefined ? at + 1 : cursor + 1;
        current.push({ block, key });
        blocks.push(known.has(key) ? { key } : { key, json: block.toJSON() });
      });
      this.previous = current;
      this.previousAt = new Map(current.map((entry, index) => [entry.key, index]));
      return { id, ok: true, blocks, spans: baseline.spans, hasReferences: baseline.hasReferences };
    } catch (error) {
      return { id, ok: false, message: error instanceof Error ? error.message : String(error) };
    }
  }
}
