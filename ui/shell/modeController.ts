/**
 * The window-wide edit mode at work: the two editors as the view registers them, what they mount
 * with, the mode switches (with the source text parsed off the main thread first), forced source
 * mode, mixed mode's timers and coupled panes, the line map between source lines and rich blocks,
 * and which editor holds the current text. The rules themselves are pure (modes.ts); this owns
 * the state they run on, and nothing changes it but its own setter.
 */

import type { Node as PMNode } from 'prosemirror-model';

import type { RichEditorHandle } from '../editor/RichEditor';
import { frontMatterLineCount, styleFromSource, styleKey, type SerialisationBaseline } from '../markdown/index';
import type { ParsedDocument } from './bodyParser';
import { CaretCell } from './caretCell';
import { currentBodySource, type ActiveDocument } from './documents';
import { statusKeyOf, type Feedback } from './feedback';
import { EMPTY_LINE_MAP, FileLineMapper } from './fileLines';
import { nextFrame } from './frames';
import { caretToSourcePosition, sourceToRichTarget, type SourceCaret, type SourceLineMap, type Span } from './lineMap';
import { MixedPanes } from './mixedPanes';
import {
  forceSourceMode,
  handsOverSource,
  initialModeState,
  loadDocument,
  refreshSourceFromRich,
  richEdited,
  showsRich,
  showsSource,
  sourceEdited,
  sourceMarkdown,
  switchMode,
  type EditMode,
  type ModeState,
  type Pane,
  type SwitchEnv,
} from './modes';
import type { SourceEditorHandle } from './SourceEditor';
import { SourceToRich } from './sourceToRich';

/** Source to rich after this much quiet in mixed mode. */
export const SOURCE_TO_RICH_MS = 320;
/** Rich to source after this much quiet in mixed mode. */
export const RICH_TO_SOURCE_MS = 260;

/** What the editors mount with, for the view. */
export interface EditorsView {
  modes: ModeState;
  /** The document the rich editor mounts with, or null when there is none (plain text, no document). */
  richDoc: PMNode | null;
  /** `richDoc` is the first blocks of a long document, whose rest comes through `fillIn`. */
  richWaitsForRest: boolean;
  /** Incremented whenever the rich editor must be rebuilt (its React key). */
  generation: number;
  /** Incremented whenever the source editor must start afresh (its React key: a new undo history). */
  sourceGeneration: number;
}

/** A document going into the editors. */
export interface EditorLoad {
  body: string;
  richDoc: PMNode | null;
  /** `richDoc` holds the first blocks only (see `fillIn`). */
  partial?: boolean;
  plainText: boolean;
  parseFailed: boolean;
  /** The editor of the mode takes the focus once mounted (a new document). */
  focus?: boolean;
}

/** What the modes need from the rest of the shell. */
export interface ModeParts {
  /** The active document's live state, or null. */
  document(): ActiveDocument | null;
  /** The active document failed to parse when it was loaded. */
  documentParseFailed(): boolean;
  /** The source text parsed: the active document is no longer marked as failing. */
  documentParsed(): void;
  /** An edit in either editor. */
  edited(): void;
  /** Parses a body for the active document (abandoned when the user moves to another). */
  parse(markdown: string): Promise<ParsedDocument>;
  /** The rich editor now shows a parse of `baseline.body`: saves copy its unchanged blocks from it. */
  rebaseline(baseline: SerialisationBaseline): void;
  feedback: Feedback;
  /** Something the view shows changed. */
  changed(): void;
  /** The mode changed (the native menu's check mark follows). */
  modeChanged(): void;
}

export class ModeController {
  private modes: ModeState = initialModeState();
  private view: EditorsView = { modes: this.modes, richDoc: null, richWaitsForRest: false, generation: 0, sourceGeneration: 0 };

