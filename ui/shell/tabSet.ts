/**
 * The open documents in tab order, which one is active, and the paths of closed tabs for
 * reopening. The documents themselves are `OpenDocument`s; the tab list the view renders is made
 * from them on demand, so a tab's dirty flag and file facts are always its document's own.
 */

import { canReuseActiveTab, pushReopen, tabIdCounter, type DocumentTab } from './documents';
import type { OpenDocument } from './openDocument';
import { samePath } from './paths';

export class TabSet {
  private docs: OpenDocument[] = [];
  private activeTabId: string | null = null;
  private reopenStack: string[] = [];
  private readonly nextId = tabIdCounter();
  private entriesCache: DocumentTab[] = [];

  /** `changed` is called after every change of the list, the active tab or the reopen stack. */
  constructor(private readonly changed: () => void) {}

  all(): readonly OpenDocument[] {
    return this.docs;
  }

  get(id: string): OpenDocument | null {
    return this.docs.find((doc) => doc.id === id) ?? null;
  }

  /** The document open on `path` (compared as the file system would), if any. */
  withPath(path: string): OpenDocument | null {
    return this.docs.find((doc) => doc.path !== null && samePath(doc.path, path)) ?? null;
  }

  activeId(): string | null {
    return this.activeTabId;
  }

  active(): OpenDocument | null {
    return this.activeTabId === null ? null : this.get(this.activeTabId);
  }

  /** The id for a document about to open: the active tab's when it is untitled, clean and empty, else a new one. */
  idForNew(): string {
    const active = this.active();
    if (active && canReuseActiveTab(active.view())) return active.id;
    return this.nextId();
  }

  /** Puts `doc` in place of the tab with its id (or at the end) and makes it the active one. */
  show(doc: OpenDocument): void {
    const at = this.docs.findIndex((entry) => entry.id === doc.id);
    if (at >= 0) this.docs = this.docs.map((entry) => (entry.id === doc.id ? doc : entry));
    else this.docs = [...this.docs, doc];
    this.activeTabId = doc.id;
    this.changed();
  }

  /** Makes the open tab `id` the active one (null: none). */
  activate(id: string | null): void {
    this.activeTabId = id;
    this.changed();
  }

  /** Closes `ids`: their paths go on the reopen stack in tab order; an active one leaves none active. */
  close(ids: ReadonlySet<string>): void {
    const closed = this.docs.filter((doc) => ids.has(doc.id));
    this.reopenStack = pushReopen(this.reopenStack, closed.map((doc) => doc.path));
    this.docs = this.docs.filter((doc) => !ids.has(doc.id));
    if (this.activeTabId !== null && ids.has(this.activeTabId)) this.activeTabId = null;
    this.changed();
  }

  /** The tabs in the order of `ids` (a drag in the tab bar); ids of no open tab are ignored. */
  reorder(ids: readonly string[]): void {
    const byId = new Map(this.docs.map((doc) => [doc.id, doc]));
    const ordered = ids.map((id) => byId.get(id)).filter((doc): doc is OpenDocument => !!doc);
    if (ordered.length !== this.docs.length) return;
    this.docs = ordered;
    this.changed();
  }

  reopen(): readonly string[] {
    return this.reopenStack;
  }

  /** Takes the newest closed path off the stack, or null when it is empty. */
  popReopen(): string | null {
    const path = this.reopenStack[this.reopenStack.length - 1];
    if (path === undefined) return null;
    this.reopenStack = this.reopenStack.slice(0, -1);
    this.changed();
    return path;
  }

  /** The tab list as the view renders it; the same array while no entry changed. */
  entries(): DocumentTab[] {
    const next = this.docs.map((doc) => doc.entry());
    const same = next.length === this.entriesCache.length && next.every((entry, i) => entry === this.entriesCache[i]);
    if (!same) this.entriesCache = next;
    return this.entriesCache;
  }
}
