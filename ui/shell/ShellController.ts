/**
 * The shell outside React. It composes the parts that each own their state behind a small
 * interface: the tab set, one document's lifecycle, opening and closing tabs, the modes and the
 * editors, the prompts, drops and links, the feedback slots, the workspace and the preferences.
 * It turns their state into the one record `UiShell` renders, subscribes to the host, routes the
 * commands, and follows a save through to what the window shows.
 */

import { errorSentence, subscribe, type HostClient, type Messages } from '../host';
import type { DropPosition, FsChangedEvent } from '../host/types';
import { fitsRichView, parseBody } from '../markdown/index';
import { shellBlockServices, type BlockServices } from '../editor/blocks/index';
import type { RichEditorHandle } from '../editor/RichEditor';
import { topBlockAt } from '../editor/sections';
import type { RichPluginOptions } from '../editor/richPlugins';
import type { LanguageController } from '../settings/language';
import type { SettingsStore } from '../settings/settingsStore';
import type { ShortcutStore } from '../settings/shortcutStore';
import type { KeyValueStorage } from '../settings/storage';
import type { ThemeController } from '../settings/theme';
import { BodyParser } from './bodyParser';
import { CommandDispatcher, MODE_COMMANDS } from './commands';
import { DocumentLifecycle, type SaveOutcome } from './documentLifecycle';
import { isPlainTextDocument, samePath } from './paths';
import { displayName, joinForSave, openLimitFor, type CloseManyKind, type DocumentTab } from './documents';
import { DropsAndLinks } from './dropsAndLinks';
import { EditingCommands } from './editing';
import { Feedback } from './feedback';
import { ShellImages } from './images/ShellImages';
import type { SourceCaret, Span } from './lineMap';
import { ModeController } from './modeController';
import { toggleTarget, type EditMode, type Pane } from './modes';
import { OpenDocument } from './openDocument';
import { ShellPreferences } from './preferences';
import { ShellPrompts } from './shellPrompts';
import { textToApply } from './compare/compareRules';
import { CompareSession, type CompareTarget } from './compare/compareSession';
import { ExternalChanges } from './externalChanges';
import { ReferencePane, shownReference, type ReferenceCandidate } from './reference/referencePane';
import type { ReferenceTab } from './reference/ReferencePaneView';
import { SidebarPanels } from './sidebar/sidebarPanels';
import { initialShellState, type PromptAnswer, type ShellState, type StatusMessage } from './shellState';
import type { SourceEditorHandle } from './SourceEditor';
import { TabClosing } from './tabClosing';
import { TabOpening } from './tabOpening';
import { TabSet } from './tabSet';
import { ShellWorkspace } from './workspace';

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
type OwnState = Pick<ShellState, 'ready' | 'tabMenu'>;

export class ShellController {
  readonly dispatcher: CommandDispatcher;
  /** Language, theme, settings, shortcuts and the dialogs of the settings area. */
  readonly preferences: ShellPreferences;
  /** Preview renderer, highlighter and image and model loading of the rich editors. */
  readonly richBlocks: BlockServices;
  /** The rich blocks' services of the reference pane: images and models resolved against the reference tab. */
  readonly referenceBlocks: BlockServices;
  /** Format, history and find commands, the editor context menu and the toolbar's tool states. */
  readonly editing: EditingCommands;
  /** New images, conversions, model actions, the image context menu and the viewer. */
  readonly images: ShellImages;
  /** The plugins of every rich editor the shell mounts: image input first, then the editing ones. */
  readonly richPlugins: RichPluginOptions;
  private readonly feedback: Feedback;
  private readonly prompts: ShellPrompts;
  private readonly tabs: TabSet;
  private readonly lifecycle: DocumentLifecycle;
  private readonly modes: ModeController;
  private readonly closing: TabClosing;
  private readonly links: DropsAndLinks;
  /** Tree root, recent files, the default-app offer and the tab menu's file actions. */
  readonly workspace: ShellWorkspace;
  /** The file tree, the outline and the search panel. */
  readonly sidebar: SidebarPanels;
  /** Outside changes of the active file: the conflict record and its answers. */
  readonly external: ExternalChanges;
  /** The compare panel: the active document against its disk version, a file or a tab. */
  readonly compare: CompareSession;
  /** Another tab shown read-only beside the document. */
  readonly reference = new ReferencePane();
  private readonly parser: BodyParser;

