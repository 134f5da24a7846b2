/**
 * The window-wide edit mode and the hand-over of text between the source editor and the rich
 * editor. The rules are pure: transitions take the mode state and return the next one; the editor
 * operations they need (applying text, measuring, mapping) come in through callbacks, and the
 * shell keeps the timers and the React state.
 */

import { MODE_MENU_IDS } from '../settings/menu';
import {
  countLines,
  type RichTarget,
  type SourceCaret,
  type SourcePosition,
  type Span,
} from './lineMap';
import { restorePlaceholder, toSourceText } from './spacePlaceholder';

/** The four ways of showing a document; one for the whole window. */
export type EditMode = 'source' | 'mixed' | 'edit' | 'browse';

/** The modes in button and menu order. */
export const EDIT_MODES: readonly EditMode[] = ['source', 'mixed', 'edit', 'browse'];

/** The mode the window starts in (never persisted). */
export const INITIAL_MODE: EditMode = 'edit';

/** Which pane produced an edit or holds the focus. */
export type Pane = 'source' | 'wysiwyg';

/** Native menu item of each mode (its check mark follows the mode; the menu's own table). */
export { MODE_MENU_IDS };

/** Accelerator texts shown in the mode buttons' tooltips. */
export const MODE_ACCELERATORS: Readonly<Record<EditMode, string>> = {
  source: 'Ctrl/⌘ + Shift + M',
  mixed: 'Ctrl/⌘ + Shift + B',
  edit: 'Ctrl/⌘ + Shift + E',
  browse: 'Ctrl/⌘ + Shift + V',
};

/** True for the modes that show the source editor ("source", "mixed"). */
export function showsSource(mode: EditMode): boolean {
  return mode === 'source' || mode === 'mixed';
}

/** True for the modes that show the rich pane (all but "source"). */
export function showsRich(mode: EditMode): boolean {
  return mode !== 'source';
}

/**
 * How the rich editor is set up in `mode`: read-only in "browse", editable otherwise. In "source"
 * it is hidden and keeps the set-up of the mode before: switching its editability restyles every
 * block of a long document, and nothing is gained by it while it is hidden.
 */
export function richModeOf(mode: EditMode, previousMode: EditMode | null): 'edit' | 'browse' {
  const shown = mode === 'source' ? previousMode : mode;
  return shown === 'browse' ? 'browse' : 'edit';
}

/** The panes a mode shows, left to right. */
export function panesOf(mode: EditMode): readonly Pane[] {
  if (mode === 'source') return ['source'];
  if (mode === 'mixed') return ['source', 'wysiwyg'];
  return ['wysiwyg'];
}

/** Where the toggle command goes: from "source" back to the previous mode (else "edit"), otherwise to "source". */
export function toggleTarget(mode: EditMode, previousMode: EditMode | null): EditMode {
  if (mode !== 'source') return 'source';
  return previousMode === null || previousMode === 'source' ? 'edit' : previousMode;
}

/**
 * True when switching from `from` to `target` needs the source editor's text in the rich editor
 * first: the source editor goes away, or "source" gains the rich pane beside it.
 */
export function handsOverSource(from: EditMode, target: EditMode): boolean {
  if (from === target || !showsSource(from)) return false;
  return !showsSource(target) || (from === 'source' && target === 'mixed');
}

/** The message that refuses a switch to `target`, or null when it is allowed. Plain text stays in "source". */
export function switchRefusal(target: EditMode, plainText: boolean): 'mode.plainTextLocked' | null {
  return target !== 'source' && plainText ? 'mode.plainTextLocked' : null;
}

/** One button of the mode switch (toolbar group "mode.groupLabel"). */
export interface ModeButton {
  mode: EditMode;
  /** "mode.source" … "mode.browse". */
  labelKey: string;
  /** The tooltip's message key; it takes `accel`. */
  tooltipKey: string;
  accel: string;
  /** The current mode: the button carries "is-active". */
  active: boolean;
  disabled: boolean;
}

/**
 * The four mode buttons: "source" needs a document; "mixed" a document that is not plain text;
 * "edit" and "browse" are off for plain text, whose last three buttons explain why in the tooltip.
 */
