/**
 * Turning a document body into the rich document and its serialisation baseline. Small bodies
 * parse at once on the main thread; larger ones go to a worker so that the window never freezes,
 * with the main thread as the fallback when no worker can run.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { buildBaseline, parseBody, unflattenDoc, type BlockSpan, type FlatNode, type SerialisationBaseline } from '../markdown/index';

/** A parsed body: the document for the rich editor and the baseline saves copy from. */
export interface ParsedDocument {
  doc: PMNode;
  baseline: SerialisationBaseline;
}

export interface ParseRequest {
  id: number;
  body: string;
}

export type ParseReply =
  | { id: number; ok: true; doc: FlatNode[]; spans: BlockSpan[]; hasReferences: boolean }
  | { id: number; ok: false; message: string };

/** Bodies up to this many characters parse on the main thread (a worker round trip costs more). */
export const MAIN_THREAD_PARSE_CHARS = 128 * 1024;

/** Parses on the calling thread; throws when the parser rejects the body. */
export function parseNow(body: string): ParsedDocument {
  const { doc } = parseBody(body);
  return { doc, baseline: buildBaseline(body) };
}

function fromReply(body: string, reply: Extract<ParseReply, { ok: true }>): ParsedDocument {
  const doc = unflattenDoc(reply.doc);
  const blocks: PMNode[] = [];
  doc.forEach((block) => blocks.push(block));
  const valid = reply.spans.length === blocks.length;
  return {
    doc,
    baseline: { body, spans: valid ? reply.spans : [], blocks: valid ? blocks : [], hasReferences: reply.hasReferences },
  };
}

type Pending = { body: string; resolve(value: ParsedDocument): void; reject(error: unknown): void };

/** Parses bodies, large ones in a module worker started on first use. */
export class BodyParser {
  private worker: Worker | null = null;
  private workerFailed = false;
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  /** Bodies the worker parsed (for checks that the worker really runs in the host). */
  workerParses = 0;

  constructor(private readonly makeWorker: (() => Worker) | null = defaultWorker) {}

  /** The parsed body; rejects when the parser rejects it. */
  parse(body: string): Promise<ParsedDocument> {
    if (body.length <= MAIN_THREAD_PARSE_CHARS) return settle(() => parseNow(body));
    const worker = this.ensureWorker();
    if (!worker) return settle(() => parseNow(body));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { body, resolve, reject });
      worker.postMessage({ id, body } satisfies ParseRequest);
    });
  }

  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
    for (const entry of this.pending.values()) entry.reject(new Error('parser stopped'));
    this.pending.clear();
  }

  private ensureWorker(): Worker | null {
    if (this.worker || this.workerFailed || !this.makeWorker) return this.worker;
    try {
      const worker = this.makeWorker();
      worker.onmessage = (event: MessageEvent<ParseReply>) => this.receive(event.data);
      worker.onerror = (event) => {
        // A worker that cannot load: everything it holds is parsed here instead.
        event.preventDefault?.();
        this.failWorker();
      };
      this.worker = worker;
    } catch {
      this.workerFailed = true;
    }
    return this.worker;
  }

  private receive(reply: ParseReply): void {
    const entry = this.pending.get(reply.id);
    if (!entry) return;
    this.pending.delete(reply.id);
    if (!reply.ok) entry.reject(new Error(reply.message));
    else {
      this.workerParses++;
      entry.resolve(fromReply(entry.body, reply));
    }
  }

  private failWorker(): void {
    this.workerFailed = true;
    this.worker?.terminate();
    this.worker = null;
    const waiting = [...this.pending.values()];
    this.pending.clear();
    for (const entry of waiting) settle(() => parseNow(entry.body)).then(entry.resolve, entry.reject);
  }
}

function settle<T>(run: () => T): Promise<T> {
  return new Promise((resolve, reject) => {
    try {
      resolve(run());
    } catch (error) {
      reject(error);
    }
  });
}

function defaultWorker(): Worker {
  return new Worker(new URL('./parseWorker.ts', import.meta.url), { type: 'module' });
}
