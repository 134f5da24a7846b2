/**
 * Turning a document body into the rich document and its serialisation baseline, off the main
 * thread: bodies go to a module worker, so that neither a long text nor one the parser is slow on
 * ever freezes the window. Only small bodies parse on the main thread (a worker round trip costs
 * more than they do), and every body does when no worker can run.
 *
 * The worker parses one body at a time. A caller that no longer needs its result (the user moved
 * on to another document) aborts it: a queued request is dropped, and a running one that does not
 * finish soon after is given up with its worker, so that the next document never waits behind it.
 * Blocks that the main thread already holds come back as the same node objects (`ParseSession`).
 */

import { Node as PMNode } from 'prosemirror-model';

import { buildBaseline, markdownSchema, parseBody, type BlockSpan, type SerialisationBaseline } from '../markdown/index';
import { unpackBlocks, type PackedBlocks } from './blockCodec';
import { unpackSpans, type ParseReply, type ParseRequest } from './parseSession';

/** A parsed body: the document for the rich editor and the baseline saves copy from. */
export interface ParsedDocument {
  doc: PMNode;
  baseline: SerialisationBaseline;
}

/** The first blocks of a long body, as the whole parse has them, with their spans. */
export interface ParsedHead {
  doc: PMNode;
  spans: BlockSpan[];
}

/** What a parse needs to know besides the body. */
export interface ParseOptions {
  /** Aborting rejects the parse with an "AbortError" and frees the worker for the next one. */
  signal?: AbortSignal;
  /**
   * Called once with the body's first blocks (at least `HEAD_CHARS` of it) before the whole
   * document is ready, when the worker parses the body and it is long enough to be cut.
   */
  onHead?: (head: ParsedHead) => void;
}

/** The text a long body's head holds at least: a few screens of blocks. */
export const HEAD_CHARS = 16 * 1024;

/** Bodies up to this many characters parse on the main thread: fast, even where the parser is slow. */
export const MAIN_THREAD_PARSE_CHARS = 16 * 1024;
/** A running parse that was aborted is given this long to finish before its worker is replaced. */
export const ABANDON_AFTER_MS = 250;

/** Parses on the calling thread; throws when the parser rejects the body. */
export function parseNow(body: string): ParsedDocument {
  const { doc } = parseBody(body);
  return { doc, baseline: buildBaseline(body) };
}

function abortError(): Error {
  const error = new Error('parse abandoned');
  error.name = 'AbortError';
  return error;
}