  private richHandle: RichEditorHandle | null = null;
  private source: SourceEditorHandle | null = null;
  private richPaneElement: HTMLElement | null = null;
  private sourcePane: HTMLElement | null = null;
  /** The editor of the current mode takes the focus once it is mounted (a new document). */
  private focusOnMount = false;
  /** The generation the rich editor attached now was built for. */
  private richGeneration = -1;

  private sourceTimer: ReturnType<typeof setTimeout> | null = null;
  private richTimer: ReturnType<typeof setTimeout> | null = null;
  /** Set while the rich editor takes text from the source editor. */
  private fromSource = false;
  private switchToken = 0;
  /** The line mapper and what it was built for (the map stays valid while these do). */
  private mapper: { mapper: FileLineMapper; baseline: SerialisationBaseline; styleSource: string; frontMatterLines: number } | null = null;
  private mapCache: { doc: PMNode; map: SourceLineMap } | null = null;

  private readonly caretCell: CaretCell;
  private readonly panes: MixedPanes;
  private readonly sourceToRich: SourceToRich;
  /** The caret and line cells of the status bar. */
  readonly caret;

  constructor(private readonly parts: ModeParts) {
    this.caretCell = new CaretCell({
      active: () => parts.document(),
      modes: () => this.modes,
      hasRichDocument: () => this.view.richDoc !== null,
      rich: () => this.richHandle,
      frontMatterLines: () => this.frontMatterLines(),
      lineMap: () => this.lineMap(),
      prepareLineMap: (budgetMs) => this.prepareLineMap(budgetMs),
    });
    this.caret = this.caretCell.value;
    this.panes = new MixedPanes({
      modes: () => this.modes,
      setModes: (next, render) => this.update(next, render),
      rich: () => this.richHandle,
      source: () => this.source,
      richPane: () => this.richPaneElement,
      lineMap: () => this.lineMap(),
      frontMatterLines: () => this.frontMatterLines(),
    });
    this.sourceToRich = new SourceToRich({
      modes: () => this.modes,
      hasRichEditor: () => this.hasRichEditor(),
      generation: () => this.view.generation,
      parse: (markdown) => parts.parse(markdown),
      show: (parsed) => this.showSourceDocument(parsed),
      settled: (text, ok) => this.sourceSettled(text, ok),
    });
  }

  // -------------------------------------------------------------------------------------------
  // State

  /** What the view renders; a change made without rendering shows with the next render. */
  get(): EditorsView {
    if (this.view.modes !== this.modes) this.view = { ...this.view, modes: this.modes };
    return this.view;
  }

  state(): ModeState {
    return this.modes;
  }

  mode(): EditMode {
    return this.modes.mode;
  }

  /** The one setter of the mode state; `render` when the view must show the change. */
  private update(next: ModeState, render = true, editors: Partial<Omit<EditorsView, 'modes'>> = {}): void {
    const modeChanged = next.mode !== this.modes.mode;
    this.modes = next;
    this.view = { ...this.view, ...editors, modes: next };
    if (render) this.parts.changed();
    if (modeChanged) this.parts.modeChanged();
  }

  rich(): RichEditorHandle | null {
    return this.richHandle;
  }

  richPane(): HTMLElement | null {
    return this.richPaneElement;
  }

  sourceEditor(): SourceEditorHandle | null {
    return this.source;
  }

  private hasRichEditor(): boolean {
    return !!this.richHandle && !!this.view.richDoc;
  }

  private frontMatterLines(): number {
    return frontMatterLineCount(this.parts.document()?.draft.frontMatter ?? null);
  }

  // -------------------------------------------------------------------------------------------
  // Editors, as the view registers them

  attachRich = (handle: RichEditorHandle | null): void => {
    this.richHandle = handle;
    this.richGeneration = handle ? this.view.generation : -1;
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
    this.richPaneElement = element;
    this.panes.refreshScrollSync();
  };

  attachSourcePane = (element: HTMLElement | null): void => {
    this.sourcePane = element;
    this.panes.refreshScrollSync();
  };

  // -------------------------------------------------------------------------------------------
  // Documents going in and out

