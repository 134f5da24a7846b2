/**
 * The shell outside React: it composes the parts that each own their state (the tab set, one
 * document's lifecycle, the modes and editors, the prompts, tab closing, drops and links, the
 * feedback slots, the preferences) and turns them into the one record `UiShell` renders. It owns
 * what is left: the workspace around the documents (tree root, sidebar, recent files, the open
 * progress, the tab menu, the default-app offer), the subscriptions to the host, and the
 * operations that move the user from one document to another.
 */

import { subscribe, type HostClient, type Messages } from '../host';
import type { DropPosition, RecentItem } from '../host/types';
import { emptyBaseline, fitsRichView, parseBody } from '../markdown/index';
import { shellBlockServices, type BlockServices } from '../editor/blocks/index';
import type { RichEditorHandle } from '../editor/RichEditor';
import type { LanguageController } from '../settings/language';
import { ownsEveryExtension } from '../settings/assoc';
import type { SettingsStore } from '../settings/settingsStore';
import type { ShortcutStore } from '../settings/shortcutStore';
import { readItem, writeItem, type KeyValueStorage } from '../settings/storage';
import { STORAGE_KEYS } from '../settings/storageKeys';
import type { ThemeController } from '../settings/theme';
import { BodyParser } from './bodyParser';
import { CommandDispatcher, MODE_COMMANDS } from './commands';
import { DocumentLifecycle, emptyRichDocument, type PreparedText, type SaveOutcome } from './documentLifecycle';
import { cycledIndex, displayName, joinForSave, openLimitFor, recentMenuItems, windowTitle, type CloseManyKind, type DocumentTab } from './documents';
import { DropsAndLinks } from './dropsAndLinks';
import { Feedback } from './feedback';
import { nextFrame } from './frames';
import type { SourceCaret, Span } from './lineMap';
import { ModeController } from './modeController';
import { showsRich, showsSource, toggleTarget, type EditMode, type Pane } from './modes';
import { OpenDocument } from './openDocument';
import { folderOf, isInsideFolder, samePath } from './paths';
import { ShellPreferences } from './preferences';
import { ShellPrompts } from './shellPrompts';
import { initialShellState, type PromptAnswer, type ShellState, type StatusMessage } from './shellState';
import type { SourceEditorHandle } from './SourceEditor';
import { TabClosing } from './tabClosing';
import { TabSet } from './tabSet';

export { SOURCE_TO_RICH_MS, RICH_TO_SOURCE_MS } from './modeController';
export { TOAST_MS } from './feedback';
/** An open that takes longer than this shows its progress. */
const PROGRESS_DELAY_MS = 250;
const ACTIVATION_FRAMES = 20;

export interface ShellServices {
  host: HostClient;
  messages: Messages;
  language: LanguageController;
  theme: ThemeController;
  settings: SettingsStore;
  shortcuts: ShortcutStore;
  /** Where the shell keeps its own small flags (the dismissed default-app prompt). */
  storage?: KeyValueStorage | null;
  parser?: BodyParser;
}

/** The part of the rendered state that belongs to the controller itself. */
type Workspace = Pick<
  ShellState,
  'ready' | 'recent' | 'treeRoot' | 'sidebarPanel' | 'sidebarChosen' | 'loading' | 'tabMenu' | 'assoc' | 'assocDismissed'
>;

export class ShellController {
  readonly dispatcher: CommandDispatcher;
  /** Language, theme, settings, shortcuts and the dialogs of the settings area. */
  readonly preferences: ShellPreferences;
  /** Preview renderer, highlighter and image and model loading of the rich editors. */
  readonly richBlocks: BlockServices;
  private readonly feedback: Feedback;
  private readonly prompts: ShellPrompts;
  private readonly tabs: TabSet;
  private readonly lifecycle: DocumentLifecycle;
  private readonly modes: ModeController;
  private readonly closing: TabClosing;
  private readonly links: DropsAndLinks;
  private readonly parser: BodyParser;

  private workspace: Workspace;
  private state: ShellState;
  private readonly listeners = new Set<() => void>();
  private batchDepth = 0;
  private readonly stops: (() => void)[] = [];
  private loadToken = 0;
  private treeToken = 0;
  private watchedPath: string | null = null;
  /** Aborted when the user moves to another document: parses for the one left are given up. */
  private documentWork = new AbortController();