export function modeButtons(view: { mode: EditMode; hasDocument: boolean; plainText: boolean }): ModeButton[] {
  return EDIT_MODES.map((mode) => {
    const lockedOut = mode !== 'source' && view.plainText;
    const disabled = mode === 'source' ? !view.hasDocument : lockedOut || (mode === 'mixed' && !view.hasDocument);
    return {
      mode,
      labelKey: `mode.${mode}`,
      tooltipKey: lockedOut ? 'mode.plainTextHint' : `mode.${mode}Hint`,
      accel: MODE_ACCELERATORS[mode],
      active: mode === view.mode,
      disabled,
    };
  });
}

// ---------------------------------------------------------------------------------------------
// Mode state

/** A caret move the rich editor performs once the new layout is in place. */
export interface PendingRichReveal {
  target: RichTarget;
  focus: boolean;
}

/** What the shell keeps about modes and the text hand-over. */
export interface ModeState {
  mode: EditMode;
  /** The last mode other than "source" switched to; the toggle's way back. */
  previousMode: EditMode | null;
  /** The source editor's text (placeholders applied), or null while it is not shown. */
  sourceText: string | null;
  /** The source text was edited and not yet applied to the rich editor. */
  sourcePending: boolean;
  lastEdited: Pane;
  focusedPane: Pane;
  sourceCaret: SourceCaret | null;
  /** Where the source editor must move its caret (editor lines), or null. */
  revealAt: SourcePosition | null;
  pendingRichReveal: PendingRichReveal | null;
  /** The rich pane's scroll offset remembered when leaving a mode that shows it. */
  richScrollTop: number | null;
  sourceSelectionLines: Span | null;
  richSelectionBlocks: Span | null;
  /** The current text could not be turned into a rich document. */
  parseFailed: boolean;
  /** The character standing for "&#x20;" in the source editor, or null. */
  spacePlaceholder: string | null;
}

/** The state at start: "edit", nothing carried. */
export function initialModeState(): ModeState {
  return {
    mode: INITIAL_MODE,
    previousMode: null,
    sourceText: null,
    sourcePending: false,
    lastEdited: 'wysiwyg',
    focusedPane: 'wysiwyg',
    sourceCaret: null,
    revealAt: null,
    pendingRichReveal: null,
    richScrollTop: null,
    sourceSelectionLines: null,
    richSelectionBlocks: null,
    parseFailed: false,
    spacePlaceholder: null,
  };
}

/** The first position of a text, as a caret report. */
function caretAtStart(text: string): SourceCaret {
  return { line: 1, column: 1, lines: countLines(text) };
}

/** The source editor showing `body` freshly: placeholder chosen anew, caret and reveal at 1:1. */
function withSourceBody(state: ModeState, body: string): ModeState {
  const shown = toSourceText(body);
  return {
    ...state,
    sourceText: shown.text,
    spacePlaceholder: shown.placeholder,
    sourceCaret: caretAtStart(shown.text),
    revealAt: { line: 1, column: 1 },
    sourcePending: false,
  };
}

/** The source text as Markdown: placeholders turned back into "&#x20;" (null while not shown). */
export function sourceMarkdown(state: ModeState): string | null {
  return state.sourceText === null ? null : restorePlaceholder(state.sourceText, state.spacePlaceholder);
}

/**
 * A document was loaded into the editors (open, new, tab activation, compare apply). The caller
 * cancels both timers and rebuilds the rich editor (none for plain text).
 */
export function loadDocument(state: ModeState, body: string): ModeState {
  const reset: ModeState = { ...state, richScrollTop: null, revealAt: null, pendingRichReveal: null };
  if (!showsSource(state.mode)) return reset;
  return { ...withSourceBody(reset, body), lastEdited: 'wysiwyg' };
}

/**
 * Puts the window into "source" directly (plain text, a parse failure, a rich editor that cannot
 * load the text). The previous mode is kept for the toggle.
 */
export function forceSourceMode(state: ModeState, body: string): ModeState {
  return { ...withSourceBody(state, body), mode: 'source', lastEdited: 'source', focusedPane: 'source' };
}

/** The result of a transition that may have a status message for the user. */
export interface Outcome {
  state: ModeState;
  ok: boolean;
  /** A message key for the status bar ("app.parseFailed"), when the step failed. */
  status?: 'app.parseFailed' | 'mode.plainTextLocked';
}

