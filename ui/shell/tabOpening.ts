/**
 * Bringing a document into view: opening a path (a file is never open twice), a new untitled
 * document, activating another tab, and the empty shell once the last tab is closed. The document
 * left keeps its current content; the one shown goes into the editors. What the active document
 * decides for the window follows it: the title, the watched file and the tree root.
 *
 * Each move starts the work for the new document: a slower move asked for earlier, and the parses
 * still running for the document left, are given up.
 */

import type { HostClient } from '../host';
import { emptyBaseline } from '../markdown/index';
import type { DocumentLifecycle, PreparedText } from './documentLifecycle';
import { emptyRichDocument } from './documentLifecycle';
import { cycledIndex, displayName, joinForSave, windowTitle } from './documents';
import type { Feedback } from './feedback';
import { nextFrame } from './frames';
import type { ModeController } from './modeController';
import { OpenDocument } from './openDocument';
import { samePath } from './paths';
import type { ShellPrompts } from './shellPrompts';
import type { StatusMessage } from './shellState';
import type { TabSet } from './tabSet';
import type { ShellWorkspace } from './workspace';

/** An open that takes longer than this shows its progress. */
const PROGRESS_DELAY_MS = 250;
/** Closing and the window-close loop wait this many frames for an activation to show. */
const ACTIVATION_FRAMES = 20;
/** A reload waits this many frames for the rebuilt rich pane. */
const RELOAD_FRAMES = 30;

/** How far down its scrollable range a pane is (0 when it cannot scroll). */
function scrollFraction(pane: HTMLElement | null): number {
  const range = pane ? pane.scrollHeight - pane.clientHeight : 0;
  return pane && range > 0 ? pane.scrollTop / range : 0;
}

export interface OpeningParts {
  host: Pick<HostClient, 'authorizePath' | 'pickTextFile' | 'setTitle' | 'watchFile' | 'unwatchFile'>;
  tabs: TabSet;
  lifecycle: DocumentLifecycle;
  modes: ModeController;
  prompts: ShellPrompts;
  feedback: Feedback;
  workspace: ShellWorkspace;
  /** A document opened from outside: the outline shows unless the user chose a panel before. */
  openedFromOutside(): void;
  /** The caret's file line and column, or null when the caret is not in the document. */
  caretPosition(): { line: number; column: number } | null;
  t(key: string): string;
  showError(error: unknown): void;
  /** Runs `change` over several parts and renders once. */
  batch(change: () => void): void;
  changed(): void;
}

export class TabOpening {
  private loadToken = 0;
  private documentWork = new AbortController();
  private watchedPath: string | null = null;
  private progress: { name: string } | null = null;
  /** Documents shown from their first blocks before the rest was parsed (for checks). */
  headsShown = 0;

  constructor(private readonly parts: OpeningParts) {}

  /** A slow open in progress: the name shown with the progress bar. */
  loading(): { name: string } | null {
    return this.progress;
  }

  /** Aborted when the user moves to another document: parses for the one left are given up. */
  signal(): AbortSignal {
    return this.documentWork.signal;
  }

  private beginDocumentWork(): AbortSignal {
    this.documentWork.abort();
    this.documentWork = new AbortController();
    return this.documentWork.signal;
  }

  /** Runs `work` with a progress bar for `name` once it takes longer than a moment. */
  private async withProgress<T>(name: string, work: () => Promise<T>): Promise<T> {
    const show = (progress: { name: string } | null) => {
      this.progress = progress;
      this.parts.changed();
    };
    const timer = setTimeout(() => show({ name }), PROGRESS_DELAY_MS);
    try {
      return await work();
    } finally {
      clearTimeout(timer);
      if (this.progress) show(null);
    }
  }

  /** Opens a path (authorising it first, unless `authorized`); true when the document is now active. */
  async openPath(path: string, { authorized = false } = {}): Promise<boolean> {
    const { parts } = this;
    const { tabs, lifecycle } = parts;
    try {
      if (!authorized) await parts.host.authorizePath(path);
      const active = tabs.active();
      if (active?.path && samePath(active.path, path)) return true;
      const existing = tabs.withPath(path);
      if (existing) return this.activateTab(existing.id);
      const size = await lifecycle.checkSize(path);
      if (!size) return false;
      const token = ++this.loadToken;
      const signal = this.beginDocumentWork();
      const result = await this.withProgress(displayName(path, ''), () => lifecycle.read(path, size, signal, true));
      if (!result || token !== this.loadToken) return false;
      const { read, prepared } = result;
      const doc = new OpenDocument(tabs.idForNew(), { path, mtime: read.mtime, size: read.size }, read.content, prepared.parseFailed);
      this.show(doc, prepared, prepared.parseFailed ? { key: 'app.parseFailed' } : prepared.rest ? { key: 'app.loadingRest' } : null);
      if (prepared.rest) {
        this.headsShown++;
        doc.filling(this.fillIn(doc, token, prepared, prepared.rest));
      }
      await parts.workspace.pushRecent(path, true);
      return true;
    } catch (error) {
      parts.showError(error);
      return false;
    }
  }