  constructor(private readonly services: ShellServices) {
    const { host } = services;
    const changed = () => this.publish();
    this.parser = services.parser ?? new BodyParser();
    const initial = initialShellState(host.environment === 'browser');
    this.workspace = {
      ready: initial.ready,
      recent: initial.recent,
      treeRoot: initial.treeRoot,
      sidebarPanel: initial.sidebarPanel,
      sidebarChosen: initial.sidebarChosen,
      loading: initial.loading,
      tabMenu: initial.tabMenu,
      assoc: initial.assoc,
      assocDismissed: initial.assocDismissed,
    };
    this.state = initial;
    this.feedback = new Feedback(services.messages, changed);
    this.prompts = new ShellPrompts(changed);
    this.tabs = new TabSet(changed);
    this.lifecycle = new DocumentLifecycle({
      host,
      parser: this.parser,
      ask: (prompt) => this.prompts.ask(prompt),
      openLimit: (path) => openLimitFor(path, services.settings.settings()),
      untitledName: () => this.t('app.untitled'),
      isActive: (doc) => this.tabs.active() === doc,
      changed,
    });
    this.modes = new ModeController({
      document: () => this.tabs.active()?.view() ?? null,
      documentParseFailed: () => this.tabs.active()?.parseFailed ?? false,
      documentParsed: () => {
        const active = this.tabs.active();
        if (active?.parseFailed) {
          active.parseFailed = false;
          this.publish();
        }
      },
      edited: () => {
        if (this.tabs.active()?.edited()) this.publish();
      },
      parse: (markdown) => this.lifecycle.parseForRich(markdown, this.documentWork.signal),
      feedback: this.feedback,
      changed,
      modeChanged: () => this.preferences.pushChecks(),
    });
    this.closing = new TabClosing({
      tabs: this.tabs,
      prompts: this.prompts,
      browser: host.environment === 'browser',
      name: (doc) => displayName(doc.path, this.t('app.untitled')),
      activateAndWait: (id) => this.activateAndWait(id),
      showTab: (id) => this.activateTab(id),
      becomeEmpty: () => this.becomeEmpty(),
      save: () => this.save(false),
    });
    this.links = new DropsAndLinks({
      host,
      t: (key) => this.t(key),
      statusKey: (key, vars) => this.feedback.statusKey(key, vars),
      activePath: () => this.tabs.active()?.path ?? null,
      rich: () => this.modes.rich(),
      openPath: (path, options) => this.openPath(path, options),
      openFromOutside: (path) => this.openFromOutside(path),
    });
    this.dispatcher = new CommandDispatcher({
      blocked: () => this.prompts.current() !== null,
      openRecent: (path) => this.openPath(path),
      fail: (error) => this.showError(error),
    });
    this.preferences = new ShellPreferences(services, {
      mode: () => this.modes.mode(),
      assoc: () => this.workspace.assoc,
      setAssoc: (assoc) => this.setWorkspace({ assoc }),
      showToast: (key) => this.showToast(key),
      setStatus: (status) => this.setStatus(status),
      showError: (error) => this.showError(error),
      languageChanged: () => {
        this.services.host.setTitle(windowTitle(this.tabs.active(), this.t('app.untitled'))).catch(() => undefined);
        this.publish();
      },
    });
    this.richBlocks = shellBlockServices({
      host,
      t: (key, vars) => this.t(key, vars),
      fenceLanguages: () => services.settings.fenceLanguages(),
      modelViewer: () => services.settings.settings().modelViewer,
      commentBinding: () => services.shortcuts.bindings().codeComment,
      docPath: () => this.tabs.active()?.path ?? null,
      hint: (key) => this.feedback.statusKey(key),
    });
    this.registerCommands();
    this.state = this.compose();
  }

  // -------------------------------------------------------------------------------------------
  // The rendered state

