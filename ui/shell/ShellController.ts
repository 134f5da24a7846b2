/**
 * The document lifecycle and the edit modes of the shell, outside React: it owns the state that
 * `UiShell` renders, talks to the host, keeps the timers and reaches the two editors through
 * their handles. Every operation of the shell (open, save, close, switch mode, …) is a method.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { errorCode, errorSentence, isHostError, subscribe, type HostClient, type Messages } from '../host';
import type { DropPosition, RecentItem } from '../host/types';
import {
  emptyBaseline,
  frontMatterLineCount,
  markdownSchema,
  parseBody,
  splitFrontMatter,
  styleFromSource,
  type SerialisationBaseline,
} from '../markdown/index';
import { shellBlockServices, type BlockServices } from '../editor/blocks/index';
import type { RichEditorHandle } from '../editor/RichEditor';
import type { LanguageController } from '../settings/language';
import { ownsEveryExtension } from '../settings/assoc';
import type { SettingsStore } from '../settings/settingsStore';
import type { ShortcutStore } from '../settings/shortcutStore';
import { readItem, writeItem, type KeyValueStorage } from '../settings/storage';
import { STORAGE_KEYS } from '../settings/storageKeys';
import type { ThemeController } from '../settings/theme';
import { BodyParser, type ParsedDocument } from './bodyParser';
import { SourceToRich } from './sourceToRich';
import { CommandDispatcher, MODE_COMMANDS } from './commands';
import {
  activeAfterCloseMany,
  canReuseActiveTab,
  classifyDrop,
  closeManyIds,
  currentBodySource,
  cycledIndex,
  displayName,
  indexAfterClose,
  joinForSave,
  openLimitFor,
  pushReopen,
  recentMenuItems,
  resolveLink,
  tabIdCounter,
  windowTitle,
  type ActiveDocument,
  type CloseManyKind,
  type DocumentTab,
} from './documents';
import { CaretCell } from './caretCell';
import { EMPTY_LINE_MAP, FileLineMapper } from './fileLines';
import { dropNameList } from './format';
import {
  caretToSourcePosition,
  sourceToRichTarget,
  type SourceCaret,
  type SourceLineMap,
  type Span,
} from './lineMap';
import {
  forceSourceMode,
  loadDocument,
  refreshSourceFromRich,
  richEdited,
  showsRich,
  showsSource,
  sourceEdited,
  handsOverSource,
  sourceMarkdown,
  switchMode as switchModeRule,
  toggleTarget,
  type EditMode,
  type ModeState,
  type Pane,
  type SwitchEnv,
} from './modes';
import { MixedPanes } from './mixedPanes';
import { folderOf, isInsideFolder, isPlainTextDocument, samePath } from './paths';
import { ShellPreferences } from './preferences';
import {
  initialShellState,
  type Prompt,
  type PromptAnswer,
  type ShellState,
  type StatusMessage,
} from './shellState';
import type { SourceEditorHandle } from './SourceEditor';

/** Source to rich after this much quiet in mixed mode. */
export const SOURCE_TO_RICH_MS = 320;
/** Rich to source after this much quiet in mixed mode. */
export const RICH_TO_SOURCE_MS = 260;
export const TOAST_MS = 1600;
/** An open that takes longer than this shows its progress. */
const PROGRESS_DELAY_MS = 250;
const ACTIVATION_FRAMES = 20;
const REVEAL_FRAMES = 30;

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

function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 16);
  });
}

const EMPTY_DOC = () => markdownSchema.nodes.doc.create(null, markdownSchema.nodes.paragraph.create());

/** What loading a text into the editors produced. */
interface LoadedText {
  draft: ActiveDocument['draft'];
  plainText: boolean;
  baseline: SerialisationBaseline;
  doc: PMNode | null;
  parseFailed: boolean;
}

export class ShellController {
  readonly dispatcher: CommandDispatcher;
  /** Language, theme, settings, shortcuts and the dialogs of the settings area. */
  readonly preferences: ShellPreferences;
  private readonly caretCell = new CaretCell({
    active: () => this.state.active,
    modes: () => this.modes,
    hasRichDocument: () => this.state.richDoc !== null,
    rich: () => this.rich,
    frontMatterLines: () => this.frontMatterLines(),
    lineMap: () => this.lineMap(),
  });
  private readonly panes = new MixedPanes({
    modes: () => this.modes,
    setModes: (next, render) => {
      if (render) this.setModes(next);
      else this.modes = next;
    },
    rich: () => this.rich,
    source: () => this.source,
    richPane: () => this.richPane,
    lineMap: () => this.lineMap(),
    frontMatterLines: () => this.frontMatterLines(),
  });
  /** The caret and line cells of the status bar. */
  readonly caret = this.caretCell.value;
  /** Preview renderer, highlighter and image and model loading of the rich editors. */
  readonly richBlocks: BlockServices;

  private state: ShellState;
  private modes: ModeState;
  private readonly listeners = new Set<() => void>();
  private readonly nextTabId = tabIdCounter();
  private readonly parser: BodyParser;
  private readonly stops: (() => void)[] = [];

  private rich: RichEditorHandle | null = null;
  private source: SourceEditorHandle | null = null;
  private richPane: HTMLElement | null = null;
  private sourcePane: HTMLElement | null = null;

  private sourceTimer: ReturnType<typeof setTimeout> | null = null;
  private richTimer: ReturnType<typeof setTimeout> | null = null;
  private toastTimer: ReturnType<typeof setTimeout> | null = null;
  private fromSource = false;

  private mapper: FileLineMapper | null = null;
  private mapCache: { doc: PMNode; map: SourceLineMap } | null = null;

  private loadToken = 0;
  private switchToken = 0;
  /** Aborted when the user moves to another document: parses for the one left are given up. */
  private documentWork = new AbortController();
  /** The editor of the current mode takes the focus once it is mounted (a new document). */
  private focusOnMount = false;
  private readonly sourceToRich = new SourceToRich({
    modes: () => this.modes,
    hasRichEditor: () => !!this.rich && !!this.state.richDoc,
    generation: () => this.state.generation,
    parse: (markdown) => this.parser.parse(markdown, { signal: this.documentWork.signal }),
    show: (doc) => this.showSourceDocument(doc),
    settled: (text, ok) => this.sourceSettled(text, ok),
  });
  private treeToken = 0;
  private toastSerial = 0;
  private watchedPath: string | null = null;
  private closeConfirmed = false;
  private promptAnswer: ((answer: PromptAnswer) => void) | null = null;
  private pendingDiscard: Promise<boolean> | null = null;

