/**
 * One open document, from the moment its tab opens until it closes: the file it belongs to, the
 * time and size the host last reported for it, its kind, the text it was loaded from, and its
 * edits.
 *
 * Edits are counted, not inferred. Every edit increments `revision`; a save records the revision
 * it wrote, with the time and size the host reported back, on the document it wrote, wherever the
 * user is by the time the write returns. The document is clean exactly when its revision is the
 * saved one, so an edit made while a write is on its way keeps it dirty, and a save finishing for
 * a tab the user has left still brings that tab up to date.
 *
 * While its tab is active the document holds its loaded text (`text`: the split draft, the text
 * as on disk for style detection, the serialisation baseline); the editors hold the current
 * content. When the user leaves the tab, that content is joined back into `raw`, and the loaded
 * text is dropped until the tab is shown again.
 */

import { emptyBaseline, splitFrontMatter, type DocumentDraft, type SerialisationBaseline } from '../markdown/index';
import type { ActiveDocument, DocumentTab } from './documents';
import { isPlainTextDocument } from './paths';

/** The text a document's editors were loaded from. */
export interface LoadedText {
  draft: DocumentDraft;
  /** The full text as last read from or written to disk (style detection, fallback serialisation). */
  styleSource: string;
  baseline: SerialisationBaseline;
}

/** What the host reported for a file read or written. */
export interface FileFacts {
  path: string | null;
  mtime: number;
  size: number;
}

/** A finished write: the revision it wrote, where, the text and what the host reported back. */
export interface WrittenRevision {
  revision: number;
  path: string;
  text: string;
  mtime: number;
  size: number;
}

/** How many of the application's own file times a document remembers. */
const KNOWN_MTIMES = 8;

export class OpenDocument {
  private filePath: string | null;
  private mtime: number;
  private size: number;
  private edits = 0;
  private savedEdits = 0;
  private loadedText: LoadedText | null = null;
  private leftText: string;
  private leftScrollTop = 0;
  /** The body failed to parse: the document is shown in source mode only. */
  parseFailed: boolean;
  /** The times of the file as this application last read or wrote it, newest last (a few kept). */
  private knownMtimes: number[] = [];
  private entryCache: DocumentTab | null = null;
  private viewCache: ActiveDocument | null = null;
  private rest: Promise<void> | null = null;

  constructor(
    readonly id: string,
    facts: FileFacts,
    /** The full text it opens with. */
    raw: string,
    parseFailed = false,
  ) {
    this.filePath = facts.path;
    this.mtime = facts.mtime;
    this.size = facts.size;
    this.remember(facts.mtime);
    this.leftText = raw;
    this.parseFailed = parseFailed;
  }

  get path(): string | null {
    return this.filePath;
  }

  /** The time to pass as `expectedMtime` on the next plain save. */
  get baseMtime(): number {
    return this.mtime;
  }

  /**
   * The times the application itself gave the file by its reads and writes: the watcher may
   * report an earlier one of two quick writes after the later one came back.
   */
  get ownMtimes(): readonly number[] {
    return this.knownMtimes;
  }

  private remember(mtime: number): void {
    this.knownMtimes = [...this.knownMtimes.slice(-(KNOWN_MTIMES - 1)), mtime];
  }

  get sizeBytes(): number {
    return this.size;
  }

  /** Not a Markdown path: source mode only, no rich editor. */
  get plainText(): boolean {
    return isPlainTextDocument(this.filePath);
  }

  get revision(): number {
    return this.edits;
  }

  get dirty(): boolean {
    return this.edits !== this.savedEdits;
  }

  /**
   * The editors show the first blocks only, and the rest of the document is on its way: `work`
   * ends when it is in (or no longer expected). Nothing written from the rich document may be
   * taken before then.
   */
  filling(work: Promise<void>): void {
    const rest = work.finally(() => {
      if (this.rest === rest) this.rest = null;
    });
    this.rest = rest;
  }

  /** True while the rest of the document is on its way (see `filling`). */
  get partial(): boolean {
    return this.rest !== null;
  }

  /** Resolves once the editors hold the whole document (at once when they do). */
  whole(): Promise<void> {
    return this.rest ?? Promise.resolve();
  }

  /** The text the editors were loaded from, while the tab is active; null while it is not. */
  get text(): LoadedText | null {
    return this.loadedText;
  }

  /** The full text kept while the tab is not active (the current content joined when it was left). */
  get raw(): string {
    return this.leftText;
  }

  /** An edit in either editor; true when it made the document dirty. */
  edited(): boolean {
    const wasDirty = this.dirty;
    this.edits++;
    return !wasDirty;
  }

  /** The editors show `text` now (the tab was opened or activated). */
  loaded(text: LoadedText): void {
    this.loadedText = text;
  }

  /** The user leaves the tab: `raw` is its current content, `scrollTop` the rich pane's offset. */
  left(raw: string, scrollTop: number): void {
    this.leftText = raw;
    this.leftScrollTop = scrollTop;
    this.loadedText = null;
  }

  /** The file was read again: the document is clean, with the text and the facts read. */
  reloaded(facts: { mtime: number; size: number }, text: LoadedText): void {
    this.savedEdits = this.edits;
    this.mtime = facts.mtime;
    this.size = facts.size;
    this.remember(facts.mtime);
    this.loadedText = text;
  }

  /** A baseline built for the text as written replaces the interim one. */
  rebaselined(baseline: SerialisationBaseline): void {
    if (this.loadedText) this.loadedText = { ...this.loadedText, baseline };
  }

  /**
   * A write of this document ended. The document is clean unless it was edited after the written
   * revision was taken. A loaded text takes the written text as its disk text; the baseline stays
   * until a new one is built (it writes the same text), empty for a document that became plain text.
   */
  saved(written: WrittenRevision): void {
    this.savedEdits = Math.max(this.savedEdits, written.revision);
    if (written.path !== this.filePath) this.knownMtimes = [];
    this.filePath = written.path;
    this.mtime = written.mtime;
    this.remember(written.mtime);
    this.size = written.size;
    const text = this.loadedText;
    if (!text) return;
    const draft = splitFrontMatter(written.text, this.plainText);
    this.loadedText = {
      draft,
      styleSource: written.text,
      baseline: this.plainText ? emptyBaseline(draft.body) : text.baseline,
    };
  }

  /** The tab list's entry: a snapshot of what the tab was left with, its flags live. */
  entry(): DocumentTab {
    const next: DocumentTab = {
      id: this.id,
      path: this.filePath,
      baseMtime: this.mtime,
      sizeBytes: this.size,
      dirty: this.dirty,
      raw: this.leftText,
      scrollTop: this.leftScrollTop,
      parseFailed: this.parseFailed,
    };
    if (!this.entryCache || !sameFields(this.entryCache, next)) this.entryCache = next;
    return this.entryCache;
  }

  /** The live state as the view shows it, or null while the tab is not active. */
  view(): ActiveDocument | null {
    const text = this.loadedText;
    if (!text) return null;
    const next: ActiveDocument = {
      path: this.filePath,
      baseMtime: this.mtime,
      draft: text.draft,
      styleSource: text.styleSource,
      baseline: text.baseline,
      sizeBytes: this.size,
      plainText: this.plainText,
      dirty: this.dirty,
    };
    if (!this.viewCache || !sameFields(this.viewCache, next)) this.viewCache = next;
    return this.viewCache;
  }
}

/** Field by field, by identity: the cached record stands while nothing in it changed. */
function sameFields<T extends object>(a: T, b: T): boolean {
  return (Object.keys(b) as (keyof T)[]).every((key) => Object.is(a[key], b[key]));
}