/** What applying source text needs from the shell. */
export interface ApplyEnv {
  hasRichEditor: boolean;
  /** Cancels the scheduled source-to-rich application (320 ms). */
  cancelSourceTimer(): void;
  /**
   * Replaces the rich document with `markdown`; false when it cannot be parsed (the old content
   * stays). The shell remembers and restores the rich pane's scroll offset around it (not in
   * "source" mode) and marks the update as coming from the source, so that the rich editor's
   * change event does not start a refresh back.
   */
  setRichText(markdown: string): boolean;
}

/** Applies pending source text to the rich editor; fails (and marks parseFailed) when it cannot be parsed. */
export function applySourceToRich(state: ModeState, env: ApplyEnv): Outcome {
  env.cancelSourceTimer();
  const markdown = sourceMarkdown(state);
  if (!state.sourcePending || markdown === null || !env.hasRichEditor) return { state, ok: true };
  if (!env.setRichText(markdown)) return { state: { ...state, parseFailed: true }, ok: false, status: 'app.parseFailed' };
  return { state: { ...state, parseFailed: false, sourcePending: false }, ok: true };
}

/**
 * Mixed mode: the source text becomes the rich document's Markdown (`richBody`: serialised
 * against the baseline), with a placeholder chosen afresh; nothing while a source edit is pending.
 */
export function refreshSourceFromRich(state: ModeState, richBody: () => string): ModeState {
  if (state.sourcePending || state.sourceText === null) return state;
  const shown = toSourceText(richBody());
  return { ...state, sourceText: shown.text, spacePlaceholder: shown.placeholder };
}

/**
 * The source editor reported `text`. In mixed mode the caller (re)starts the 320 ms timer
 * (`schedule`), and always marks the document dirty.
 */
export function sourceEdited(state: ModeState, text: string): { state: ModeState; schedule: boolean } {
  return {
    state: { ...state, sourceText: text, sourcePending: true, lastEdited: 'source', focusedPane: 'source' },
    schedule: state.mode === 'mixed',
  };
}

/**
 * The rich editor changed. In mixed mode, unless the change came from applying source text, the
 * rich pane becomes the last edited one and the caller (re)starts the 260 ms timer (`schedule`).
 */
export function richEdited(state: ModeState, fromSource: boolean): { state: ModeState; schedule: boolean } {
  if (state.mode !== 'mixed' || fromSource) return { state, schedule: false };
  return { state: { ...state, lastEdited: 'wysiwyg', focusedPane: 'wysiwyg' }, schedule: true };
}

/** What a mode switch needs from the shell and the two editors. */
export interface SwitchEnv extends ApplyEnv {
  hasDocument: boolean;
  plainText: boolean;
  /** Lines of the front matter; editor lines plus this are file lines. */
  frontMatterLines: number;
  /** Cancels the scheduled rich-to-source refresh (260 ms). */
  cancelRichTimer(): void;
  /** The rich pane's scroll offset, or null when it is not mounted. */
  richScrollTop(): number | null;
  /** The source editor's switch position (editor lines), or null when it is not mounted. */
  sourceSwitchPosition(): SourcePosition | null;
  /** First and last line of the source selection (editor lines), or null. */
  sourceSelectionLines(): Span | null;
  /** The rich caret's block and its file position (through the line map), or null. */
  richCaret(): { blockIndex: number; position: SourcePosition } | null;
  /** First and last top-level block in view, or null. */
  visibleBlocks(): Span | null;
  /** The file line a block starts at, or null. */
  blockStartLine(index: number): number | null;
  /** First and last top-level block of the rich selection, or null. */
  richSelectionBlocks(): Span | null;
  /** The body for the source editor: the rich document serialised when dirty, the body as read when clean. */
  richBody(): string;
  /** Source to rich mapping of a file position, or null. */
  richTargetFor(filePosition: SourcePosition): RichTarget | null;
}

/** The result of a switch request. */
export type SwitchResult =
  | { kind: 'unchanged' }
  | { kind: 'refused'; state: ModeState; status: 'app.parseFailed' | 'mode.plainTextLocked' }
  | { kind: 'switched'; state: ModeState };

/** The source position to carry out of the source editor: its switch position, else its last caret. */
function carriedSourcePosition(state: ModeState, env: SwitchEnv): SourcePosition | null {
  const position = env.sourceSwitchPosition();
  if (position) return position;
  return state.sourceCaret ? { line: state.sourceCaret.line, column: state.sourceCaret.column } : null;
}