  getState = (): ShellState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The parts' state as one record for the view. */
  private compose(): ShellState {
    const active = this.tabs.active();
    const editors = this.modes.get();
    return {
      ...this.workspace,
      ...this.feedback.get(),
      tabs: this.tabs.entries(),
      activeId: this.tabs.activeId(),
      active: active?.view() ?? null,
      parseFailed: active?.parseFailed ?? false,
      modes: editors.modes,
      richDoc: editors.richDoc,
      generation: editors.generation,
      sourceGeneration: editors.sourceGeneration,
      conflict: this.lifecycle.conflict(),
      prompt: this.prompts.current(),
      reopen: this.tabs.reopen(),
    };
  }

  private publish(): void {
    if (this.batchDepth > 0) return;
    this.state = this.compose();
    for (const listener of [...this.listeners]) listener();
  }

  /** Runs `change` over several parts and renders once. */
  private batch(change: () => void): void {
    this.batchDepth++;
    try {
      change();
    } finally {
      this.batchDepth--;
    }
    this.publish();
  }

  private setWorkspace(change: Partial<Workspace>): void {
    this.workspace = { ...this.workspace, ...change };
    this.publish();
  }

  private t(key: string, vars?: Record<string, unknown>): string {
    return this.services.messages.t(key, vars);
  }

  // -------------------------------------------------------------------------------------------
  // Start and stop

  /** Subscribes to the host and takes the file handed over at start. */
  start(): void {
    const { host } = this.services;
    this.setWorkspace({ assocDismissed: readItem(this.services.storage ?? null, STORAGE_KEYS.assocHint) === '1' });
    this.preferences.start();
    this.stops.push(() => this.preferences.dispose());
    this.stops.push(subscribe(host.onMenuCommand.bind(host), (id: string) => this.dispatcher.dispatch(id)));

    // Files handed in from outside; once that subscription stands, the one pending from start.
    let lastByEvent: string | null = null;
    let stopped = false;
    this.stops.push(() => (stopped = true));
    host
      .onFileOpenedFromOutside((path: string) => {
        if (stopped) return;
        lastByEvent = path;
        void this.openFromOutside(path);
      })
      .then(async (unsubscribe) => {
        if (stopped) unsubscribe();
        else this.stops.push(unsubscribe);
        const pending = await host.takePendingOpen();
        if (pending && pending !== lastByEvent && !stopped) void this.openFromOutside(pending);
      })
      .catch((error: unknown) => this.showError(error))
      .finally(() => this.setWorkspace({ ready: true }));

    this.stops.push(subscribe(host.onFilesDropped.bind(host), (paths: string[], at: DropPosition) => void this.handleDrop(paths, at)));
    host.recentList().then((list) => this.setRecent(list), (error) => this.showError(error));
    let guardStopped = false;
    this.stops.push(() => (guardStopped = true));
    host
      .onCloseRequested(() => (guardStopped ? false : this.closing.onCloseRequested()))
      .then((unsubscribe) => (guardStopped ? unsubscribe() : this.stops.push(unsubscribe)), () => undefined);
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.modes.dispose();
    this.feedback.dispose();
    this.parser.dispose();
  }

  private registerCommands(): void {
    this.dispatcher.registerAll({
      new: () => this.newDocument(),
      open: () => this.openWithDialog(),
      save: () => this.save(false),
      saveAs: () => this.save(true),
      close: () => {
        const id = this.tabs.activeId();
        return id ? this.closeTab(id) : undefined;
      },
      nextTab: () => this.cycleTab(1),
      prevTab: () => this.cycleTab(-1),
      toggleSourceMode: () => this.requestMode(toggleTarget(this.modes.mode(), this.modes.state().previousMode)),
      undo: () => this.modes.stepHistory('undo'),
      redo: () => this.modes.stepHistory('redo'),
      ...Object.fromEntries(Object.entries(MODE_COMMANDS).map(([id, mode]) => [id, () => this.requestMode(mode)])),
      ...this.preferences.commands(),
    });
  }

  // -------------------------------------------------------------------------------------------
  // Feedback

  setStatus(status: StatusMessage | null): void {
    this.feedback.setStatus(status);
  }

  showToast(key: string): void {
    this.feedback.showToast(key);
  }

  showError(error: unknown): void {
    this.feedback.showError(error);
  }

  dismissError = (): void => this.feedback.dismissError();

  answerPrompt = (answer: PromptAnswer): void => this.prompts.answer(answer);

