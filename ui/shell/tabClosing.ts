/**
 * Closing tabs and the window without losing an edit: the unsaved-changes prompt for one
 * document, the close-many prompt for several, where the focus goes after a close, and the
 * window-close loop that asks about every unsaved tab in turn before the window may go.
 */

import { activeAfterCloseMany, closeManyIds, indexAfterClose, type CloseManyKind } from './documents';
import type { OpenDocument } from './openDocument';
import type { ShellPrompts } from './shellPrompts';
import type { TabSet } from './tabSet';

export interface ClosingParts {
  tabs: TabSet;
  prompts: ShellPrompts;
  /** The browser fallback, whose window asks with its own dialog. */
  browser: boolean;
  /** The name a document is shown by ("app.untitled" for an untitled one). */
  name(doc: OpenDocument): string;
  /** Activates a tab and waits (bounded) for it to show; true when it did. */
  activateAndWait(id: string): Promise<boolean>;
  /** Shows the tab `id` in place of the active one, which was closed. */
  showTab(id: string): Promise<boolean>;
  /** No tab is left open. */
  becomeEmpty(): void;
  /** A plain Save of the active document; true when written or nothing needed writing. */
  save(): Promise<boolean>;
}

export class TabClosing {
  private pendingDiscard: Promise<boolean> | null = null;
  private closeConfirmed = false;

  constructor(private readonly parts: ClosingParts) {}

  /** True while any tab has unsaved changes. */
  hasUnsavedTabs(): boolean {
    return this.parts.tabs.all().some((doc) => doc.dirty);
  }

  /** Asks about the active document's unsaved changes; true to go on. One prompt at a time. */
  askBeforeDiscard(): Promise<boolean> {
    if (this.pendingDiscard) return this.pendingDiscard;
    const { parts } = this;
    const active = parts.tabs.active();
    if (!active?.dirty) return Promise.resolve(true);
    this.pendingDiscard = (async () => {
      const answer = await parts.prompts.ask({ kind: 'unsaved', name: parts.name(active) });
      if (answer === 'dontSave') return true;
      if (answer === 'save') return parts.save();
      return false;
    })().finally(() => {
      this.pendingDiscard = null;
    });
    return this.pendingDiscard;
  }

  async closeTab(id: string): Promise<void> {
    const { parts } = this;
    if (!(await parts.activateAndWait(id)) || !(await this.askBeforeDiscard())) return;
    const ids = parts.tabs.all().map((doc) => doc.id);
    const index = ids.indexOf(id);
    if (index < 0) return;
    const nextIndex = indexAfterClose(index, ids.length);
    parts.tabs.close(new Set([id]));
    if (nextIndex === null) parts.becomeEmpty();
    else await parts.showTab(parts.tabs.all()[nextIndex]!.id);
  }

  /** Close Others / to the Right / Unmodified / All, asking once about the unsaved ones. */
  async closeMany(kind: CloseManyKind, clickedId: string): Promise<void> {
    const { parts } = this;
    const { tabs } = parts;
    const ids = closeManyIds(kind, tabs.entries(), clickedId, (tab) => tab.dirty);
    if (ids.length === 0) return;
    const unsaved = tabs.all().filter((doc) => ids.includes(doc.id) && doc.dirty);
    if (unsaved.length > 0) {
      const names = unsaved.map((doc) => parts.name(doc)).join('、');
      const answer = await parts.prompts.ask({ kind: 'closeMany', count: unsaved.length, names });
      if (answer === 'cancel') return;
      if (answer === 'save') {
        for (const doc of unsaved) {
          if (!(await parts.activateAndWait(doc.id)) || !(await parts.save())) return;
        }
      }
    }
    const closed = new Set(ids);
    const activeId = tabs.activeId();
    const nextActive = activeAfterCloseMany(tabs.entries(), closed, activeId);
    tabs.close(closed);
    if (nextActive === null) parts.becomeEmpty();
    else if (nextActive !== activeId) await parts.showTab(nextActive);
  }

  /**
   * The window's close request: true to keep the window. With unsaved tabs the user is asked
   * about the active one, then about every other unsaved one in tab order; once all are answered
   * the window may close, and a later request passes at once.
   */
  onCloseRequested(): boolean | Promise<boolean> {
    if (this.closeConfirmed || !this.hasUnsavedTabs()) return false;
    if (this.parts.browser) return true;
    return (async () => {
      const { parts } = this;
      if (!(await this.askBeforeDiscard())) return true;
      for (const doc of [...parts.tabs.all()]) {
        if (doc.id === parts.tabs.activeId() || !doc.dirty) continue;
        if (!(await parts.activateAndWait(doc.id)) || !(await this.askBeforeDiscard())) return true;
      }
      this.closeConfirmed = true;
      return false;
    })();
  }
}