  /** As openPath; then the outline panel unless the user chose a panel before. */
  async openFromOutside(path: string): Promise<boolean> {
    const opened = await this.openPath(path);
    if (opened) this.parts.openedFromOutside();
    return opened;
  }

  /**
   * Reads the active document's file again and shows it, clean, in place of what the editors
   * hold; the rich pane keeps its scroll position as a share of its range. False when the user
   * cancelled the size question, moved to another document meanwhile, or the read failed.
   */
  async reloadActive(doc: OpenDocument): Promise<boolean> {
    const { parts } = this;
    const path = doc.path;
    const still = () => parts.tabs.active() === doc && doc.path === path;
    if (!path) return false;
    try {
      const size = await parts.lifecycle.checkSize(path);
      if (!size || !still()) return false;
      const token = ++this.loadToken;
      const signal = this.beginDocumentWork();
      const result = await parts.lifecycle.read(path, size, signal);
      if (!result || token !== this.loadToken || !still()) return false;
      const { read, prepared } = result;
      const scroll = scrollFraction(parts.modes.richPane());
      const caret = parts.caretPosition();
      doc.parseFailed = prepared.parseFailed;
      doc.reloaded({ mtime: read.mtime, size: read.size }, prepared.text);
      this.show(doc, prepared, prepared.parseFailed ? { key: 'app.parseFailed' } : null, false);
      void this.restoreView(token, scroll, caret);
      return true;
    } catch (error) {
      parts.showError(error);
      return false;
    }
  }

  /**
   * Puts `raw` in place of the active document's text, as an edit: the editors are rebuilt on it
   * (with a baseline of that text) and the document is dirty, its path and times unchanged.
   */
  async replaceActiveText(doc: OpenDocument, raw: string): Promise<boolean> {
    const { parts } = this;
    const token = ++this.loadToken;
    const signal = this.beginDocumentWork();
    const prepared = await parts.lifecycle.prepare(raw, doc.path, signal);
    if (token !== this.loadToken || parts.tabs.active() !== doc) return false;
    doc.parseFailed = prepared.parseFailed;
    doc.edited();
    this.show(doc, prepared, { key: prepared.parseFailed ? 'app.parseFailed' : 'diff.applied' }, false);
    return true;
  }

  /**
   * Once the rebuilt editors are there (up to 30 frames): the caret back on its line, without
   * taking the focus, and the rich pane scrolled to the same share of its range.
   */
  private async restoreView(token: number, fraction: number, caret: { line: number; column: number } | null): Promise<void> {
    let placed = caret === null;
    for (let i = 0; i < RELOAD_FRAMES; i++) {
      await nextFrame();
      if (token !== this.loadToken) return;
      placed ||= this.parts.modes.revealFileLine(caret!.line, caret!.column, false);
      if (!placed) continue;
      const pane = this.parts.modes.richPane();
      const range = pane ? pane.scrollHeight - pane.clientHeight : 0;
      if (pane && range > 0 && pane.querySelector('.md-editor')) {
        pane.scrollTop = fraction * range;
        return;
      }
    }
  }

  /**
   * The rest of a document shown from its first blocks: once parsed, the rich editor takes it in
   * where the user is (the editors and the document stay as they are otherwise), and the line map
   * reads the whole baseline. A body that fails to parse after all is shown in source mode, as at
   * open. Dropped when the user moved on to another document or load meanwhile.
   */
  private async fillIn(doc: OpenDocument, token: number, head: PreparedText, rest: Promise<PreparedText>): Promise<void> {
    const whole = await rest;
    const { parts } = this;
    if (token !== this.loadToken || parts.tabs.active() !== doc || doc.text !== head.text) return;
    if (whole.parseFailed) {
      doc.parseFailed = true;
      this.show(doc, whole, { key: 'app.parseFailed' }, false);
      return;
    }
    parts.batch(() => {
      doc.rebaselined(whole.text.baseline);
      parts.modes.fillIn(head.doc!, whole.doc!);
      parts.feedback.clearStatusOf('app.loadingRest');
    });
  }

  /** The Open dialog, filtered to text files. */
  async openWithDialog(): Promise<boolean> {
    const path = await this.parts.host.pickTextFile();
    return path ? this.openPath(path) : false;
  }

  /** A new untitled document; the mode is kept (a source-showing mode starts on the empty text). */
  newDocument(): void {
    this.loadToken++;
    this.beginDocumentWork();
    const doc = new OpenDocument(this.parts.tabs.idForNew(), { path: null, mtime: 0, size: 0 }, '');
    const text = { draft: { frontMatter: null, body: '' }, styleSource: '', baseline: emptyBaseline('') };
    this.show(doc, { text, plainText: false, doc: emptyRichDocument(), parseFailed: false }, null, this.parts.modes.mode() !== 'browse');
  }