  /** Puts a document into the editors (open, new, tab activation): both rebuilt, timers cancelled. */
  load(load: EditorLoad): void {
    this.cancelTimers();
    let modes: ModeState = { ...loadDocument(this.modes, load.body), parseFailed: load.parseFailed };
    if (load.plainText || load.parseFailed) modes = forceSourceMode(modes, load.body);
    this.textChanged();
    this.caretCell.reset();
    if (load.focus !== undefined) this.focusOnMount = load.focus;
    this.update(modes, true, {
      richDoc: load.richDoc,
      richWaitsForRest: load.partial === true,
      generation: this.view.generation + 1,
      sourceGeneration: this.view.sourceGeneration + 1,
    });
    this.caretCell.schedule();
    this.panes.refreshScrollSync();
  }

  /** No document is open any more. */
  empty(): void {
    this.cancelTimers();
    this.textChanged();
    this.caretCell.reset();
    this.update(
      { ...this.modes, sourceText: null, spacePlaceholder: null, sourcePending: false, revealAt: null, pendingRichReveal: null },
      true,
      { richDoc: null, richWaitsForRest: false, generation: this.view.generation + 1 },
    );
  }

  /** The document became plain text (saved under another name): source mode on its current text. */
  forceSource(body: string): void {
    this.update(forceSourceMode(this.modes, sourceMarkdown(this.modes) ?? body));
  }

  /** The document gained a rich editor (saved as Markdown): it is built from `doc`. */
  rebuildRich(doc: PMNode | null): void {
    this.update(this.modes, true, { richDoc: doc, richWaitsForRest: false, generation: this.view.generation + 1 });
  }

  /**
   * The whole document of which the rich editor was loaded with the first blocks (`head`): the
   * mounted editor takes it in, one mounted later starts with it. Ignored when another document
   * was loaded since.
   */
  fillIn(head: PMNode, whole: PMNode): void {
    if (this.view.richDoc !== head) return;
    const rich = this.richGeneration === this.view.generation ? this.richHandle : null;
    this.update(this.modes, true, { richDoc: whole, richWaitsForRest: false });
    rich?.fillIn(whole);
    this.textChanged();
  }

  /**
   * The active document's baseline or disk text changed: the line map is built again, unless it
   * was built from the same baseline, style and front matter (a save keeps the baseline until the
   * written text's spans are in, and the map of a long document is costly to build).
   */
  textChanged(): void {
    this.mapCache = null;
    this.caretCell.schedule();
  }

  /** The rich pane's scroll offset to keep with a tab that is left. */
  scrollTopToKeep(): number {
    return this.modes.mode === 'source' ? (this.modes.richScrollTop ?? 0) : (this.richPaneElement?.scrollTop ?? 0);
  }

  /** The full Markdown body that Save, export, print and compare use, or null without a document. */
  currentMarkdown(): string | null {
    const active = this.parts.document();
    if (!active) return null;
    const sourceText = sourceMarkdown(this.modes);
    this.richHandle?.flushPendingInput();
    const from = currentBodySource({
      parseFailed: this.parts.documentParseFailed() || this.modes.parseFailed,
      mode: this.modes.mode,
      hasSourceText: sourceText !== null,
      hasRichEditor: this.hasRichEditor(),
      lastEditedSource: this.modes.lastEdited === 'source',
      dirty: active.dirty,
    });
    if (from === 'source') return sourceText;
    if (from === 'none') return null;
    if (from === 'draft') return active.draft.body;
    return this.richHandle!.getMarkdownText(active.baseline, active.styleSource);
  }

  /** The rich document, when the current body is written from it (not from the source editor). */
  writtenDocument(): PMNode | null {
    const doc = this.richHandle?.getDocument() ?? null;
    const fromSource = this.modes.mode === 'source' || this.modes.sourcePending || this.parts.documentParseFailed() || this.modes.parseFailed;
    return fromSource ? null : doc;
  }

  // -------------------------------------------------------------------------------------------
  // The line map