  private setRecent(list: RecentItem[]): void {
    this.setWorkspace({ recent: list });
    this.services.host.setMenuRecent(recentMenuItems(list)).catch(() => undefined);
  }

  removeRecent = async (path: string): Promise<void> => {
    try {
      this.setRecent(await this.services.host.recentRemove(path));
    } catch (error) {
      this.showError(error);
    }
  };

  // -------------------------------------------------------------------------------------------
  // Moving between documents

  /** Starts the work for another document: the parses for the one left are abandoned. */
  private beginDocumentWork(): AbortSignal {
    this.documentWork.abort();
    this.documentWork = new AbortController();
    return this.documentWork.signal;
  }

  /** Runs `work` with a progress bar for `name` once it takes longer than a moment. */
  private async withProgress<T>(name: string, work: () => Promise<T>): Promise<T> {
    const timer = setTimeout(() => this.setWorkspace({ loading: { name } }), PROGRESS_DELAY_MS);
    try {
      return await work();
    } finally {
      clearTimeout(timer);
      if (this.workspace.loading) this.setWorkspace({ loading: null });
    }
  }

  /** The active document's current content, kept with it as the user leaves its tab. */
  private leave(doc: OpenDocument): void {
    const text = doc.text;
    if (!text) return;
    let raw = text.styleSource;
    if (doc.dirty) {
      try {
        raw = joinForSave({ ...text.draft, body: this.modes.currentMarkdown() ?? text.draft.body });
      } catch {
        raw = joinForSave({ ...text.draft }) || text.styleSource;
      }
    }
    doc.left(raw, this.modes.scrollTopToKeep());
  }

  /** Shows `doc` in the editors in place of the active document, which keeps its content. */
  private show(doc: OpenDocument, prepared: PreparedText, status: StatusMessage | null, focus?: boolean): void {
    this.batch(() => {
      const previous = this.tabs.active();
      if (previous && previous !== doc) this.leave(previous);
      doc.loaded(prepared.text);
      this.tabs.show(doc);
      this.lifecycle.clearConflict();
      this.feedback.reset({ error: null, status });
      this.modes.load({ body: prepared.text.draft.body, richDoc: prepared.doc, plainText: prepared.plainText, parseFailed: doc.parseFailed, focus });
      if (!previous || previous.path !== doc.path) this.activePathChanged();
      if (doc.path) this.revealInTree(doc.path);
    });
  }

  private activePathChanged(): void {
    const active = this.tabs.active();
    const path = active?.path ?? null;
    const { host } = this.services;
    host.setTitle(windowTitle(active, this.t('app.untitled'))).catch(() => undefined);
    if (path === this.watchedPath) return;
    if (this.watchedPath) host.unwatchFile().catch(() => undefined);
    this.watchedPath = path;
    if (path) host.watchFile(path).catch(() => undefined);
  }

  /** Opens a path (authorising it first, unless `authorized`); true when the document is now active. */
  async openPath(path: string, { authorized = false } = {}): Promise<boolean> {
    const { host } = this.services;
    try {
      if (!authorized) await host.authorizePath(path);
      const active = this.tabs.active();
      if (active?.path && samePath(active.path, path)) return true;
      const existing = this.tabs.withPath(path);
      if (existing) return this.activateTab(existing.id);
      const size = await this.lifecycle.checkSize(path);
      if (!size) return false;
      const token = ++this.loadToken;
      const signal = this.beginDocumentWork();
      const result = await this.withProgress(displayName(path, ''), () => this.lifecycle.read(path, size, signal));
      if (!result || token !== this.loadToken) return false;
      const { read, prepared } = result;
      const doc = new OpenDocument(this.tabs.idForNew(), { path, mtime: read.mtime, size: read.size }, read.content, prepared.parseFailed);
      this.show(doc, prepared, prepared.parseFailed ? { key: 'app.parseFailed' } : null);
      try {
        this.setRecent(await host.recentPush(path));
      } catch (error) {
        this.showError(error);
      }
      return true;
    } catch (error) {
      this.showError(error);
      return false;
    }
  }

  /** As openPath; then the outline panel unless the user chose a panel before. */
  async openFromOutside(path: string): Promise<boolean> {
    const opened = await this.openPath(path);
    if (opened && !this.workspace.sidebarChosen) this.setWorkspace({ sidebarPanel: 'outline' });
    return opened;
  }