  private readonly opening: TabOpening;
  private own: OwnState;
  private state: ShellState;
  private readonly listeners = new Set<() => void>();
  private batchDepth = 0;
  private readonly stops: (() => void)[] = [];

  constructor(private readonly services: ShellServices) {
    const { host } = services;
    const changed = () => this.publish();
    this.parser = services.parser ?? new BodyParser();
    const initial = initialShellState(host.environment === 'browser');
    this.own = { ready: initial.ready, tabMenu: initial.tabMenu };
    this.state = initial;
    this.feedback = new Feedback(services.messages, changed);
    this.workspace = new ShellWorkspace({
      host,
      storage: services.storage ?? null,
      statusKey: (key) => this.feedback.statusKey(key),
      showError: (error) => this.showError(error),
      showFiles: () => this.sidebar.selectPanel('files'),
      changed,
    });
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
      // Source text reaches the rich editor once it holds the whole document it was opened with.
      parse: async (markdown) => {
        const signal = this.opening.signal();
        await this.tabs.active()?.whole();
        return this.lifecycle.parseForRich(markdown, signal);
      },
      feedback: this.feedback,
      changed,
      modeChanged: () => {
        this.preferences.pushChecks();
        this.editing.contextChanged();
      },
    });
    this.opening = new TabOpening({
      host,
      tabs: this.tabs,
      lifecycle: this.lifecycle,
      modes: this.modes,
      prompts: this.prompts,
      feedback: this.feedback,
      workspace: this.workspace,
      openedFromOutside: () => this.sidebar.showOutlineUnlessChosen(),
      caretPosition: () => this.caret.get().position,
      t: (key) => this.t(key),
      showError: (error) => this.showError(error),
      batch: (change) => this.batch(change),
      changed,
    });
    this.closing = new TabClosing({
      tabs: this.tabs,
      prompts: this.prompts,
      browser: host.environment === 'browser',
      name: (doc) => displayName(doc.path, this.t('app.untitled')),
      activateAndWait: (id) => this.opening.activateAndWait(id),
      showTab: (id) => this.opening.activateTab(id),
      becomeEmpty: () => this.opening.becomeEmpty(),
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
      dropImages: (images, rejected, at, report) => this.images.dropImagePaths(images, rejected, at, report),
    });
    this.dispatcher = new CommandDispatcher({
      blocked: () => this.prompts.current() !== null || this.compare.isOpen(),
      openRecent: (path) => this.openPath(path),
      fail: (error) => this.showError(error),
    });
    this.preferences = new ShellPreferences(services, {
      mode: () => this.modes.mode(),
      assoc: () => this.workspace.assoc(),
      setAssoc: (assoc) => this.workspace.setAssoc(assoc),
      showToast: (key) => this.showToast(key),
      setStatus: (status) => this.setStatus(status),
      showError: (error) => this.showError(error),
      languageChanged: () => {
        this.opening.refreshTitle();
        this.publish();
      },
    });
    this.editing = new EditingCommands({
      mode: () => this.modes.mode(),
      focusedPane: () => this.modes.state().focusedPane,
      hasDocument: () => this.tabs.active() !== null,
      rich: () => this.modes.rich(),
      source: () => this.modes.sourceEditor(),
      sourceText: () => this.modes.state().sourceText,
      bindings: () => this.services.shortcuts.bindings(),
      setStatus: (key, vars) => this.feedback.statusKey(key, vars),
      askLinkTarget: (preset) => this.prompts.askText(this.t('preview.linkPrompt'), preset),
      readClipboardText: () => this.services.host.readClipboardText(),
      noteNames: () => this.sidebar.noteNames(),
      label: (key) => this.t(key),
    });
    this.images = new ShellImages({
      host,
      t: (key, vars) => this.t(key, vars),
      hasDocument: () => this.tabs.active() !== null,
      activePath: () => this.tabs.active()?.path ?? null,
      mode: () => this.modes.mode(),
      rich: () => (this.modes.get().richDoc ? this.modes.rich() : null),
      parseFailed: () => !!this.tabs.active()?.parseFailed || this.modes.state().parseFailed,
      applyPendingSource: () => this.modes.applyPendingSource(),
      modelViewer: () => services.settings.settings().modelViewer,
      setStatus: (key, vars) => this.feedback.statusKey(key, vars),
      showError: (error) => this.showError(error),
      errorSentence: (error) => errorSentence(error, services.messages),
    });
    this.richPlugins = {
      before: [...(this.images.richPlugins.before ?? []), ...(this.editing.richPlugins.before ?? [])],
      after: this.editing.richPlugins.after,
    };
    const blockParts = {
      host,
      t: (key: string, vars?: Record<string, string | number>) => this.t(key, vars),
      fenceLanguages: () => services.settings.fenceLanguages(),
      modelViewer: () => services.settings.settings().modelViewer,
      commentBinding: () => services.shortcuts.bindings().codeComment,
      hint: (key: string) => this.feedback.statusKey(key),
    };
    this.richBlocks = shellBlockServices({ ...blockParts, docPath: () => this.tabs.active()?.path ?? null, modelActions: this.images.modelActions });
    // The reference pane reads its pictures relative to its own document, into caches of its own,
    // and offers no model actions (it never changes its text).
    this.referenceBlocks = shellBlockServices({ ...blockParts, docPath: () => this.referencePath() });
    this.sidebar = new SidebarPanels({
      host,
      storage: services.storage ?? null,
      setTreeRoot: (folder) => this.workspace.setTreeRoot(folder),
      openPath: (path) => this.openPath(path),
      activePath: () => this.tabs.active()?.path ?? null,
      hasDocument: () => this.tabs.active() !== null,
      richDocument: () => (this.tabs.active() ? this.modes.rich()?.getDocument() ?? null : null),
      caretBlock: () => {
        const rich = this.modes.rich();
        const state = rich?.caretPlaced() ? rich.view()?.state : null;
        return state ? topBlockAt(state.doc, state.selection.head) : 0;
      },
      revealBlock: (index) => this.modes.revealBlock(index),
      revealFileLine: (line, column) => this.modes.revealFileLine(line, column),
      showError: (error) => this.showError(error),
    });
    this.external = new ExternalChanges({
      activeDocument: () => this.tabs.active(),
      conflict: () => this.lifecycle.conflict(),
      record: (conflict) => this.lifecycle.recordConflict(conflict),
      clearConflict: () => this.lifecycle.clearConflict(),
      writesSettled: (doc) => this.lifecycle.writesSettled(doc),
      ask: (prompt) => this.prompts.ask(prompt),
      promptsIdle: () => this.prompts.idle(),
      reloadFromDisk: async (doc) => {
        const reloaded = await this.opening.reloadActive(doc);
        if (reloaded) this.showToast('external.reloaded');
        return reloaded;
      },
      overwrite: () => this.writeActive({ overwrite: true }),
      saveAs: () => this.save(true),
      clearStatus: () => this.feedback.clearStatusOf('app.externalChange'),
    });
    this.compare = new CompareSession({
      host,
      active: () => {
        const doc = this.tabs.active();
        return doc ? { path: doc.path, name: displayName(doc.path, this.t('app.untitled')) } : null;
      },
      currentText: () => {
        const doc = this.tabs.active()!;
        return joinForSave({ ...doc.text!.draft, body: this.modes.currentMarkdown() ?? doc.text!.draft.body });
      },
      otherTab: ({ id, path }) => {
        const activeId = this.tabs.activeId();
        const tab = this.tabs.entries().find((entry) => entry.id !== activeId && (id ? entry.id === id : !!path && !!entry.path && samePath(entry.path, path)));
        return tab ? { id: tab.id, path: tab.path, name: displayName(tab.path, this.t('app.untitled')), raw: tab.raw } : null;
      },
      sentence: (error) => this.errorSentence(error),
      setStatus: (key) => this.feedback.statusKey(key),
      showError: (error) => this.showError(error),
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
      ...this.own,
      loading: this.opening.loading(),
      ...this.workspace.get(),
      ...this.feedback.get(),
      tabs: this.tabs.entries(),
      activeId: this.tabs.activeId(),
      active: active?.view() ?? null,
      parseFailed: active?.parseFailed ?? false,
      modes: editors.modes,
      richDoc: editors.richDoc,
      richWaitsForRest: editors.richWaitsForRest,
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
    this.sidebar.follow({ root: this.state.treeRoot, activePath: this.state.active?.path ?? null, generation: this.state.generation });
    for (const listener of [...this.listeners]) listener();
    this.editing?.scheduleTools();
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

  private setOwn(change: Partial<OwnState>): void {
    this.own = { ...this.own, ...change };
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
    this.workspace.start();
    this.sidebar.start();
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
      .finally(() => this.setOwn({ ready: true }));

    this.stops.push(subscribe(host.onFileChanged.bind(host), (event: FsChangedEvent) => void this.external.fsChanged(event)));
    this.stops.push(subscribe(host.onFilesDropped.bind(host), (paths: string[], at: DropPosition) => void this.handleDrop(paths, at)));
    this.workspace.loadRecent();
    let guardStopped = false;
    this.stops.push(() => (guardStopped = true));
    host
      .onCloseRequested(() => (guardStopped ? false : this.closing.onCloseRequested()))
      .then((unsubscribe) => (guardStopped ? unsubscribe() : this.stops.push(unsubscribe)), () => undefined);
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.modes.dispose();
    this.sidebar.dispose();
    this.editing.dispose();
    this.feedback.dispose();
    this.parser.dispose();
  }

  private registerCommands(): void {
    this.dispatcher.registerAll({
      new: () => this.newDocument(),
      open: () => this.opening.openWithDialog(),
      save: () => this.save(false),
      saveAs: () => this.save(true),
      close: () => {
        const id = this.tabs.activeId();
        return id ? this.closeTab(id) : undefined;
      },
      nextTab: () => this.opening.cycleTab(1),
      prevTab: () => this.opening.cycleTab(-1),
      toggleSourceMode: () => this.requestMode(toggleTarget(this.modes.mode(), this.modes.state().previousMode)),
      undo: () => this.modes.stepHistory('undo'),
      redo: () => this.modes.stepHistory('redo'),
      ...Object.fromEntries(Object.entries(MODE_COMMANDS).map(([id, mode]) => [id, () => this.requestMode(mode)])),
      ...this.preferences.commands(),
      ...this.editing.commands(),
      ...this.sidebar.commands(),
      compareWithDisk: () => this.compare.open({ kind: 'disk' }),
      ...this.images.commands(),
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

  private referenceCandidates(): ReferenceCandidate[] {
    return this.state.tabs.map((tab) => ({ id: tab.id, plainText: isPlainTextDocument(tab.path) }));
  }

  /** The split toggle: closes the reference pane, or shows the first other tab in it. */
  toggleReference = (): void => {
    if (!this.reference.toggle(this.state.activeId, this.referenceCandidates())) this.showToast('split.needTwoTabs');
  };

  openInSplit = (tabId: string): void => this.reference.openInSplit(tabId, this.state.activeId, this.referenceCandidates());

  /** The tab the reference pane shows now and the tabs it may show instead; null while none is shown. */
  referenceTabs(tabId: string | null): { tab: ReferenceTab; choices: ReferenceTab[] } | null {
    const shown = shownReference(tabId, this.state.activeId, this.referenceCandidates());
    if (!shown) return null;
    const untitled = this.t('app.untitled');
    const choices = this.state.tabs
      .filter((tab) => tab.id !== this.state.activeId && !isPlainTextDocument(tab.path))
      .map((tab) => ({ id: tab.id, name: displayName(tab.path, untitled), path: tab.path, raw: tab.raw, plainText: false }));
    return { tab: choices.find((tab) => tab.id === shown)!, choices };
  }

  /** The path of the document the reference pane shows, or null (none shown, or untitled). */
  private referencePath(): string | null {
    return this.referenceTabs(this.reference.get().tabId)?.tab.path ?? null;
  }

  /** Opens the compare panel on `target`. */
  compareWith = (target: CompareTarget): Promise<void> => this.compare.open(target);

  /** The Open dialog, then the comparison with the chosen file. */
  async compareWithFile(): Promise<void> {
    try {
      const path = await this.services.host.pickTextFile();
      if (path) await this.compare.open({ kind: 'file', path });
    } catch (error) {
      this.showError(error);
    }
  }

  /**
   * The compare panel's text replaces the active document's (its line breaks kept): parsed for a
   * new baseline, the document dirty with its path and times unchanged.
   */
  applyComparison = async (panelText: string): Promise<boolean> => {
    const doc = this.tabs.active();
    if (!doc?.text) return false;
    return this.opening.replaceActiveText(doc, textToApply(panelText, doc.text.styleSource));
  };

  /** The localised sentence of a host error. */
  errorSentence = (error: unknown): string => errorSentence(error, this.services.messages);

  showError(error: unknown): void {
    this.feedback.showError(error);
  }

  dismissError = (): void => this.feedback.dismissError();

  answerPrompt = (answer: PromptAnswer, text?: string): void => this.prompts.answer(answer, text);

  /** Asks for a line of text in the shell's own prompt: the text confirmed, or null when cancelled. */
  askText = (title: string, preset: string): Promise<string | null> => this.prompts.askText(title, preset);

  // -------------------------------------------------------------------------------------------
  // Opening and closing

  /** Opens a path (authorising it first, unless `authorized`); true when the document is now active. */
  openPath(path: string, options: { authorized?: boolean } = {}): Promise<boolean> {
    return this.opening.openPath(path, options);
  }

  /** As openPath; then the outline panel unless the user chose a panel before. */
  openFromOutside(path: string): Promise<boolean> {
    return this.opening.openFromOutside(path);
  }

  newDocument(): void {
    this.opening.newDocument();
  }

  /** Activates a tab; resolves true once it is shown. Ignored while the unsaved-changes prompt is open. */
  activateTab(id: string): Promise<boolean> {
    return this.opening.activateTab(id);
  }

  moveTab(tabs: DocumentTab[]): void {
    this.tabs.reorder(tabs.map((tab) => tab.id));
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
  save(saveAs: boolean): Promise<boolean> {
    return this.writeActive({ saveAs });
  }

  /** Save, Save As, or the write over a file changed on disk (`overwrite`). */
  private async writeActive({ saveAs = false, overwrite = false }: { saveAs?: boolean; overwrite?: boolean }): Promise<boolean> {
    const doc = this.tabs.active();
    if (!doc) return false;
    try {
      const content = () => ({
        body: this.modes.currentMarkdown() ?? doc.text!.draft.body,
        writtenDoc: this.modes.writtenDocument(),
      });
      const outcome = await this.lifecycle.save(doc, saveAs, content, { overwrite });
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
    const { path, text, wasPlain, previousPath } = written;
    const plainText = doc.plainText;
    if (this.tabs.active() === doc) {
      this.batch(() => {
        let status: StatusMessage | null = null;
        if (!wasPlain && plainText) status = { key: 'app.savedAsPlainText' };
        else if (wasPlain && !plainText) status = { key: 'app.savedAsMarkdown' };
        this.feedback.reset({ status, error: null });
        this.modes.textChanged();
        if (previousPath !== path) this.opening.activePathChanged();
        if (!wasPlain && plainText) this.modes.forceSource(doc.text!.draft.body);
      });
    } else {
      this.publish();
    }
    this.showToast('status.saved');
    if (previousPath === null) {
      this.workspace.adoptFolderOf(path);
      void this.workspace.pushRecent(path, false);
    }
    const signal = this.opening.signal();
    if (!plainText && !wasPlain) {
      void this.lifecycle.rebaseline(doc, text, written.writtenDoc, signal).then((rebuilt) => {
        if (rebuilt && this.tabs.active() === doc) this.batch(() => this.modes.textChanged());
      });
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

  // -------------------------------------------------------------------------------------------
  // Drops, links, the tree root and the tab menu

  handleDrop(paths: readonly string[], at: DropPosition): Promise<void> {
    return this.links.handleDrop(paths, at);
  }

  openLink(href: string): Promise<void> {
    return this.links.openLink(href);
  }

  /** A link followed in the reference pane's view `rich`: read against the reference document. */
  openReferenceLink(href: string, rich: () => RichEditorHandle | null): Promise<void> {
    return this.links.openLink(href, { path: this.referencePath(), rich });
  }

  isBrowser(): boolean {
    return this.services.host.environment === 'browser';
  }

  openTabMenu(tabId: string, x: number, y: number): void {
    this.setOwn({ tabMenu: { tabId, x, y } });
  }

  closeTabMenu = (): void => {
    if (this.own.tabMenu) this.setOwn({ tabMenu: null });
  };

  // -------------------------------------------------------------------------------------------
  // The editors and modes, as the view reaches them

  /** The caret and line cells of the status bar. */
  get caret() {
    return this.modes.caret;
  }

  attachRich = (handle: RichEditorHandle | null): void => {
    this.editing.contextChanged();
    this.modes.attachRich(handle);
    this.sidebar.documentChanged();
  };
  attachSource = (handle: SourceEditorHandle | null): void => this.modes.attachSource(handle);
  attachRichPane = (element: HTMLElement | null): void => this.modes.attachRichPane(element);
  attachSourcePane = (element: HTMLElement | null): void => this.modes.attachSourcePane(element);
  sourceChanged = (text: string): void => {
    this.modes.sourceChanged(text);
    this.editing.sourceChanged();
  };
  sourceCaretChanged = (caret: SourceCaret): void => this.modes.sourceCaretChanged(caret);
  richChanged = (change: { fromSetText: boolean }): void => {
    this.modes.richChanged(change);
    this.editing.richChanged();
    this.sidebar.documentChanged();
  };
  richSelectionChanged = (): void => {
    this.modes.richSelectionChanged();
    this.editing.richSelectionChanged();
    this.sidebar.documentChanged();
  };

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
      dispatch: (id: string, arg?: unknown) => this.dispatcher.dispatch(id, arg),
      find: () => this.editing.find.value.get(),
      richView: () => this.modes.rich()?.view() ?? null,
      modelSnapshots: async () => Object.fromEntries((await this.modes.rich()?.captureModelSnapshots()) ?? []),
      tools: () => this.editing.tools.get(),
      richMarkdown: () => {
        const active = this.tabs.active()?.view();
        const rich = this.modes.rich();
        return rich && active ? rich.getMarkdownText(active.baseline, active.styleSource) : null;
      },
      dialog: () => this.preferences.getState().dialog,
      language: () => this.services.language.uiLanguage(),
      themePreference: () => this.services.theme.themePreference(),
      settings: () => this.services.settings.settings(),
      bindings: () => this.services.shortcuts.bindings(),
      openPath: (path: string) => this.openPath(path),
      closeMany: (kind: CloseManyKind, id: string) => this.closeMany(kind, id),
      reopenClosedTab: () => this.reopenClosedTab(),
      answer: (answer: PromptAnswer, text?: string) => this.answerPrompt(answer, text),
      prompt: () => this.state.prompt,
      workerParses: () => this.parser.workerParses,
      /** False while the active document's rest is on its way (shown from its first blocks). */
      documentLoaded: () => !(this.tabs.active()?.partial ?? false),
      headsShown: () => this.opening.headsShown,
      parse: (body: string) => {
        if (!fitsRichView(parseBody(body).doc)) throw new Error('too deep for the rich view');
        return true;
      },
    };
  }
}