  private lineMap(): SourceLineMap {
    const doc = this.richHandle?.getDocument();
    const active = this.parts.document();
    if (!doc || !active) return EMPTY_LINE_MAP;
    const mapper = this.lineMapper(active);
    if (this.mapCache?.doc === doc) return this.mapCache.map;
    const map = mapper.map(doc);
    this.mapCache = { doc, map };
    return map;
  }

  /** Prepares the next line map for up to `budgetMs`; true once `lineMap` is cheap. */
  private prepareLineMap(budgetMs: number): boolean {
    const doc = this.richHandle?.getDocument();
    const active = this.parts.document();
    if (!doc || !active) return true;
    const mapper = this.lineMapper(active);
    return this.mapCache?.doc === doc || mapper.prepare(doc, budgetMs);
  }

  /** The mapper of the active document's baseline, style and front matter, kept while they stay. */
  private lineMapper(active: ActiveDocument): FileLineMapper {
    const frontMatterLines = this.frontMatterLines();
    const kept = this.mapper;
    if (kept && kept.baseline === active.baseline && kept.styleSource === active.styleSource && kept.frontMatterLines === frontMatterLines) return kept.mapper;
    const style = styleFromSource(active.styleSource);
    const same = kept !== null && kept.baseline === active.baseline && kept.frontMatterLines === frontMatterLines && styleKey(style) === styleKey(styleFromSource(kept.styleSource));
    if (!same) this.mapCache = null;
    const mapper = same ? kept.mapper : new FileLineMapper(active.baseline, style, frontMatterLines);
    this.mapper = { mapper, baseline: active.baseline, styleSource: active.styleSource, frontMatterLines };
    return mapper;
  }

  /**
   * Moves the caret to a file line and column, focused, in the editor the mode shows: the source
   * editor in "source", else the rich editor on the block that holds the line. False until the
   * current document's editor is there.
   */
  revealFileLine(line: number, column: number, focus = true): boolean {
    if (this.modes.mode === 'source') {
      if (this.modes.sourceText === null) return false;
      this.update({ ...this.modes, revealAt: { line: Math.max(1, line - this.frontMatterLines()), column: Math.max(1, column) } });
      return true;
    }
    const rich = this.richGeneration === this.view.generation ? this.richHandle : null;
    const target = rich && sourceToRichTarget(this.lineMap(), { line, column });
    if (!rich || !target) return false;
    rich.revealBlockLine(target.blockIndex, target.lineInBlock, target.colInBlock, target.lineText, focus);
    return true;
  }

  /** Moves the caret to the start of top-level block `index`, focused and in view, in the editor the mode shows. */
  revealBlock(index: number): void {
    const map = this.lineMap();
    if (this.modes.mode === 'source') {
      if (index >= 0 && index < map.length) this.revealFileLine(map.startLine(index), 1);
    } else {
      this.richHandle?.revealBlockLine(index, 0, 0, '', true);
    }
  }

  /** The source lines to highlight for the rich selection (mixed mode). */
  sourceHighlight(): Span | null {
    return this.panes.sourceHighlight();
  }

  // -------------------------------------------------------------------------------------------
  // Switching

  /** The body for the source editor: the rich document serialised when dirty, the body as read when clean. */
  private richBody(): string {
    const active = this.parts.document();
    if (!active) return '';
    const rich = this.richHandle;
    const { body } = active.draft;
    if (!rich || !active.dirty) return body;
    return rich.getMarkdownText(active.baseline, active.styleSource);
  }

  /** Runs `change` on the rich editor as coming from the source, keeping the pane's scroll offset. */
  private fromSourceText<T>(change: (rich: RichEditorHandle) => T): T | null {
    const rich = this.richHandle;
    if (!rich) return null;
    const scroll = this.richPaneElement?.scrollTop ?? 0;
    this.fromSource = true;
    let result: T;
    try {
      result = change(rich);
    } finally {
      this.fromSource = false;
    }
    if (result !== false && this.modes.mode !== 'source' && this.richPaneElement) this.richPaneElement.scrollTop = scroll;
    return result;
  }