  /** The Open dialog, filtered to text files. */
  async openWithDialog(): Promise<boolean> {
    const path = await this.services.host.pickTextFile();
    if (!path) return false;
    return this.openPath(path);
  }

  /** A new untitled document; the mode is kept (a source-showing mode starts on the empty text). */
  newDocument(): void {
    this.loadToken++;
    this.beginDocumentWork();
    const doc = new OpenDocument(this.tabs.idForNew(), { path: null, mtime: 0, size: 0 }, '');
    const text = { draft: { frontMatter: null, body: '' }, styleSource: '', baseline: emptyBaseline('') };
    this.show(doc, { text, plainText: false, doc: emptyRichDocument(), parseFailed: false }, null, this.modes.mode() !== 'browse');
  }

  /** Activates a tab; resolves true once it is shown. Ignored while the unsaved-changes prompt is open. */
  async activateTab(id: string): Promise<boolean> {
    if (id === this.tabs.activeId()) return true;
    if (this.prompts.current()?.kind === 'unsaved') return false;
    const target = this.tabs.get(id);
    if (!target) return false;
    const token = ++this.loadToken;
    const signal = this.beginDocumentWork();
    const name = displayName(target.path, this.t('app.untitled'));
    const prepared = await this.withProgress(name, () => this.lifecycle.prepare(target.raw, target.path, signal));
    if (token !== this.loadToken || !this.tabs.get(id)) return false;
    // A tab that failed to parse stays in source mode, with the text it holds now.
    target.parseFailed = prepared.parseFailed || target.parseFailed;
    const { parseFailed } = target;
    const doc = prepared.doc ?? (parseFailed ? emptyRichDocument() : null);
    this.show(target, { ...prepared, doc, parseFailed }, parseFailed ? { key: 'app.parseFailed' } : null);
    if (!prepared.plainText && !parseFailed && this.modes.mode() !== 'source') {
      await nextFrame();
      const pane = this.modes.richPane();
      if (pane && this.tabs.activeId() === id) pane.scrollTop = target.entry().scrollTop;
    }
    return this.tabs.activeId() === id;
  }

  /** Activates and waits (up to 20 frames) for the switch to show; true when it did. */
  private async activateAndWait(id: string): Promise<boolean> {
    const shown = this.activateTab(id);
    for (let i = 0; i < ACTIVATION_FRAMES && this.tabs.activeId() !== id; i++) await Promise.race([shown, nextFrame()]);
    return (await shown) && this.tabs.activeId() === id;
  }

  cycleTab(step: 1 | -1): void {
    const docs = this.tabs.all();
    const index = cycledIndex(docs.findIndex((doc) => doc.id === this.tabs.activeId()), step, docs.length);
    if (index !== null) void this.activateTab(docs[index]!.id);
  }

  moveTab(tabs: DocumentTab[]): void {
    this.tabs.reorder(tabs.map((tab) => tab.id));
  }

  private becomeEmpty(): void {
    this.loadToken++;
    this.beginDocumentWork();
    this.batch(() => {
      this.tabs.activate(null);
      this.modes.empty();
      this.lifecycle.clearConflict();
      this.feedback.setStatus({ key: 'app.noFile' });
      this.activePathChanged();
    });
  }

  closeTab(id: string): Promise<void> {
    return this.closing.closeTab(id);
  }

  /** Close Others / to the Right / Unmodified / All, asking once about the unsaved ones. */
  closeMany(kind: CloseManyKind, clickedId: string): Promise<void> {
    return this.closing.closeMany(kind, clickedId);
  }

  async reopenClosedTab(): Promise<boolean> {
    const path = this.tabs.popReopen();
    return path === null ? false : this.openPath(path);
  }

  /** True while any tab has unsaved changes. */
  hasUnsavedTabs(): boolean {
    return this.closing.hasUnsavedTabs();
  }

  // -------------------------------------------------------------------------------------------
  // The current text and saving

  /** The full Markdown body that Save, export, print and compare use, or null without a document. */
  currentMarkdown(): string | null {
    return this.modes.currentMarkdown();
  }