/** True for the rejection of an aborted parse. */
export function isAbandoned(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

interface Job {
  id: number;
  body: string;
  spansOnly: boolean;
  resolve(value: unknown): void;
  reject(error: unknown): void;
  signal?: AbortSignal;
  onAbort?: () => void;
  onHead?: (head: ParsedHead) => void;
  started: number;
  settled: boolean;
}

/** Parses bodies, all but small ones in a module worker started on first use. */
export class BodyParser {
  private worker: Worker | null = null;
  private workerFailed = false;
  private nextId = 1;
  private readonly queue: Job[] = [];
  private running: Job | null = null;
  /** Nodes of the blocks the worker named, by number (valid for the current worker only). */
  private nodes = new Map<number, PMNode>();
  /** Numbers the worker sent whose nodes are not (or no longer) kept here; told with the next request. */
  private forget: number[] = [];
  /** The numbers of the last document's blocks: what is kept of `nodes` while the worker is idle. */
  private lastBlocks: Int32Array = new Int32Array(0);
  /** Bodies the worker parsed (for checks that the worker really runs in the host). */
  workerParses = 0;
  /** Workers given up because an abandoned parse ran on (for checks). */
  workersReplaced = 0;

  constructor(private readonly makeWorker: (() => Worker) | null = defaultWorker) {}

  /** The parsed body; rejects when the parser rejects it or the parse is aborted. */
  parse(body: string, options: ParseOptions = {}): Promise<ParsedDocument> {
    return this.submit(body, false, options) as Promise<ParsedDocument>;
  }

  /** The baseline alone: the body's spans and reference flag over `blocks`, the document's own blocks. */
  async baseline(body: string, blocks: readonly PMNode[], options: ParseOptions = {}): Promise<SerialisationBaseline> {
    const reply = (await this.submit(body, true, options)) as ParsedDocument | { spans: BlockSpan[]; hasReferences: boolean };
    const { spans, hasReferences } = 'baseline' in reply ? reply.baseline : reply;
    const valid = spans.length > 0 && spans.length === blocks.length;
    return { body, spans: valid ? spans : [], blocks: valid ? [...blocks] : [], hasReferences };
  }

  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
    const jobs = [...(this.running ? [this.running] : []), ...this.queue.splice(0)];
    this.running = null;
    for (const job of jobs) this.finish(job, () => job.reject(new Error('parser stopped')));
  }

  private submit(body: string, spansOnly: boolean, { signal, onHead }: ParseOptions): Promise<unknown> {
    if (signal?.aborted) return Promise.reject(abortError());
    if (body.length <= MAIN_THREAD_PARSE_CHARS || !this.ensureWorker()) return settle(() => parseNow(body));
    return new Promise((resolve, reject) => {
      const job: Job = { id: this.nextId++, body, spansOnly, resolve, reject, signal, onHead, started: 0, settled: false };
      if (signal) {
        job.onAbort = () => this.abandon(job);
        signal.addEventListener('abort', job.onAbort, { once: true });
      }
      this.queue.push(job);
      this.pump();
    });
  }

  private ensureWorker(): Worker | null {
    if (this.worker || this.workerFailed || !this.makeWorker) return this.worker;
    try {
      const worker = this.makeWorker();
      worker.onmessage = (event: MessageEvent<ParseReply>) => {
        if (worker === this.worker) this.receive(event.data);
      };
      worker.onerror = (event) => {
        // A worker that cannot load: everything it holds is parsed here instead.
        event.preventDefault?.();
        if (worker === this.worker) this.failWorker();
      };
      this.worker = worker;
    } catch {
      this.workerFailed = true;
    }
    return this.worker;
  }

  /** Posts the next queued body when the worker is free. */
  private pump(): void {
    if (this.running) return;
    const job = this.queue.shift();
    if (!job) {
      this.pruneNodes();
      return;
    }
    const worker = this.ensureWorker();
    if (!worker) {
      this.finish(job, () => settle(() => parseNow(job.body)).then(job.resolve, job.reject));
      this.pump();
      return;
    }
    this.running = job;
    job.started = now();
    const request: ParseRequest = {
      id: job.id,
      body: job.body,
      forget: Int32Array.from(this.forget.splice(0)),
      spansOnly: job.spansOnly,
      headChars: job.onHead ? HEAD_CHARS : undefined,
    };
    worker.postMessage(request, [request.forget.buffer]);
  }

  private receive(reply: ParseReply): void {
    const job = this.running;
    if (!job || reply.id !== job.id) return;
    if (reply.ok && reply.head) {
      this.receiveHead(job, reply.keys!, reply.fresh, unpackSpans(reply.spans));
      return;
    }
    this.running = null;
    // An abandoned parse's new blocks are not built: the worker is told to send them again.
    if (job.settled && reply.ok && reply.keys) for (const key of reply.keys) if (!this.nodes.has(key)) this.forget.push(key);
    this.workerParses++;
    this.finish(job, () => {
      if (!reply.ok) job.reject(new Error(reply.message));
      else if (!reply.keys) job.resolve({ spans: unpackSpans(reply.spans), hasReferences: reply.hasReferences });
      else {
        try {
          job.resolve(this.documentOf(job.body, reply.keys, reply.fresh, unpackSpans(reply.spans), reply.hasReferences));
        } catch {
          // The two sides disagree on what is held here: the body goes again to a fresh worker.
          job.settled = false;
          this.queue.unshift(job);
          this.replaceWorker();
          return;
        }
      }
    });
    this.pump();
  }

  /**
   * The head of a running parse: its blocks are built and kept like a whole document's (so that
   * the whole one names them by number alone), and given to the caller once.
   */
  private receiveHead(job: Job, keys: Int32Array, packed: PackedBlocks, spans: BlockSpan[]): void {
    let doc: PMNode;
    try {
      doc = markdownSchema.nodes.doc.create(null, this.blocksOf(keys, packed));
    } catch {
      return;
    }
    const onHead = job.onHead;
    // Only once, and only to a caller still waiting: the blocks stay known for the whole reply.
    job.onHead = undefined;
    if (!job.settled && onHead) onHead({ doc, spans });
  }

  /** The blocks of a reply: known ones from `nodes`, the others rebuilt from `packed` in order. */
  private blocksOf(keys: Int32Array, packed: PackedBlocks): PMNode[] {
    const known = this.nodes;
    const blocks: PMNode[] = [];
    const fresh = unpackBlocks(packed);
    let next = 0;
    for (const key of keys) {
      // Numbers are unique within a reply, and `nodes` is left alone while a parse runs: a number
      // found here was held when the request went out, so its block came without JSON.
      let node = known.get(key);
      if (!node) {
        if (next >= fresh.length) throw new Error(`parse reply names unknown block ${key}`);
        node = fresh[next++]!;
        known.set(key, node);
      }
      blocks.push(node);
    }
    this.lastBlocks = keys;
    return blocks;
  }

  /** The document of a reply (see `blocksOf`) with its baseline. */
  private documentOf(body: string, keys: Int32Array, packed: PackedBlocks, spans: BlockSpan[], hasReferences: boolean): ParsedDocument {
    const blocks = this.blocksOf(keys, packed);
    const doc = markdownSchema.nodes.doc.create(null, blocks);
    const valid = spans.length === blocks.length;
    return { doc, baseline: { body, spans: valid ? spans : [], blocks: valid ? blocks : [], hasReferences } };
  }

  /** With nothing in flight, only the blocks of the last document are kept. */
  private pruneNodes(): void {
    // Rebuilding the map costs a pass over a long document: only once it holds twice what it keeps.
    if (this.nodes.size <= 2 * this.lastBlocks.length + 64) return;
    const keep = new Map<number, PMNode>();
    for (const key of this.lastBlocks) {
      const node = this.nodes.get(key);
      if (node) keep.set(key, node);
    }
    for (const key of this.nodes.keys()) if (!keep.has(key)) this.forget.push(key);
    this.nodes = keep;
  }

  /** An aborted parse: dropped from the queue, or given a moment to finish before its worker goes. */
  private abandon(job: Job): void {
    const queued = this.queue.indexOf(job);
    if (queued >= 0) {
      this.queue.splice(queued, 1);
      this.finish(job, () => job.reject(abortError()));
      return;
    }
    if (this.running !== job) return;
    this.finish(job, () => job.reject(abortError()));
    const giveUp = () => {
      if (this.running === job) this.replaceWorker();
    };
    const left = ABANDON_AFTER_MS - (now() - job.started);
    if (left <= 0) giveUp();
    else setTimeout(giveUp, left);
  }

  private replaceWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    this.running = null;
    this.nodes = new Map();
    this.forget = [];
    this.lastBlocks = new Int32Array(0);
    this.workersReplaced++;
    this.pump();
  }

  private failWorker(): void {
    this.workerFailed = true;
    this.worker?.terminate();
    this.worker = null;
    const jobs = [...(this.running ? [this.running] : []), ...this.queue.splice(0)];
    this.running = null;
    for (const job of jobs) this.finish(job, () => settle(() => parseNow(job.body)).then(job.resolve, job.reject));
  }

  /** Settles a job once: its abort listener goes, and a job already settled is left alone. */
  private finish(job: Job, settleJob: () => void): void {
    if (job.settled) return;
    job.settled = true;
    if (job.onAbort) job.signal?.removeEventListener('abort', job.onAbort);
    settleJob();
  }
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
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