  /** Activates a tab; resolves true once it is shown. Ignored while the unsaved-changes prompt is open. */
  async activateTab(id: string): Promise<boolean> {
    const { tabs, modes } = this.parts;
    if (id === tabs.activeId()) return true;
    if (this.parts.prompts.current()?.kind === 'unsaved') return false;
    const target = tabs.get(id);
    if (!target) return false;
    const token = ++this.loadToken;
    const signal = this.beginDocumentWork();
    const name = displayName(target.path, this.parts.t('app.untitled'));
    const prepared = await this.withProgress(name, () => this.parts.lifecycle.prepare(target.raw, target.path, signal));
    if (token !== this.loadToken || !tabs.get(id)) return false;
    // A tab that failed to parse stays in source mode, with the text it holds now.
    target.parseFailed = prepared.parseFailed || target.parseFailed;
    const { parseFailed } = target;
    const doc = prepared.doc ?? (parseFailed ? emptyRichDocument() : null);
    this.show(target, { ...prepared, doc, parseFailed }, parseFailed ? { key: 'app.parseFailed' } : null);
    if (!prepared.plainText && !parseFailed && modes.mode() !== 'source') {
      await nextFrame();
      const pane = modes.richPane();
      if (pane && tabs.activeId() === id) pane.scrollTop = target.entry().scrollTop;
    }
    return tabs.activeId() === id;
  }

  /** Activates and waits (up to 20 frames) for the switch to show; true when it did. */
  async activateAndWait(id: string): Promise<boolean> {
    const { tabs } = this.parts;
    const shown = this.activateTab(id);
    for (let i = 0; i < ACTIVATION_FRAMES && tabs.activeId() !== id; i++) await Promise.race([shown, nextFrame()]);
    return (await shown) && tabs.activeId() === id;
  }

  cycleTab(step: 1 | -1): void {
    const { tabs } = this.parts;
    const docs = tabs.all();
    const index = cycledIndex(docs.findIndex((doc) => doc.id === tabs.activeId()), step, docs.length);
    if (index !== null) void this.activateTab(docs[index]!.id);
  }

  /** No tab is left: no active document, the source text cleared, "No file open". */
  becomeEmpty(): void {
    this.loadToken++;
    this.beginDocumentWork();
    const { parts } = this;
    parts.batch(() => {
      parts.tabs.activate(null);
      parts.modes.empty();
      parts.lifecycle.clearConflict();
      parts.feedback.setStatus({ key: 'app.noFile' });
      this.activePathChanged();
    });
  }

  /** The active document's current content, kept with it as the user leaves its tab. */
  private leave(doc: OpenDocument): void {
    const { modes } = this.parts;
    const text = doc.text;
    if (!text) return;
    let raw = text.styleSource;
    if (doc.dirty) {
      try {
        raw = joinForSave({ ...text.draft, body: modes.currentMarkdown() ?? text.draft.body });
      } catch {
        raw = joinForSave({ ...text.draft }) || text.styleSource;
      }
    }
    doc.left(raw, modes.scrollTopToKeep());
  }

  /** Shows `doc` in the editors in place of the active document, which keeps its content. */
  private show(doc: OpenDocument, prepared: PreparedText, status: StatusMessage | null, focus?: boolean): void {
    const { parts } = this;
    parts.batch(() => {
      const previous = parts.tabs.active();
      if (previous && previous !== doc) this.leave(previous);
      doc.loaded(prepared.text);
      parts.tabs.show(doc);
      parts.lifecycle.clearConflict();
      parts.feedback.reset({ error: null, status });
      parts.modes.load({
        body: prepared.text.draft.body,
        richDoc: prepared.doc,
        partial: prepared.rest !== undefined,
        plainText: prepared.plainText,
        parseFailed: doc.parseFailed,
        focus,
      });
      if (!previous || previous.path !== doc.path) this.activePathChanged();
      if (doc.path) parts.workspace.revealInTree(doc.path);
    });
  }

  /** The active document or its path changed: the window title, and the host watches the new file. */
  activePathChanged(): void {
    const { host } = this.parts;
    const path = this.parts.tabs.active()?.path ?? null;
    this.refreshTitle();
    if (path === this.watchedPath) return;
    if (this.watchedPath) host.unwatchFile().catch(() => undefined);
    this.watchedPath = path;
    if (path) host.watchFile(path).catch(() => undefined);
  }

  /** The window title: the active document's name (in the UI language for an untitled one). */
  refreshTitle(): void {
    this.parts.host.setTitle(windowTitle(this.parts.tabs.active(), this.parts.t('app.untitled'))).catch(() => undefined);
  }
}
