/**
 * One document's way to and from the disk: reading it (with the size prompt) and turning its text
 * into what the editors load, writing it back with Save and Save As, the baseline of what was
 * written, and the conflict a refused write records.
 *
 * A save takes the content and the document's revision together, at once, and records that
 * revision on the document it wrote when the host answers (`OpenDocument.saved`), whatever the
 * user did in between. Writes of one document run one after the other, each passing the time the
 * one before got back, so a second Ctrl+S pressed while a write is on its way is no conflict.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { errorCode, isHostError, type HostClient } from '../host';
import type { ReadResult } from '../host/types';
import { emptyBaseline, fitsRichView, markdownSchema, splitFrontMatter, type SerialisationBaseline } from '../markdown/index';
import type { BodyParser, ParsedDocument, ParsedHead } from './bodyParser';
import { joinForSave } from './documents';
import type { LoadedText, OpenDocument } from './openDocument';
import { isPlainTextDocument } from './paths';
import type { ConflictState, Prompt, PromptAnswer } from './shellState';

/** A text made ready for the editors. */
export interface PreparedText {
  text: LoadedText;
  plainText: boolean;
  /** The rich document: null for plain text, an empty one when the body failed to parse. */
  doc: PMNode | null;
  parseFailed: boolean;
  /**
   * Set when `doc` holds only the first blocks of a long body: the text prepared in full, once
   * the whole body is parsed (never rejects; a failure is `parseFailed`).
   */
  rest?: Promise<PreparedText>;
}

/** What a save writes: the current body, and the rich document it was written from (when it was). */
export interface DocumentContent {
  body: string;
  writtenDoc: PMNode | null;
}

/** The open limit of a path, and whether the user was already asked about going above it. */
export interface SizeCheck {
  limit: number;
  asked: boolean;
}

export type SaveOutcome =
  /** A plain Save of a clean document that has a path: nothing written. */
  | { kind: 'unchanged' }
  /** The Save dialog was cancelled. */
  | { kind: 'cancelled' }
  | {
      kind: 'written';
      path: string;
      /** The path before the write (null for a document that was untitled). */
      previousPath: string | null;
      text: string;
      wasPlain: boolean;
      writtenDoc: PMNode | null;
    };

/** What the lifecycle needs from the shell. */
export interface LifecycleParts {
  host: Pick<HostClient, 'authorizePath' | 'stat' | 'read' | 'write' | 'pickSavePath'>;
  parser: BodyParser;
  ask(prompt: Prompt): Promise<PromptAnswer>;
  /** The size above which opening `path` asks first. */
  openLimit(path: string): number;
  /** "app.untitled" in the UI language. */
  untitledName(): string;
  /** True while `doc` is the active document. */
  isActive(doc: OpenDocument): boolean;
  /** The conflict state changed. */
  changed(): void;
}

export const emptyRichDocument = (): PMNode => markdownSchema.nodes.doc.create(null, markdownSchema.nodes.paragraph.create());

export class DocumentLifecycle {
  private conflictState: ConflictState | null = null;
  private readonly writes = new WeakMap<OpenDocument, Promise<unknown>>();

  constructor(private readonly parts: LifecycleParts) {}

  /** What an outside change or a refused save recorded about the active file. */
  conflict(): ConflictState | null {
    return this.conflictState;
  }

  clearConflict(): void {
    if (this.conflictState === null) return;
    this.conflictState = null;
    this.parts.changed();
  }

  /** Resolves when the writes of `doc` asked for so far have come back. */
  writesSettled(doc: OpenDocument): Promise<void> {
    return (this.writes.get(doc) ?? Promise.resolve()).then(() => undefined);
  }

  recordConflict(conflict: ConflictState): void {
    this.conflictState = conflict;
    this.parts.changed();
  }

  /**
   * A body parsed for the rich editor; rejects like a parse failure when the document nests
   * deeper than the rich view renders (it is then edited as source text).
   */
  async parseForRich(body: string, signal?: AbortSignal, onHead?: (head: ParsedHead) => void): Promise<ParsedDocument> {
    const parsed = await this.parts.parser.parse(body, { signal, onHead });
    if (!fitsRichView(parsed.doc)) throw new Error('too deep for the rich view');
    return parsed;
  }

  /**
   * Splits a text and parses its body as at open; a parse failure leaves an empty rich document.
   * `progressive`: a long body resolves with its first blocks as soon as the worker has them, and
   * `rest` with the whole.
   */
  async prepare(raw: string, path: string | null, signal?: AbortSignal, { progressive = false } = {}): Promise<PreparedText> {
    const plainText = isPlainTextDocument(path);
    const draft = splitFrontMatter(raw, plainText);
    const loaded = (baseline: SerialisationBaseline) => ({ draft, styleSource: raw, baseline });
    if (plainText) return { text: loaded(emptyBaseline(draft.body)), plainText, doc: null, parseFailed: false };
    let headed: (head: ParsedHead) => void = () => undefined;
    const head = new Promise<ParsedHead>((resolve) => (headed = resolve));
    const whole = this.parseForRich(draft.body, signal, progressive ? headed : undefined).then(
      (parsed): PreparedText => ({ text: loaded(parsed.baseline), plainText, doc: parsed.doc, parseFailed: false }),
      (): PreparedText => ({ text: loaded(emptyBaseline(draft.body)), plainText, doc: emptyRichDocument(), parseFailed: true }),
    );
    if (!progressive) return whole;
    const first = await Promise.race([whole, head]);
    if ('text' in first) return first;
    // Until the rest is in, the line map reads the head's blocks against their spans in the body.
    const blocks: PMNode[] = [];
    first.doc.forEach((block) => blocks.push(block));
    const baseline = { body: draft.body, spans: first.spans, blocks, hasReferences: false };
    return { text: loaded(baseline), plainText, doc: first.doc, parseFailed: false, rest: whole };
  }