  /** Save (or Save As) of the active document; true when written or nothing needed writing. */
  async save(saveAs: boolean): Promise<boolean> {
    const doc = this.tabs.active();
    if (!doc) return false;
    try {
      const outcome = await this.lifecycle.save(doc, saveAs, () => ({
        body: this.modes.currentMarkdown() ?? doc.text!.draft.body,
        writtenDoc: this.modes.writtenDocument(),
      }));
      if (outcome.kind === 'unchanged') this.feedback.statusKey('app.nothingToSave');
      if (outcome.kind !== 'written') return outcome.kind === 'unchanged';
      await this.afterSave(doc, outcome);
      return true;
    } catch (error) {
      this.showError(error);
      return false;
    }
  }

  /** What follows a write: the view of the saved document, when it is still shown, and the workspace. */
  private async afterSave(doc: OpenDocument, written: Extract<SaveOutcome, { kind: 'written' }>): Promise<void> {
    const { host } = this.services;
    const { path, text, wasPlain, previousPath } = written;
    const plainText = doc.plainText;
    if (this.tabs.active() === doc) {
      this.batch(() => {
        let status: StatusMessage | null = null;
        if (!wasPlain && plainText) status = { key: 'app.savedAsPlainText' };
        else if (wasPlain && !plainText) status = { key: 'app.savedAsMarkdown' };
        this.feedback.reset({ status, error: null });
        this.modes.textChanged();
        if (previousPath !== path) this.activePathChanged();
        if (!wasPlain && plainText) this.modes.forceSource(doc.text!.draft.body);
      });
    } else {
      this.publish();
    }
    this.showToast('status.saved');
    if (previousPath === null) {
      if (!this.workspace.treeRoot) {
        const folder = folderOf(path);
        if (folder) host.authorizePath(folder).then(() => this.setWorkspace({ treeRoot: folder }), () => undefined);
      }
      host.recentPush(path).then((list) => this.setRecent(list), () => undefined);
    }
    const signal = this.documentWork.signal;
    if (!plainText && !wasPlain) {
      if (await this.lifecycle.rebaseline(doc, text, written.writtenDoc, signal)) this.documentTextChanged(doc);
    } else if (wasPlain && !plainText) {
      // The document gains a rich editor; it is built from the saved text.
      const prepared = await this.lifecycle.prepare(text, path, signal);
      if (this.tabs.active() !== doc || doc.text?.styleSource !== text) return;
      doc.rebaselined(prepared.text.baseline);
      this.batch(() => {
        this.modes.rebuildRich(prepared.doc);
        this.modes.textChanged();
      });
    }
  }

  /** The baseline of `doc` was rebuilt: the line map follows when it is the one shown. */
  private documentTextChanged(doc: OpenDocument): void {
    if (this.tabs.active() !== doc) return;
    this.modes.textChanged();
    this.publish();
  }

  // -------------------------------------------------------------------------------------------
  // Drops, links, the tree root and the tab menu

  handleDrop(paths: readonly string[], at: DropPosition): Promise<void> {
    return this.links.handleDrop(paths, at);
  }

  openLink(href: string): Promise<void> {
    return this.links.openLink(href);
  }

  /** The file tree follows the active document: its folder becomes the root unless it lies inside. */
  revealInTree(path: string): void {
    const root = this.workspace.treeRoot;
    if (root && isInsideFolder(path, root)) return;
    const folder = folderOf(path);
    if (!folder) return;
    const token = ++this.treeToken;
    this.services.host.authorizePath(folder).then(
      () => {
        if (token === this.treeToken) this.setWorkspace({ treeRoot: folder });
      },
      () => undefined,
    );
  }

  /** Shows the files panel with the path's folder. */
  showInTree(path: string): void {
    this.setWorkspace({ sidebarPanel: 'files', sidebarChosen: true });
    this.revealInTree(path);
  }

  /** Whether the landing page offers to become the default app for Markdown files. */
  offersDefaultApp(): boolean {
    const { assoc, assocDismissed } = this.workspace;
    return !!assoc && assoc.supported && !ownsEveryExtension(assoc) && !assocDismissed;
  }

  setDefaultApp = async (): Promise<void> => {
    await this.preferences.setDefaultApp();
  };

