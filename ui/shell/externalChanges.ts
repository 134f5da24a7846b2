/**
 * Other programs touching the open file: the watcher's reports ("app://fs-changed") and the
 * refusals of a save become one conflict record for the active document, answered by Reload,
 * Keep, Overwrite or Save As.
 *
 * The application's own writes never ask: an event is measured against the times the document was
 * read or written at by the application, and an event that arrives while a write of the document
 * is on its way waits for that write to come back first (its time may be the one the event reports).
 */

import type { FsChangedEvent } from '../host/types';
import type { OpenDocument } from './openDocument';
import { baseName, samePath } from './paths';
import type { ConflictState, Prompt, PromptAnswer } from './shellState';

/** What the watcher's event is measured against: the active document as last read or written. */
export interface WatchedDocument {
  path: string | null;
  /** The times the application itself read or wrote the file at, the last one among them. */
  ownMtimes: readonly number[];
  /** The time of an outside version the user chose to keep their edits over, or null. */
  acknowledgedMtime: number | null;
}

/** The record a watcher event makes for the active document, or null when it is ignored. */
export function watchRecord(event: FsChangedEvent, doc: WatchedDocument | null, reloading: boolean): ConflictState | null {
  if (!doc || !doc.path || reloading || !samePath(event.path, doc.path)) return null;
  if (!event.exists) return { kind: 'deleted', source: 'watch', mtime: null };
  if (event.mtime !== null && doc.ownMtimes.includes(event.mtime)) return null;
  if (doc.acknowledgedMtime !== null && event.mtime === doc.acknowledgedMtime) return null;
  return { kind: 'modified', source: 'watch', mtime: event.mtime };
}

export type ConflictAction = 'reload' | 'overwrite' | 'keep' | 'saveAs';

/** How a record is put to the user: a modal question for an outside edit the watcher saw, else a banner. */
export function presentation(conflict: ConflictState): { kind: 'ask' } | { kind: 'banner'; actions: ConflictAction[]; emphasised: ConflictAction } {
  if (conflict.kind === 'modified' && conflict.source === 'watch') return { kind: 'ask' };
  if (conflict.kind === 'deleted') return { kind: 'banner', actions: ['keep', 'saveAs'], emphasised: 'saveAs' };
  const middle: ConflictAction = conflict.source === 'save' ? 'overwrite' : 'keep';
  return { kind: 'banner', actions: ['reload', middle, 'saveAs'], emphasised: middle === 'overwrite' ? 'overwrite' : 'saveAs' };
}

export interface ExternalParts {
  activeDocument(): OpenDocument | null;
  conflict(): ConflictState | null;
  record(conflict: ConflictState): void;
  clearConflict(): void;
  /** Resolves when the writes of `doc` asked for so far have come back. */
  writesSettled(doc: OpenDocument): Promise<void>;
  ask(prompt: Prompt): Promise<PromptAnswer>;
  /** Resolves when no prompt is on screen. */
  promptsIdle(): Promise<void>;
  /** Reads the active document's file again into its editors; false when cancelled or failed. */
  reloadFromDisk(doc: OpenDocument): Promise<boolean>;
  /** Writes the current content over the file, whatever is on disk. */
  overwrite(): Promise<boolean>;
  saveAs(): Promise<boolean>;
  clearStatus(): void;
}

export class ExternalChanges {
  /** Outside versions the user chose to keep their edits over, by document. */
  private readonly acknowledged = new WeakMap<OpenDocument, number>();
  private reloading = false;
  /** Moves on with every event, so that only the newest deferred one is looked at. */
  private serial = 0;

  constructor(private readonly parts: ExternalParts) {}

  /** The watcher reported a change of the watched file. */
  async fsChanged(event: FsChangedEvent): Promise<void> {
    const doc = this.parts.activeDocument();
    if (!doc) return;
    const serial = ++this.serial;
    await this.parts.writesSettled(doc);
    if (serial !== this.serial || this.parts.activeDocument() !== doc) return;
    const record = watchRecord(event, this.watched(doc), this.reloading);
    if (!record) return;
    this.parts.record(record);
    if (presentation(record).kind === 'ask') await this.ask(doc, record);
  }

  private watched(doc: OpenDocument): WatchedDocument {
    return { path: doc.path, ownMtimes: doc.ownMtimes, acknowledgedMtime: this.acknowledged.get(doc) ?? null };
  }

  /** The modal question: Reload, or Later (clean) / Keep (dirty). */
  private async ask(doc: OpenDocument, record: ConflictState): Promise<void> {
    await this.parts.promptsIdle();
    if (this.parts.conflict() !== record || this.parts.activeDocument() !== doc) return;
    const answer = await this.parts.ask({ kind: 'reload', name: baseName(doc.path ?? ''), dirty: doc.dirty });
    if (this.parts.conflict() !== record) return;
    if (answer === 'reload') await this.reload();
    else this.keep();
  }

  /** Keep (or Later): this outside version does not ask again; a later one does. */
  keep(): void {
    const doc = this.parts.activeDocument();
    const record = this.parts.conflict();
    if (doc && record?.mtime != null) this.acknowledged.set(doc, record.mtime);
    this.parts.clearConflict();
    this.parts.clearStatus();
  }

  /** Reads the file again; one reload at a time, never for an untitled document. */
  async reload(): Promise<boolean> {
    const doc = this.parts.activeDocument();
    if (!doc?.path || this.reloading) return false;
    this.reloading = true;
    try {
      const reloaded = await this.parts.reloadFromDisk(doc);
      if (reloaded) this.acknowledged.delete(doc);
      return reloaded;
    } finally {
      this.reloading = false;
    }
  }

  async overwrite(): Promise<boolean> {
    return this.parts.overwrite();
  }

  async saveAs(): Promise<boolean> {
    this.parts.clearConflict();
    return this.parts.saveAs();
  }

  run(action: ConflictAction): Promise<boolean> | void {
    switch (action) {
      case 'reload':
        return this.reload();
      case 'overwrite':
        return this.overwrite();
      case 'keep':
        return this.keep();
      case 'saveAs':
        return this.saveAs();
    }
  }
}