  /**
   * The size check before opening `path`: above the limit of its kind the user is asked first.
   * Null when they cancelled; otherwise what `read` needs to check the size again.
   */
  async checkSize(path: string): Promise<SizeCheck | null> {
    const limit = this.parts.openLimit(path);
    const stat = await this.parts.host.stat(path);
    const asked = stat.size > limit;
    if (asked && !(await this.goOnAbove(path, stat.size, limit))) return null;
    return { limit, asked };
  }

  /**
   * Reads `path` and prepares its text. A file found grown past the limit asks now, unless the
   * user already went on. Null when they cancelled.
   */
  async read(path: string, size: SizeCheck, signal: AbortSignal, progressive = false): Promise<{ read: ReadResult; prepared: PreparedText } | null> {
    const read = await this.parts.host.read(path);
    if (read.size > size.limit && !size.asked && !(await this.goOnAbove(path, read.size, size.limit))) return null;
    return { read, prepared: await this.prepare(read.content, path, signal, { progressive }) };
  }

  private async goOnAbove(path: string, size: number, limit: number): Promise<boolean> {
    return (await this.parts.ask({ kind: 'tooLarge', path, size, limit })) === 'continue';
  }

  /**
   * Save (or Save As) of `doc`: `content` is taken when the save starts, with the revision it
   * belongs to. Throws the host's error, after recording a refused plain save as the conflict.
   * `overwrite` writes over the file whatever changed on disk (and writes a clean document too).
   */
  async save(doc: OpenDocument, saveAs: boolean, content: () => DocumentContent, { overwrite = false } = {}): Promise<SaveOutcome> {
    const { host } = this.parts;
    if (!saveAs && !overwrite && !doc.dirty && doc.path) return { kind: 'unchanged' };
    // A document shown from its first blocks is written once the rest is in, never before.
    if (doc.partial) {
      await doc.whole();
      if (!this.parts.isActive(doc)) return { kind: 'cancelled' };
    }
    const loaded = doc.text;
    if (!loaded) throw new Error('save: the document is not loaded');
    const revision = doc.revision;
    const { body, writtenDoc } = content();
    const text = joinForSave({ ...loaded.draft, body });
    const previousPath = doc.path;
    let path = previousPath;
    if (saveAs || !path) {
      const picked = await host.pickSavePath(path ?? `${this.parts.untitledName()}.md`);
      if (!picked) return { kind: 'cancelled' };
      await host.authorizePath(picked);
      path = picked;
    }
    const target = path;
    const plainSave = !saveAs && previousPath !== null;
    const wasPlain = doc.plainText;
    const stat = await this.afterEarlierWrites(doc, async () => {
      try {
        return await host.write(target, text, plainSave && !overwrite ? doc.baseMtime : null);
      } catch (error) {
        if (this.parts.isActive(doc)) this.recordRefusal(error, plainSave);
        throw error;
      }
    });
    doc.saved({ revision, path: target, text, mtime: stat.mtime, size: stat.size });
    if (this.parts.isActive(doc)) this.clearConflict();
    return { kind: 'written', path: target, previousPath, text, wasPlain, writtenDoc };
  }

  private recordRefusal(error: unknown, plainSave: boolean): void {
    const code = errorCode(error);
    if (code === 'conflict') {
      const mtime = isHostError(error) && typeof error.actualMtime === 'number' ? error.actualMtime : null;
      this.recordConflict({ kind: 'modified', source: 'save', mtime });
    } else if (code === 'not_found' && plainSave) {
      this.recordConflict({ kind: 'deleted', source: 'save', mtime: null });
    }
  }

  /** Runs `write` once the writes of `doc` asked for before it have ended. */
  private afterEarlierWrites<T>(doc: OpenDocument, write: () => Promise<T>): Promise<T> {
    const run = (this.writes.get(doc) ?? Promise.resolve()).then(write);
    this.writes.set(doc, run.catch(() => undefined));
    return run;
  }

  /**
   * Replaces the baseline of a saved Markdown document by one of the written text, once it is
   * built: the written body's spans over the editor's own blocks when the body was written from
   * them (only the spans cross from the worker), else the body parsed anew. Dropped when the
   * document has been loaded or written again meanwhile.
   */
  async rebaseline(doc: OpenDocument, written: string, writtenDoc: PMNode | null, signal: AbortSignal): Promise<boolean> {
    const body = doc.text?.draft.body;
    if (body === undefined) return false;
    const baseline = await this.baselineOf(body, writtenDoc, signal);
    if (doc.text?.styleSource !== written) return false;
    doc.rebaselined(baseline);
    return true;
  }

  private async baselineOf(body: string, writtenDoc: PMNode | null, signal: AbortSignal): Promise<SerialisationBaseline> {
    const { parser } = this.parts;
    try {
      if (writtenDoc) {
        const blocks: PMNode[] = [];
        writtenDoc.forEach((block) => blocks.push(block));
        const baseline = await parser.baseline(body, blocks, { signal });
        if (baseline.spans.length > 0) return baseline;
      }
      return (await parser.parse(body, { signal })).baseline;
    } catch {
      return emptyBaseline(body);
    }
  }
}