  constructor(private readonly services: ShellServices) {
    this.parser = services.parser ?? new BodyParser();
    this.state = initialShellState(services.host.environment === 'browser');
    this.modes = this.state.modes;
    this.dispatcher = new CommandDispatcher({
      blocked: () => this.state.prompt !== null,
      openRecent: (path) => this.openPath(path),
      fail: (error) => this.showError(error),
    });
    this.preferences = new ShellPreferences(services, {
      mode: () => this.modes.mode,
      assoc: () => this.state.assoc,
      setAssoc: (assoc) => this.set({ assoc }),
      showToast: (key) => this.showToast(key),
      setStatus: (status) => this.setStatus(status),
      showError: (error) => this.showError(error),
      languageChanged: () => {
        this.services.host.setTitle(windowTitle(this.state.active, this.t('app.untitled'))).catch(() => undefined);
        this.set({});
      },
    });
    this.richBlocks = shellBlockServices({
      host: services.host,
      t: (key, vars) => this.t(key, vars),
      fenceLanguages: () => services.settings.fenceLanguages(),
      modelViewer: () => services.settings.settings().modelViewer,
      commentBinding: () => services.shortcuts.bindings().codeComment,
      docPath: () => this.state.active?.path ?? null,
      hint: (key) => this.statusKey(key),
    });
    this.registerCommands();
  }

  // -------------------------------------------------------------------------------------------
  // Store