function richRevealFor(position: SourcePosition | null, env: SwitchEnv, focus: boolean): PendingRichReveal | null {
  if (!position) return null;
  const target = env.richTargetFor({ line: position.line + env.frontMatterLines, column: position.column });
  return target ? { target, focus } : null;
}

/**
 * Where the source editor's caret goes when it appears: the rich caret when its block is in view,
 * else the first visible block's start, else the caret; in editor lines (at least 1).
 */
function carriedRichPosition(env: SwitchEnv): SourcePosition {
  const caret = env.richCaret();
  const visible = env.visibleBlocks();
  let file: SourcePosition | null = null;
  if (caret && visible && caret.blockIndex >= visible.first && caret.blockIndex <= visible.last) {
    file = caret.position;
  } else {
    const start = visible ? env.blockStartLine(visible.first) : null;
    if (start !== null) file = { line: start, column: 1 };
    else if (caret) file = caret.position;
  }
  if (!file) return { line: 1, column: 1 };
  return { line: Math.max(1, file.line - env.frontMatterLines), column: file.column };
}

/**
 * Switches from the current mode to `target`: remembers the rich scroll offset, applies pending
 * source text before the source editor goes (staying put when that fails), fills the source
 * editor when it appears, and carries the caret across. After the new layout is in place the
 * shell restores `richScrollTop` and performs `pendingRichReveal` when the new mode shows the
 * rich pane. Leaving mixed mode cancels both timers.
 */
export function switchMode(current: ModeState, target: EditMode, env: SwitchEnv): SwitchResult {
  const from = current.mode;
  if (target === from) return { kind: 'unchanged' };
  const refusal = switchRefusal(target, env.plainText);
  if (refusal) return { kind: 'refused', state: current, status: refusal };
  if (!showsSource(from) && showsSource(target) && (!env.hasRichEditor || !env.hasDocument)) return { kind: 'unchanged' };

  let state = current;
  if (showsRich(from)) state = { ...state, richScrollTop: env.richScrollTop() };
  if (from === 'mixed') {
    env.cancelSourceTimer();
    env.cancelRichTimer();
  }

  if (showsSource(from) && !showsSource(target)) {
    const carried = carriedSourcePosition(state, env);
    const applied = applySourceToRich(state, env);
    if (!applied.ok || applied.state.parseFailed) {
      return { kind: 'refused', state: applied.state, status: 'app.parseFailed' };
    }
    state = applied.state;
    const carryCaret = from === 'source' || state.lastEdited === 'source';
    state = {
      ...state,
      pendingRichReveal: carryCaret ? richRevealFor(carried, env, target === 'edit') : state.pendingRichReveal,
      sourceText: null,
      spacePlaceholder: null,
      sourcePending: false,
      lastEdited: 'wysiwyg',
      focusedPane: 'wysiwyg',
      sourceCaret: null,
      revealAt: null,
      sourceSelectionLines: null,
      richSelectionBlocks: null,
    };
  } else if (!showsSource(from) && showsSource(target)) {
    const revealAt = carriedRichPosition(env);
    state = {
      ...withSourceBody(state, env.richBody()),
      revealAt,
      lastEdited: 'wysiwyg',
      focusedPane: 'wysiwyg',
      pendingRichReveal: null,
      richSelectionBlocks: target === 'mixed' ? env.richSelectionBlocks() : null,
    };
  } else if (from === 'source' && target === 'mixed') {
    const carried = carriedSourcePosition(state, env);
    const applied = applySourceToRich(state, env);
    if (!applied.ok || applied.state.parseFailed) {
      return { kind: 'refused', state: applied.state, status: 'app.parseFailed' };
    }
    state = {
      ...applied.state,
      pendingRichReveal: richRevealFor(carried, env, false),
      sourceSelectionLines: env.sourceSelectionLines(),
    };
  } else if (from === 'mixed' && target === 'source') {
    if (state.lastEdited === 'wysiwyg') state = refreshSourceFromRich(state, env.richBody);
    state = { ...state, richSelectionBlocks: null, focusedPane: 'source' };
  }

  return {
    kind: 'switched',
    state: { ...state, mode: target, previousMode: target === 'source' ? state.previousMode : target },
  };
}