  private switchEnv(): SwitchEnv {
    const active = this.parts.document();
    const rich = this.richHandle;
    return {
      hasRichEditor: this.hasRichEditor(),
      hasDocument: !!active,
      plainText: active?.plainText ?? false,
      frontMatterLines: this.frontMatterLines(),
      cancelSourceTimer: () => this.cancelSourceTimer(),
      cancelRichTimer: () => this.cancelRichTimer(),
      setRichText: (markdown) => this.fromSourceText((editor) => editor.setText(markdown)) ?? false,
      richScrollTop: () => (this.richPaneElement && showsRich(this.modes.mode) ? this.richPaneElement.scrollTop : null),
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
    const { feedback } = this.parts;
    if (handsOverSource(this.modes.mode, target) && this.modes.sourcePending) {
      const outcome = await this.sourceToRich.applyAll();
      if (token !== this.switchToken || outcome === 'gone') return;
      if (outcome === 'failed') {
        feedback.statusKey('app.parseFailed');
        return;
      }
    }
    const result = switchMode(this.modes, target, this.switchEnv());
    if (result.kind === 'unchanged') return;
    if (result.kind === 'refused') {
      this.update(result.state);
      feedback.statusKey(result.status);
      return;
    }
    const leavingMixed = this.modes.mode === 'mixed';
    const clearsFailure = statusKeyOf(feedback.get().status) === 'app.parseFailed' && !result.state.parseFailed;
    this.update(result.state);
    if (clearsFailure) {
      feedback.setStatus(null);
      this.parts.documentParsed();
    }
    if (leavingMixed || target !== 'mixed') this.richHandle?.setMirrorBlocks(null);
    this.panes.refreshScrollSync();
    void this.afterLayout(target);
  }

  /** Once the new layout is in place: the rich scroll offset back, then the carried caret. */
  private async afterLayout(target: EditMode): Promise<void> {
    await nextFrame();
    const rich = this.richHandle;
    const pane = this.richPaneElement;
    if (this.modes.mode !== target || !showsRich(target)) {
      this.caretCell.schedule();
      return;
    }
    const { richScrollTop, pendingRichReveal } = this.modes;
    if (richScrollTop !== null && pane) pane.scrollTop = richScrollTop;
    let focused = false;
    if (pendingRichReveal && rich) {
      const { target: at, focus } = pendingRichReveal;
      rich.revealBlockLine(at.blockIndex, at.lineInBlock, at.colInBlock, at.lineText, focus);
      this.update({ ...this.modes, pendingRichReveal: null }, false);
      focused = focus;
    }
    // Typing goes into the document at once, where its caret was.
    if (target === 'edit' && !focused && rich) {
      const scroll = pane?.scrollTop;
      rich.focus();
      if (scroll !== undefined && pane) pane.scrollTop = scroll;
    }
    this.caretCell.schedule();
  }

  // -------------------------------------------------------------------------------------------
  // Timers and the text hand-over

  private cancelSourceTimer(): void {
    if (this.sourceTimer) clearTimeout(this.sourceTimer);
    this.sourceTimer = null;
  }

  private cancelRichTimer(): void {
    if (this.richTimer) clearTimeout(this.richTimer);
    this.richTimer = null;
  }

  private cancelTimers(): void {
    this.cancelSourceTimer();
    this.cancelRichTimer();
  }

  /** Applies pending source text to the rich editor (parsed off the main thread); true when shown. */
  applyPendingSource(): Promise<boolean> {
    return this.sourceToRich.applyPending().then((outcome) => outcome === 'applied');
  }

  /**
   * A parsed source text goes into the rich editor, marked as coming from the source. The text
   * becomes the document's baseline: a block typed in the source editor and not edited since is
   * saved as typed, not written anew from the rich document.
   */
  private showSourceDocument(parsed: ParsedDocument): void {
    if (this.fromSourceText((rich) => rich.setDocument(parsed.doc)) === null) return;
    this.parts.rebaseline(parsed.baseline);
    this.textChanged();
  }

  /** The source text `text` reached the rich editor (`ok`) or could not be parsed. */
  private sourceSettled(text: string, ok: boolean): void {
    const stillShown = sourceMarkdown(this.modes) === text;
    const { feedback } = this.parts;
    if (ok) {
      const clearsFailure = this.parts.documentParseFailed() || this.modes.parseFailed;
      this.update({ ...this.modes, parseFailed: false, sourcePending: this.modes.sourcePending && !stillShown });
      if (clearsFailure) {
        this.parts.documentParsed();
        feedback.clearStatusOf('app.parseFailed');
      }
    } else if (stillShown) {
      this.update({ ...this.modes, parseFailed: true });
      feedback.statusKey('app.parseFailed');
    }
  }

  private refreshSourceNow(): void {
    this.cancelRichTimer();
    if (this.modes.mode !== 'mixed') return;
    const next = refreshSourceFromRich(this.modes, () => this.richBody());
    if (next !== this.modes) this.update(next);
  }

  // -------------------------------------------------------------------------------------------
  // Editor events

  /** The source editor reported an edit. */
  sourceChanged = (text: string): void => {
    const { state, schedule } = sourceEdited(this.modes, text);
    this.parts.edited();
    this.update(state);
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
    this.update({ ...this.modes, sourceCaret: caret }, false);
    if (this.modes.mode === 'mixed' && this.modes.focusedPane === 'source') this.panes.scheduleMirror();
    this.caretCell.schedule();
  };

  /** The rich editor's document changed; a change that carries the source text is no edit of its own. */
  richChanged = ({ fromSetText }: { fromSetText: boolean }): void => {
    const fromSource = fromSetText || this.fromSource;
    if (!fromSource) this.parts.edited();
    const { state, schedule } = richEdited(this.modes, fromSource);
    if (state !== this.modes) {
      const changed = state.lastEdited !== this.modes.lastEdited || state.focusedPane !== this.modes.focusedPane;
      this.update(state, changed);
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
    if (this.modes.focusedPane !== pane) this.update({ ...this.modes, focusedPane: pane });
    if (this.modes.mode === 'mixed') this.panes.scheduleMirror();
    this.caretCell.schedule();
  }

  /** Focus left a pane for `next`: pending work of that pane is done at once. */
  paneBlurred(pane: Pane, next: EventTarget | null): void {
    const within = pane === 'source' ? this.sourcePane : this.richPaneElement;
    if (next instanceof Node && within?.contains(next)) return;
    if (this.modes.mode !== 'mixed') return;
    if (pane === 'source') {
      if (this.modes.sourcePending) void this.applyPendingSource();
    } else if (this.modes.lastEdited === 'wysiwyg' && !this.modes.sourcePending) {
      this.refreshSourceNow();
    }
  }

  /**
   * The native menu's Undo and Redo: the focused editor's own history (the source editor's in
   * "source" and in the source pane of "mixed", the rich editor's otherwise). A text field outside
   * the editors keeps the web engine's own.
   */
  stepHistory(step: 'undo' | 'redo'): void {
    const focused = typeof document === 'undefined' ? null : document.activeElement;
    const inPane = (pane: HTMLElement | null) => !!pane && !!focused && pane.contains(focused);
    if (focused instanceof HTMLElement && focused.matches('input, textarea') && !inPane(this.richPaneElement) && !inPane(this.sourcePane)) {
      document.execCommand(step);
      return;
    }
    const { mode, focusedPane } = this.modes;
    if (mode === 'source' || (mode === 'mixed' && focusedPane === 'source')) this.source?.[step]();
    else if (mode !== 'browse') this.richHandle?.[step]();
  }

  dispose(): void {
    this.cancelTimers();
    this.panes.stop();
  }
}