  dismissDefaultApp = (): void => {
    writeItem(this.services.storage ?? null, STORAGE_KEYS.assocHint, '1');
    this.setWorkspace({ assocDismissed: true });
  };

  isBrowser(): boolean {
    return this.services.host.environment === 'browser';
  }

  async copyPath(text: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(text);
      this.feedback.statusKey('tab.pathCopied');
    } catch {
      this.feedback.statusKey('tab.copyPathFailed');
    }
  }

  async revealInFileManager(path: string): Promise<void> {
    let shown = false;
    try {
      shown = await this.services.host.revealInFolder(path);
    } catch (error) {
      this.showError(error);
      return;
    }
    if (!shown || this.isBrowser()) this.feedback.statusKey('context.revealUnsupported');
  }

  openTabMenu(tabId: string, x: number, y: number): void {
    this.setWorkspace({ tabMenu: { tabId, x, y } });
  }

  closeTabMenu = (): void => {
    if (this.workspace.tabMenu) this.setWorkspace({ tabMenu: null });
  };

  // -------------------------------------------------------------------------------------------
  // The editors and modes, as the view reaches them

  /** The caret and line cells of the status bar. */
  get caret() {
    return this.modes.caret;
  }

  attachRich = (handle: RichEditorHandle | null): void => this.modes.attachRich(handle);
  attachSource = (handle: SourceEditorHandle | null): void => this.modes.attachSource(handle);
  attachRichPane = (element: HTMLElement | null): void => this.modes.attachRichPane(element);
  attachSourcePane = (element: HTMLElement | null): void => this.modes.attachSourcePane(element);
  sourceChanged = (text: string): void => this.modes.sourceChanged(text);
  sourceCaretChanged = (caret: SourceCaret): void => this.modes.sourceCaretChanged(caret);
  richChanged = (change: { fromSetText: boolean }): void => this.modes.richChanged(change);
  richSelectionChanged = (): void => this.modes.richSelectionChanged();

  /** A mode request from a command or a mode button. */
  requestMode(target: EditMode): void {
    this.modes.requestMode(target);
  }

  paneFocused(pane: Pane): void {
    this.modes.paneFocused(pane);
  }

  paneBlurred(pane: Pane, next: EventTarget | null): void {
    this.modes.paneBlurred(pane, next);
  }

  /** Applies pending source text to the rich editor (parsed off the main thread); the outcome. */
  applyPendingSource(): Promise<boolean> {
    return this.modes.applyPendingSource();
  }

  /** The source lines to highlight for the rich selection (mixed mode). */
  sourceHighlight(): Span | null {
    return this.modes.sourceHighlight();
  }

  /** Test handles: a few reads that end-to-end checks need. */
  testView() {
    return {
      mode: () => this.modes.mode(),
      tabs: () => this.state.tabs.map((tab) => ({ id: tab.id, path: tab.path, dirty: tab.dirty })),
      activeId: () => this.state.activeId,
      reopen: () => [...this.state.reopen],
      currentMarkdown: () => this.currentMarkdown(),
      sourceText: () => this.modes.state().sourceText,
      caret: () => this.caret.get(),
      status: () => this.state.status,
      conflict: () => this.state.conflict,
      richText: () => this.modes.rich()?.getDocument()?.textContent ?? null,
      dispatch: (id: string) => this.dispatcher.dispatch(id),
      dialog: () => this.preferences.getState().dialog,
      language: () => this.services.language.uiLanguage(),
      themePreference: () => this.services.theme.themePreference(),
      settings: () => this.services.settings.settings(),
      bindings: () => this.services.shortcuts.bindings(),
      openPath: (path: string) => this.openPath(path),
      closeMany: (kind: CloseManyKind, id: string) => this.closeMany(kind, id),
      reopenClosedTab: () => this.reopenClosedTab(),
      answer: (answer: PromptAnswer) => this.answerPrompt(answer),
      prompt: () => this.state.prompt,
      workerParses: () => this.parser.workerParses,
      parse: (body: string) => {
        if (!fitsRichView(parseBody(body).doc)) throw new Error('too deep for the rich view');
        return true;
      },
    };
  }
}

export { showsSource, showsRich };