  getState = (): ShellState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<ShellState>): void {
    this.state = { ...this.state, ...change, modes: this.modes };
    for (const listener of [...this.listeners]) listener();
  }

  private setModes(next: ModeState, change: Partial<ShellState> = {}): void {
    const modeChanged = next.mode !== this.modes.mode;
    this.modes = next;
    this.set(change);
    if (modeChanged) this.pushMenuChecks();
  }

  private t(key: string, vars?: Record<string, unknown>): string {
    return this.services.messages.t(key, vars);
  }

  // -------------------------------------------------------------------------------------------
  // Editors, as the view registers them

  attachRich = (handle: RichEditorHandle | null): void => {
    this.rich = handle;
    if (handle) this.caretCell.schedule();
    if (handle && this.focusOnMount && this.modes.mode === 'edit') {
      this.focusOnMount = false;
      handle.focus();
    }
  };

  attachSource = (handle: SourceEditorHandle | null): void => {
    this.source = handle;
    this.panes.refreshScrollSync();
    if (handle && this.focusOnMount && showsSource(this.modes.mode)) {
      this.focusOnMount = false;
      handle.focus();
    }
  };

  attachRichPane = (element: HTMLElement | null): void => {
    this.richPane = element;
    this.panes.refreshScrollSync();
  };

  attachSourcePane = (element: HTMLElement | null): void => {
    this.sourcePane = element;
    this.panes.refreshScrollSync();
  };

  // -------------------------------------------------------------------------------------------
  // Start and stop

  /** Subscribes to the host and takes the file handed over at start. */
  start(): void {
    const { host } = this.services;
    this.set({ assocDismissed: readItem(this.services.storage ?? null, STORAGE_KEYS.assocHint) === '1' });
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
      .finally(() => this.set({ ready: true }));

    this.stops.push(subscribe(host.onFilesDropped.bind(host), (paths: string[], at: DropPosition) => void this.handleDrop(paths, at)));
    host.recentList().then((list) => this.setRecent(list), (error) => this.showError(error));
    let guardStopped = false;
    this.stops.push(() => (guardStopped = true));
    host
      .onCloseRequested(() => (guardStopped ? false : this.onCloseRequested()))
      .then((unsubscribe) => (guardStopped ? unsubscribe() : this.stops.push(unsubscribe)), () => undefined);
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.cancelSourceTimer();
    this.cancelRichTimer();
    this.panes.stop();
    this.parser.dispose();
  }

  private pushMenuChecks(): void {
    this.preferences.pushChecks();
  }

  private registerCommands(): void {
    this.dispatcher.registerAll({
      new: () => this.newDocument(),
      open: () => this.openWithDialog(),
      save: () => this.save(false),
      saveAs: () => this.save(true),
      close: () => (this.state.activeId ? this.closeTab(this.state.activeId) : undefined),
      nextTab: () => this.cycleTab(1),
      prevTab: () => this.cycleTab(-1),
      toggleSourceMode: () => this.requestMode(toggleTarget(this.modes.mode, this.modes.previousMode)),
      undo: () => this.stepHistory('undo'),
      redo: () => this.stepHistory('redo'),
      ...Object.fromEntries(Object.entries(MODE_COMMANDS).map(([id, mode]) => [id, () => this.requestMode(mode)])),
      ...this.preferences.commands(),
    });
  }

  /**
   * The native menu's Undo and Redo: the focused editor's own history (the source editor's in
   * "source" and in the source pane of "mixed", the rich editor's otherwise). A text field outside
   * the editors keeps the web engine's own.
   */
  private stepHistory(step: 'undo' | 'redo'): void {
    const focused = typeof document === 'undefined' ? null : document.activeElement;
    const inPane = (pane: HTMLElement | null) => !!pane && !!focused && pane.contains(focused);
    if (focused instanceof HTMLElement && focused.matches('input, textarea') && !inPane(this.richPane) && !inPane(this.sourcePane)) {
      document.execCommand(step);
      return;
    }
    const { mode, focusedPane } = this.modes;
    if (mode === 'source' || (mode === 'mixed' && focusedPane === 'source')) this.source?.[step]();
    else if (mode !== 'browse') this.rich?.[step]();
  }

  // -------------------------------------------------------------------------------------------
  // Feedback

  setStatus(status: StatusMessage | null): void {
    this.set({ status });
  }

  private statusKey(key: string, vars?: Record<string, unknown>): void {
    this.setStatus({ key, vars });
  }

  showToast(key: string): void {
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.set({ toast: { key, serial: ++this.toastSerial } });
    this.toastTimer = setTimeout(() => {
      this.toastTimer = null;
      this.set({ toast: null });
    }, TOAST_MS);
  }

  showError(error: unknown): void {
    const code = errorCode(error) ?? '';
    this.set({ error: { code, sentence: errorSentence(error, this.services.messages) } });
    if (code === 'conflict') this.statusKey('app.externalChange');
  }

  dismissError = (): void => this.set({ error: null });

  private setRecent(list: RecentItem[]): void {
    this.set({ recent: list });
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
  // Prompts

  private ask(prompt: Prompt): Promise<PromptAnswer> {
    this.promptAnswer?.('cancel');
    return new Promise((resolve) => {
      this.promptAnswer = (answer) => {
        this.promptAnswer = null;
        this.set({ prompt: null });
        resolve(answer);
      };
      this.set({ prompt });
    });
  }

  answerPrompt = (answer: PromptAnswer): void => {
    this.promptAnswer?.(answer);
  };

  /** Asks about the active document's unsaved changes; true to go on. One prompt at a time. */
  askBeforeDiscard(): Promise<boolean> {
    if (this.pendingDiscard) return this.pendingDiscard;
    const active = this.state.active;
    if (!active?.dirty) return Promise.resolve(true);
    this.pendingDiscard = (async () => {
      const answer = await this.ask({ kind: 'unsaved', name: this.activeName() });
      if (answer === 'dontSave') return true;
      if (answer === 'save') return this.save(false);
      return false;
    })().finally(() => {
      this.pendingDiscard = null;
    });
    return this.pendingDiscard;
  }

  private activeName(): string {
    return displayName(this.state.active?.path ?? null, this.t('app.untitled'));
  }

  // -------------------------------------------------------------------------------------------
  // Loading texts

  private frontMatterLines(): number {
    return frontMatterLineCount(this.state.active?.draft.frontMatter ?? null);
  }

  /** Splits and parses a text as at open; a parse failure leaves an empty rich document. */
  private async loadText(text: string, path: string | null, signal?: AbortSignal): Promise<LoadedText> {
    const plainText = isPlainTextDocument(path);
    const draft = splitFrontMatter(text, plainText);
    if (plainText) return { draft, plainText, baseline: emptyBaseline(draft.body), doc: null, parseFailed: false };
    try {
      const parsed: ParsedDocument = await this.parser.parse(draft.body, { signal });
      return { draft, plainText, baseline: parsed.baseline, doc: parsed.doc, parseFailed: false };
    } catch {
      return { draft, plainText, baseline: emptyBaseline(draft.body), doc: EMPTY_DOC(), parseFailed: true };
    }
  }

  /** Runs `work` with a progress bar for `name` once it takes longer than a moment. */
  private async withProgress<T>(name: string, work: () => Promise<T>): Promise<T> {
    const timer = setTimeout(() => this.set({ loading: { name } }), PROGRESS_DELAY_MS);
    try {
      return await work();
    } finally {
      clearTimeout(timer);
      if (this.state.loading) this.set({ loading: null });
    }
  }

  /** Puts a loaded text into the editors (open, tab activation). */
  private showLoaded(
    loaded: LoadedText,
    tab: DocumentTab,
    tabs: DocumentTab[],
    active: ActiveDocument,
    status: StatusMessage | null,
  ): void {
    this.cancelSourceTimer();
    this.cancelRichTimer();
    let modes = loadDocument(this.modes, loaded.draft.body);
    modes = { ...modes, parseFailed: loaded.parseFailed };
    if (loaded.plainText || loaded.parseFailed) modes = forceSourceMode(modes, loaded.draft.body);
    this.mapper = null;
    this.mapCache = null;
    this.caretCell.reset();
    const pathChanged = !this.state.active || this.state.active.path !== active.path;
    this.setModes(modes, {
      tabs,
      activeId: tab.id,
      active,
      parseFailed: loaded.parseFailed,
      generation: this.state.generation + 1,
      richDoc: loaded.doc,
      sourceGeneration: this.state.sourceGeneration + 1,
      error: null,
      conflict: null,
      status,
    });
    if (pathChanged) this.activePathChanged();
    if (active.path) this.revealInTree(active.path);
    this.caretCell.schedule();
    this.panes.refreshScrollSync();
  }

  private activePathChanged(): void {
    const path = this.state.active?.path ?? null;
    const { host } = this.services;
    host.setTitle(windowTitle(this.state.active, this.t('app.untitled'))).catch(() => undefined);
    if (path === this.watchedPath) return;
    if (this.watchedPath) host.unwatchFile().catch(() => undefined);
    this.watchedPath = path;
    if (path) host.watchFile(path).catch(() => undefined);
  }

  // -------------------------------------------------------------------------------------------
  // Opening

  /** Opens a path (authorising it first, unless `authorized`); true when the document is now active. */
  async openPath(path: string, { authorized = false } = {}): Promise<boolean> {
    const { host, settings } = this.services;
    try {
      if (!authorized) await host.authorizePath(path);
      const active = this.state.active;
      if (active?.path && samePath(active.path, path)) return true;
      const existing = this.state.tabs.find((tab) => tab.path && samePath(tab.path, path));
      if (existing) return this.activateTab(existing.id);
      const limit = openLimitFor(path, settings.settings());
      const stat = await host.stat(path);
      let continued = false;
      if (stat.size > limit) {
        if ((await this.ask({ kind: 'tooLarge', path, size: stat.size, limit })) !== 'continue') return false;
        continued = true;
      }
      const token = ++this.loadToken;
      const signal = this.beginDocumentWork();
      const name = displayName(path, '');
      const result = await this.withProgress(name, async () => {
        const read = await host.read(path);
        if (read.size > limit && !continued) {
          if ((await this.ask({ kind: 'tooLarge', path, size: read.size, limit })) !== 'continue') return null;
        }
        return { read, loaded: await this.loadText(read.content, path, signal) };
      });
      if (!result || token !== this.loadToken) return false;
      const { read, loaded } = result;
      const document: ActiveDocument = {
        path,
        baseMtime: read.mtime,
        draft: loaded.draft,
        styleSource: read.content,
        baseline: loaded.baseline,
        sizeBytes: read.size,
        plainText: loaded.plainText,
        dirty: false,
      };
      const { tabs, id } = this.placeNewTab();
      const tab: DocumentTab = {
        id,
        path,
        baseMtime: read.mtime,
        sizeBytes: read.size,
        dirty: false,
        raw: read.content,
        scrollTop: 0,
        parseFailed: loaded.parseFailed,
      };
      const at = tabs.findIndex((t) => t.id === id);
      const nextTabs = at >= 0 ? tabs.map((t) => (t.id === id ? tab : t)) : [...tabs, tab];
      this.showLoaded(loaded, tab, nextTabs, document, loaded.parseFailed ? { key: 'app.parseFailed' } : null);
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
    if (opened && !this.state.sidebarChosen) this.set({ sidebarPanel: 'outline' });
    return opened;
  }

  /** The Open dialog, filtered to text files. */
  async openWithDialog(): Promise<boolean> {
    const path = await this.services.host.pickTextFile();
    if (!path) return false;
    return this.openPath(path);
  }

  /** The tab list after making room for a new document: the reusable active tab, or a new id. */
  private placeNewTab(): { tabs: DocumentTab[]; id: string } {
    if (this.state.activeId && canReuseActiveTab(this.state.active)) return { tabs: this.state.tabs, id: this.state.activeId };
    return { tabs: this.snapshotTabs(), id: this.nextTabId() };
  }

  newDocument(): void {
    this.loadToken++;
    this.beginDocumentWork();
    this.focusOnMount = this.modes.mode !== 'browse';
    const { tabs, id } = this.placeNewTab();
    const tab: DocumentTab = { id, path: null, baseMtime: 0, sizeBytes: 0, dirty: false, raw: '', scrollTop: 0, parseFailed: false };
    const nextTabs = tabs.some((t) => t.id === id) ? tabs.map((t) => (t.id === id ? tab : t)) : [...tabs, tab];
    const loaded: LoadedText = {
      draft: { frontMatter: null, body: '' },
      plainText: false,
      baseline: emptyBaseline(''),
      doc: EMPTY_DOC(),
      parseFailed: false,
    };
    const active: ActiveDocument = {
      path: null,
      baseMtime: 0,
      draft: loaded.draft,
      styleSource: '',
      baseline: loaded.baseline,
      sizeBytes: 0,
      plainText: false,
      dirty: false,
    };
    // The mode is kept; a source-showing mode starts on the empty text.
    this.showLoaded(loaded, tab, nextTabs, active, null);
  }

  // -------------------------------------------------------------------------------------------
  // Tabs

  /** The tab list with the active document's snapshot written into its entry. */
  private snapshotTabs(): DocumentTab[] {
    const { active, activeId, tabs } = this.state;
    if (!active || !activeId) return tabs;
    let raw = active.styleSource;
    if (active.dirty) {
      try {
        raw = joinForSave({ ...active.draft, body: this.currentMarkdown() ?? active.draft.body });
      } catch {
        raw = joinForSave({ ...active.draft }) || active.styleSource;
      }
    }
    const snapshot: DocumentTab = {
      id: activeId,
      path: active.path,
      baseMtime: active.baseMtime,
      sizeBytes: active.sizeBytes,
      dirty: active.dirty,
      raw,
      scrollTop: this.modes.mode === 'source' ? (this.modes.richScrollTop ?? 0) : (this.richPane?.scrollTop ?? 0),
      parseFailed: this.state.parseFailed,
    };
    return tabs.map((tab) => (tab.id === activeId ? snapshot : tab));
  }

  /** Activates a tab; resolves true once it is shown. Ignored while the unsaved-changes prompt is open. */
  async activateTab(id: string): Promise<boolean> {
    if (id === this.state.activeId) return true;
    if (this.state.prompt?.kind === 'unsaved') return false;
    const target = this.state.tabs.find((tab) => tab.id === id);
    if (!target) return false;
    const tabs = this.snapshotTabs();
    const token = ++this.loadToken;
    const signal = this.beginDocumentWork();
    const loaded = await this.withProgress(displayName(target.path, this.t('app.untitled')), () => this.loadText(target.raw, target.path, signal));
    if (token !== this.loadToken) return false;
    const entry = tabs.find((tab) => tab.id === id) ?? target;
    const parseFailed = loaded.parseFailed || entry.parseFailed;
    const active: ActiveDocument = {
      path: entry.path,
      baseMtime: entry.baseMtime,
      draft: loaded.draft,
      styleSource: entry.raw,
      baseline: loaded.baseline,
      sizeBytes: entry.sizeBytes,
      plainText: loaded.plainText,
      dirty: entry.dirty,
    };
    if (parseFailed && !loaded.parseFailed) loaded.doc = loaded.doc ?? EMPTY_DOC();
    this.showLoaded({ ...loaded, parseFailed }, entry, tabs, active, parseFailed ? { key: 'app.parseFailed' } : null);
    if (!loaded.plainText && !parseFailed && this.modes.mode !== 'source') {
      await nextFrame();
      if (this.richPane && this.state.activeId === id) this.richPane.scrollTop = entry.scrollTop;
    }
    return this.state.activeId === id;
  }

  /** Activates and waits (up to 20 frames) for the switch to show; true when it did. */
  private async activateAndWait(id: string): Promise<boolean> {
    const shown = this.activateTab(id);
    for (let i = 0; i < ACTIVATION_FRAMES && this.state.activeId !== id; i++) await Promise.race([shown, nextFrame()]);
    return (await shown) && this.state.activeId === id;
  }

  cycleTab(step: 1 | -1): void {
    const { tabs, activeId } = this.state;
    const index = cycledIndex(tabs.findIndex((tab) => tab.id === activeId), step, tabs.length);
    if (index !== null) void this.activateTab(tabs[index]!.id);
  }

  moveTab(tabs: DocumentTab[]): void {
    this.set({ tabs });
  }

  private becomeEmpty(): void {
    this.loadToken++;
    this.beginDocumentWork();
    this.cancelSourceTimer();
    this.cancelRichTimer();
    this.mapper = null;
    this.mapCache = null;
    this.caretCell.reset();
    this.setModes(
      { ...this.modes, sourceText: null, spacePlaceholder: null, sourcePending: false, revealAt: null, pendingRichReveal: null },
      { tabs: [], activeId: null, active: null, richDoc: null, parseFailed: false, status: { key: 'app.noFile' }, conflict: null, generation: this.state.generation + 1 },
    );
    this.activePathChanged();
  }

  async closeTab(id: string): Promise<void> {
    if (!(await this.activateAndWait(id))) return;
    if (!(await this.askBeforeDiscard())) return;
    const { tabs, active } = this.state;
    const index = tabs.findIndex((tab) => tab.id === id);
    if (index < 0) return;
    const reopen = pushReopen(this.state.reopen, [active?.path ?? null]);
    const nextIndex = indexAfterClose(index, tabs.length);
    const remaining = tabs.filter((tab) => tab.id !== id);
    if (nextIndex === null) {
      this.set({ reopen });
      this.becomeEmpty();
      return;
    }
    // The closed document's state goes; the next tab loads from its entry.
    this.set({ reopen, tabs: remaining, activeId: null, active: null });
    await this.activateTab(remaining[nextIndex]!.id);
  }

  /** Close Others / to the Right / Unmodified / All, asking once about the unsaved ones. */
  async closeMany(kind: CloseManyKind, clickedId: string): Promise<void> {
    const tabs = this.snapshotTabs();
    const liveDirty = (tab: DocumentTab) => (tab.id === this.state.activeId ? !!this.state.active?.dirty : tab.dirty);
    const ids = closeManyIds(kind, tabs, clickedId, liveDirty);
    if (ids.length === 0) return;
    const dirty = tabs.filter((tab) => ids.includes(tab.id) && liveDirty(tab));
    if (dirty.length > 0) {
      const names = dirty.map((tab) => displayName(tab.path, this.t('app.untitled'))).join('、');
      const answer = await this.ask({ kind: 'closeMany', count: dirty.length, names });
      if (answer === 'cancel') return;
      if (answer === 'save') {
        for (const tab of dirty) {
          if (!(await this.activateAndWait(tab.id)) || !(await this.save(false))) return;
        }
      }
    }
    const closed = new Set(ids);
    const current = this.snapshotTabs();
    const reopen = pushReopen(this.state.reopen, current.filter((tab) => closed.has(tab.id)).map((tab) => tab.path));
    const nextActive = activeAfterCloseMany(current, closed, this.state.activeId);
    const remaining = current.filter((tab) => !closed.has(tab.id));
    if (nextActive === null) {
      this.set({ reopen });
      this.becomeEmpty();
      return;
    }
    if (nextActive === this.state.activeId) {
      this.set({ reopen, tabs: remaining });
      return;
    }
    this.set({ reopen, tabs: remaining, activeId: null, active: null });
    await this.activateTab(nextActive);
  }

  async reopenClosedTab(): Promise<boolean> {
    const stack = this.state.reopen;
    const path = stack[stack.length - 1];
    if (!path) return false;
    this.set({ reopen: stack.slice(0, -1) });
    return this.openPath(path);
  }

  // -------------------------------------------------------------------------------------------
  // The current text and saving

  /** The full Markdown body that Save, export, print and compare use, or null without a document. */
  currentMarkdown(): string | null {
    const active = this.state.active;
    if (!active) return null;
    const sourceText = sourceMarkdown(this.modes);
    this.rich?.flushPendingInput();
    const from = currentBodySource({
      parseFailed: this.state.parseFailed || this.modes.parseFailed,
      mode: this.modes.mode,
      hasSourceText: sourceText !== null,
      hasRichEditor: !!this.rich && !!this.state.richDoc,
      lastEditedSource: this.modes.lastEdited === 'source',
      dirty: active.dirty,
    });
    if (from === 'source') return sourceText;
    if (from === 'none') return null;
    if (from === 'draft') return active.draft.body;
    return this.rich!.getMarkdownText(active.baseline, active.styleSource);
  }

  /**
   * The baseline after a save: the written body's spans over the editor's own blocks when the body
   * was written from them (only the spans cross from the worker), else the body parsed anew.
   */
  private async baselineAfterSave(body: string, writtenDoc: PMNode | null): Promise<SerialisationBaseline> {
    const signal = this.documentWork.signal;
    try {
      if (writtenDoc) {
        const blocks: PMNode[] = [];
        writtenDoc.forEach((block) => blocks.push(block));
        const baseline = await this.parser.baseline(body, blocks, { signal });
        if (baseline.spans.length > 0) return baseline;
      }
      return (await this.parser.parse(body, { signal })).baseline;
    } catch {
      return emptyBaseline(body);
    }
  }

  /** Replaces the baseline of a saved document by one of the written body, once it is parsed. */
  private async rebaseline(saved: ActiveDocument, body: string, writtenDoc: PMNode | null): Promise<void> {
    const baseline = await this.baselineAfterSave(body, writtenDoc);
    const now = this.state.active;
    if (!now || now.path !== saved.path || now.styleSource !== saved.styleSource) return;
    this.mapper = null;
    this.mapCache = null;
    this.set({ active: { ...now, baseline } });
  }

  /** Save (or Save As); true when written or nothing needed writing. */
  async save(saveAs: boolean): Promise<boolean> {
    const { host } = this.services;
    const active = this.state.active;
    if (!active) return false;
    if (!saveAs && !active.dirty && active.path) {
      this.statusKey('app.nothingToSave');
      return true;
    }
    try {
      const body = this.currentMarkdown() ?? active.draft.body;
      // The rich document the body was written from, when it is what was written.
      const richDoc = this.rich?.getDocument() ?? null;
      const writtenDoc =
        richDoc && this.modes.mode !== 'source' && !this.modes.sourcePending && !this.state.parseFailed && !this.modes.parseFailed ? richDoc : null;
      const text = joinForSave({ ...active.draft, body });
      let path = active.path;
      if (saveAs || !path) {
        const picked = await host.pickSavePath(path ?? `${this.t('app.untitled')}.md`);
        if (!picked) return false;
        await host.authorizePath(picked);
        path = picked;
      }
      const plainSave = !saveAs && active.path !== null;
      let stat;
      try {
        stat = await host.write(path, text, plainSave ? active.baseMtime : null);
      } catch (error) {
        const code = errorCode(error);
        if (code === 'conflict') {
          const mtime = isHostError(error) && typeof error.actualMtime === 'number' ? error.actualMtime : null;
          this.set({ conflict: { kind: 'modified', source: 'save', mtime } });
        } else if (code === 'not_found' && plainSave) {
          this.set({ conflict: { kind: 'deleted', source: 'save', mtime: null } });
        }
        throw error;
      }
      const wasPlain = active.plainText;
      const plainText = isPlainTextDocument(path);
      const draft = splitFrontMatter(text, plainText);
      const current = this.state.active;
      if (current !== active && current?.path !== active.path) return true; // moved on meanwhile
      const saved: ActiveDocument = {
        path,
        baseMtime: stat.mtime,
        draft,
        styleSource: text,
        // The old baseline writes the same text for this document until the new one is ready.
        baseline: plainText ? emptyBaseline(draft.body) : active.baseline,
        sizeBytes: stat.size,
        plainText,
        // An edit made while the write was on its way keeps the document dirty.
        dirty: this.state.active !== active && !!this.state.active?.dirty,
      };
      this.mapper = null;
      this.mapCache = null;
      const hadPath = active.path !== null;
      let status: StatusMessage | null = null;
      if (!wasPlain && plainText) status = { key: 'app.savedAsPlainText' };
      else if (wasPlain && !plainText) status = { key: 'app.savedAsMarkdown' };
      this.set({ active: saved, conflict: null, status, error: null });
      this.showToast('status.saved');
      if (!plainText && !wasPlain) void this.rebaseline(saved, draft.body, writtenDoc);
      if (active.path !== path) this.activePathChanged();
      if (!wasPlain && plainText) {
        this.setModes(forceSourceMode(this.modes, sourceMarkdown(this.modes) ?? draft.body));
      } else if (wasPlain && !plainText) {
        // The document gains a rich editor; it is built from the saved body.
        const loaded = await this.loadText(text, path);
        this.set({ richDoc: loaded.doc, generation: this.state.generation + 1, active: { ...saved, baseline: loaded.baseline } });
      }
      if (!hadPath) {
        if (!this.state.treeRoot) {
          const folder = folderOf(path);
          if (folder) host.authorizePath(folder).then(() => this.set({ treeRoot: folder }), () => undefined);
        }
        host.recentPush(path).then((list) => this.setRecent(list), () => undefined);
      }
      this.caretCell.schedule();
      return true;
    } catch (error) {
      this.showError(error);
      return false;
    }
  }

  // -------------------------------------------------------------------------------------------
  // Window close, drops, links, tree root

  /** True while any tab has unsaved changes. */
  hasUnsavedTabs(): boolean {
    return !!this.state.active?.dirty || this.state.tabs.some((tab) => tab.id !== this.state.activeId && tab.dirty);
  }

  private onCloseRequested(): boolean | Promise<boolean> {
    if (this.closeConfirmed || !this.hasUnsavedTabs()) return false;
    // The browser asks with its own dialog; it cannot wait for ours.
    if (this.services.host.environment === 'browser') return true;
    return (async () => {
      if (!(await this.askBeforeDiscard())) return true;
      for (const tab of this.state.tabs) {
        if (tab.id === this.state.activeId || !tab.dirty) continue;
        if (!(await this.activateAndWait(tab.id)) || !(await this.askBeforeDiscard())) return true;
      }
      this.closeConfirmed = true;
      return false;
    })();
  }

  async handleDrop(paths: readonly string[], _at: DropPosition): Promise<void> {
    const { documents, images, rejected } = classifyDrop(paths);
    const joiner = this.t('drop.nameJoiner');
    if (documents.length > 0) {
      await this.openFromOutside(documents[0]!);
      const skipped = [...documents.slice(1), ...images, ...rejected];
      if (skipped.length > 0) this.statusKey('drop.partial', { names: dropNameList(skipped, joiner) });
      return;
    }
    if (images.length > 0) {
      // Images are inserted by the rich editor's image support; without it they are not taken.
      this.statusKey('drop.imageOnlyInEditor');
      return;
    }
    this.statusKey('drop.unsupported', { names: dropNameList(rejected, joiner) });
  }

  async openLink(href: string): Promise<void> {
    const target = resolveLink(href, this.state.active?.path ?? null);
    const { host } = this.services;
    if (target.kind === 'external') {
      await host.openExternal(target.url);
      return;
    }
    if (target.kind === 'anchor') {
      if (!this.rich?.revealAnchor(href)) this.statusKey('app.anchorMissing', { href });
      return;
    }
    if (target.kind === 'refused') {
      this.statusKey('app.linkRefused', { href });
      return;
    }
    try {
      // A link authorises at most the one file it leads to, never a folder.
      await host.authorizeLink(target.path);
    } catch {
      this.statusKey('app.linkRefused', { href });
      return;
    }
    if (!(await this.openPath(target.path, { authorized: true })) || !target.anchor) return;
    for (let i = 0; i < REVEAL_FRAMES && !(this.rich && this.state.active?.path === target.path); i++) await nextFrame();
    await nextFrame();
    if (!this.rich?.revealAnchor('#' + target.anchor)) this.statusKey('app.anchorMissing', { href });
  }

  /** The file tree follows the active document: its folder becomes the root unless it lies inside. */
  revealInTree(path: string): void {
    const root = this.state.treeRoot;
    if (root && isInsideFolder(path, root)) return;
    const folder = folderOf(path);
    if (!folder) return;
    const token = ++this.treeToken;
    this.services.host.authorizePath(folder).then(
      () => {
        if (token === this.treeToken) this.set({ treeRoot: folder });
      },
      () => undefined,
    );
  }

  /** Whether the landing page offers to become the default app for Markdown files. */
  offersDefaultApp(): boolean {
    const { assoc, assocDismissed } = this.state;
    return !!assoc && assoc.supported && !ownsEveryExtension(assoc) && !assocDismissed;
  }

  setDefaultApp = async (): Promise<void> => {
    await this.preferences.setDefaultApp();
  };

  dismissDefaultApp = (): void => {
    writeItem(this.services.storage ?? null, STORAGE_KEYS.assocHint, '1');
    this.set({ assocDismissed: true });
  };

  isBrowser(): boolean {
    return this.services.host.environment === 'browser';
  }

  /** Shows the files panel with the path's folder. */
  showInTree(path: string): void {
    this.set({ sidebarPanel: 'files', sidebarChosen: true });
    this.revealInTree(path);
  }

  async copyPath(text: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(text);
      this.statusKey('tab.pathCopied');
    } catch {
      this.statusKey('tab.copyPathFailed');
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
    if (!shown || this.isBrowser()) this.statusKey('context.revealUnsupported');
  }

  openTabMenu(tabId: string, x: number, y: number): void {
    this.set({ tabMenu: { tabId, x, y } });
  }

  closeTabMenu = (): void => {
    if (this.state.tabMenu) this.set({ tabMenu: null });
  };

  // -------------------------------------------------------------------------------------------
  // Modes

  private lineMap(): SourceLineMap {
    const doc = this.rich?.getDocument();
    const active = this.state.active;
    if (!doc || !active) return EMPTY_LINE_MAP;
    if (this.mapCache?.doc === doc) return this.mapCache.map;
    this.mapper ??= new FileLineMapper(active.baseline, styleFromSource(active.styleSource), this.frontMatterLines());
    const map = this.mapper.map(doc);
    this.mapCache = { doc, map };
    return map;
  }

  /** The body for the source editor: the rich document serialised when dirty, the body as read when clean. */
  private richBody(): string {
    const active = this.state.active;
    if (!active) return '';
    if (!active.dirty || !this.rich) return active.draft.body;
    return this.rich.getMarkdownText(active.baseline, active.styleSource);
  }

  private setRichText(markdown: string): boolean {
    const rich = this.rich;
    if (!rich) return false;
    const scroll = this.richPane?.scrollTop ?? 0;
    this.fromSource = true;
    let ok: boolean;
    try {
      ok = rich.setText(markdown);
    } finally {
      this.fromSource = false;
    }
    if (ok && this.modes.mode !== 'source' && this.richPane) this.richPane.scrollTop = scroll;
    return ok;
  }

  private switchEnv(): SwitchEnv {
    const active = this.state.active;
    const rich = this.rich;
    return {
      hasRichEditor: !!rich && !!this.state.richDoc,
      hasDocument: !!active,
      plainText: active?.plainText ?? false,
      frontMatterLines: this.frontMatterLines(),
      cancelSourceTimer: () => this.cancelSourceTimer(),
      cancelRichTimer: () => this.cancelRichTimer(),
      setRichText: (markdown) => this.setRichText(markdown),
      richScrollTop: () => (this.richPane && showsRich(this.modes.mode) ? this.richPane.scrollTop : null),
      sourceSwitchPosition: () => this.source?.switchPosition() ?? null,
      sourceSelectionLines: () => this.source?.selectionLines() ?? null,
      richCaret: () => {
        if (!rich?.caretPlaced()) return null;
        const anchor = rich.getCaretAnchor();
        const position = anchor ? caretToSourcePosition(this.lineMap(), anchor) : null;
        return anchor && position ? { blockIndex: anchor.blockIndex, position } : null;
      },
      visibleBlocks: () => rich?.visibleBlocks() ?? null,
      blockStartLine: (index) => this.lineMap().entry(index)?.startLine ?? null,
      richSelectionBlocks: () => rich?.selectionBlocks() ?? null,
      richBody: () => this.richBody(),
      richTargetFor: (position) => sourceToRichTarget(this.lineMap(), position),
    };
  }

  /** A mode request from a command or a mode button. */
  requestMode(target: EditMode): void {
    void this.switchTo(target);
  }

  /**
   * Switches modes. When the source editor's text must reach the rich editor first, it is parsed
   * off the main thread and the switch follows; a later request supersedes one still waiting.
   */
  private async switchTo(target: EditMode): Promise<void> {
    const token = ++this.switchToken;
    if (handsOverSource(this.modes.mode, target) && this.modes.sourcePending) {
      const outcome = await this.sourceToRich.applyAll();
      if (token !== this.switchToken || outcome === 'gone') return;
      if (outcome === 'failed') {
        this.setModes(this.modes, { status: { key: 'app.parseFailed' } });
        return;
      }
    }
    const result = switchModeRule(this.modes, target, this.switchEnv());
    if (result.kind === 'unchanged') return;
    if (result.kind === 'refused') {
      this.setModes(result.state, { status: { key: result.status } });
      return;
    }
    const leavingMixed = this.modes.mode === 'mixed';
    const clearsFailure = statusKeyOf(this.state.status) === 'app.parseFailed' && !result.state.parseFailed;
    this.setModes(result.state, clearsFailure ? { status: null, parseFailed: false } : {});
    if (leavingMixed || target !== 'mixed') this.rich?.setMirrorBlocks(null);
    this.panes.refreshScrollSync();
    void this.afterLayout(target);
  }

  /** Once the new layout is in place: the rich scroll offset back, then the carried caret. */
  private async afterLayout(target: EditMode): Promise<void> {
    await nextFrame();
    if (this.modes.mode !== target || !showsRich(target)) {
      this.caretCell.schedule();
      return;
    }
    const { richScrollTop, pendingRichReveal } = this.modes;
    if (richScrollTop !== null && this.richPane) this.richPane.scrollTop = richScrollTop;
    let focused = false;
    if (pendingRichReveal && this.rich) {
      const { target: at, focus } = pendingRichReveal;
      this.rich.revealBlockLine(at.blockIndex, at.lineInBlock, at.colInBlock, at.lineText, focus);
      this.modes = { ...this.modes, pendingRichReveal: null };
      focused = focus;
    }
    // Typing goes into the document at once, where its caret was.
    if (target === 'edit' && !focused && this.rich) {
      const scroll = this.richPane?.scrollTop;
      this.rich.focus();
      if (scroll !== undefined && this.richPane) this.richPane.scrollTop = scroll;
    }
    this.caretCell.schedule();
  }

  private cancelSourceTimer(): void {
    if (this.sourceTimer) clearTimeout(this.sourceTimer);
    this.sourceTimer = null;
  }

  private cancelRichTimer(): void {
    if (this.richTimer) clearTimeout(this.richTimer);
    this.richTimer = null;
  }

  private markDirty(): void {
    const active = this.state.active;
    if (active && !active.dirty) this.set({ active: { ...active, dirty: true } });
  }

  /** Applies pending source text to the rich editor (parsed off the main thread); the outcome. */
  applyPendingSource(): Promise<boolean> {
    return this.sourceToRich.applyPending().then((outcome) => outcome === 'applied');
  }

  /** A parsed source text goes into the rich editor, marked as coming from the source. */
  private showSourceDocument(doc: PMNode): void {
    const rich = this.rich;
    if (!rich) return;
    const scroll = this.richPane?.scrollTop ?? 0;
    this.fromSource = true;
    try {
      rich.setDocument(doc);
    } finally {
      this.fromSource = false;
    }
    if (this.modes.mode !== 'source' && this.richPane) this.richPane.scrollTop = scroll;
  }

  /** The source text `text` reached the rich editor (`ok`) or could not be parsed. */
  private sourceSettled(text: string, ok: boolean): void {
    const stillShown = sourceMarkdown(this.modes) === text;
    if (ok) {
      const clearsFailure = this.state.parseFailed || this.modes.parseFailed;
      this.setModes(
        { ...this.modes, parseFailed: false, sourcePending: this.modes.sourcePending && !stillShown },
        clearsFailure ? { parseFailed: false, ...(statusKeyOf(this.state.status) === 'app.parseFailed' ? { status: null } : {}) } : {},
      );
    } else if (stillShown) {
      this.setModes({ ...this.modes, parseFailed: true }, { status: { key: 'app.parseFailed' } });
    }
  }

  /** Starts the work for another document: the parses for the one left are abandoned. */
  private beginDocumentWork(): AbortSignal {
    this.documentWork.abort();
    this.documentWork = new AbortController();
    return this.documentWork.signal;
  }

  private refreshSourceNow(): void {
    this.cancelRichTimer();
    if (this.modes.mode !== 'mixed') return;
    const next = refreshSourceFromRich(this.modes, () => this.richBody());
    if (next !== this.modes) this.setModes(next);
  }

  /** The source editor reported an edit. */
  sourceChanged = (text: string): void => {
    const { state, schedule } = sourceEdited(this.modes, text);
    this.modes = state;
    this.markDirty();
    this.set({});
    this.cancelSourceTimer();
    if (schedule) {
      this.sourceTimer = setTimeout(() => {
        this.sourceTimer = null;
        void this.applyPendingSource();
      }, SOURCE_TO_RICH_MS);
    } else if (this.modes.mode === 'source') {
      // Parsed ahead while typing pauses, so that leaving "source" does not wait for the parse.
      this.sourceTimer = setTimeout(() => {
        this.sourceTimer = null;
        this.sourceToRich.prepare();
      }, SOURCE_TO_RICH_MS);
    }
  };

  sourceCaretChanged = (caret: SourceCaret): void => {
    this.modes = { ...this.modes, sourceCaret: caret };
    if (this.modes.mode === 'mixed' && this.modes.focusedPane === 'source') this.panes.scheduleMirror();
    this.caretCell.schedule();
  };

  /** The rich editor's document changed. */
  richChanged = ({ fromSetText }: { fromSetText: boolean }): void => {
    this.markDirty();
    const { state, schedule } = richEdited(this.modes, fromSetText || this.fromSource);
    if (state !== this.modes) {
      const changed = state.lastEdited !== this.modes.lastEdited || state.focusedPane !== this.modes.focusedPane;
      this.modes = state;
      if (changed) this.set({});
    }
    if (schedule) {
      this.cancelRichTimer();
      this.richTimer = setTimeout(() => {
        this.richTimer = null;
        this.refreshSourceNow();
      }, RICH_TO_SOURCE_MS);
    }
    this.caretCell.schedule();
  };

  richSelectionChanged = (): void => {
    if (this.modes.mode === 'mixed' && this.modes.focusedPane === 'wysiwyg') this.panes.scheduleMirror();
    this.caretCell.schedule();
  };

  paneFocused(pane: Pane): void {
    if (this.modes.focusedPane !== pane) {
      this.modes = { ...this.modes, focusedPane: pane };
      this.set({});
    }
    if (this.modes.mode === 'mixed') this.panes.scheduleMirror();
    this.caretCell.schedule();
  }

  /** Focus left a pane for `next`: pending work of that pane is done at once. */
  paneBlurred(pane: Pane, next: EventTarget | null): void {
    const within = pane === 'source' ? this.sourcePane : this.richPane;
    if (next instanceof Node && within?.contains(next)) return;
    if (this.modes.mode !== 'mixed') return;
    if (pane === 'source') {
      if (this.modes.sourcePending) void this.applyPendingSource();
    } else if (this.modes.lastEdited === 'wysiwyg' && !this.modes.sourcePending) {
      this.refreshSourceNow();
    }
  }

  /** The source lines to highlight for the rich selection (mixed mode). */
  sourceHighlight(): Span | null {
    return this.panes.sourceHighlight();
  }

  /** Test handles: a few reads that end-to-end checks need. */
  testView() {
    return {
      mode: () => this.modes.mode,
      tabs: () => this.state.tabs.map((tab) => ({ id: tab.id, path: tab.path, dirty: tab.id === this.state.activeId ? !!this.state.active?.dirty : tab.dirty })),
      activeId: () => this.state.activeId,
      reopen: () => [...this.state.reopen],
      currentMarkdown: () => this.currentMarkdown(),
      sourceText: () => this.modes.sourceText,
      caret: () => this.caret.get(),
      status: () => this.state.status,
      conflict: () => this.state.conflict,
      richText: () => this.rich?.getDocument()?.textContent ?? null,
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
        parseBody(body);
        return true;
      },
    };
  }
}

function statusKeyOf(status: StatusMessage | null): string | null {
  return status && 'key' in status ? status.key : null;
}

export { showsSource, showsRich };
