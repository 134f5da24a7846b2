/** The state `UiShell` renders: documents, modes and the feedback slots, in one immutable record. */

import type { Node as PMNode } from 'prosemirror-model';

import type { AssocStatus, RecentItem } from '../host/types';
import type { ActiveDocument, DocumentTab } from './documents';
import { initialModeState, type ModeState } from './modes';

/** A message of the status bar: one key with variables, or several shown joined. */
export type StatusMessage =
  | { key: string; vars?: Record<string, unknown> }
  | { list: { key: string; vars?: Record<string, unknown> }[] };

/** What an outside change or a refused save recorded about the active file. */
export interface ConflictState {
  kind: 'modified' | 'deleted';
  source: 'watch' | 'save';
  mtime: number | null;
}

/**
 * The ask-dialogs of the document lifecycle, the question after an outside change, and a line of
 * text asked for (a link target; a path in the browser fallback), titled by `title`.
 */
export type Prompt =
  | { kind: 'unsaved'; name: string }
  | { kind: 'closeMany'; count: number; names: string }
  | { kind: 'tooLarge'; path: string; size: number; limit: number }
  | { kind: 'reload'; name: string; dirty: boolean }
  | { kind: 'text'; title: string; preset: string };

/** A prompt's answer; "confirm" answers a text prompt, with the text. */
export type PromptAnswer = 'save' | 'dontSave' | 'cancel' | 'continue' | 'reload' | 'confirm';

/** The open tab context menu (position in CSS pixels). */
export interface TabMenu {
  tabId: string;
  x: number;
  y: number;
}

export interface ShellState {
  /** The landing page is shown only once the shell is ready. */
  ready: boolean;
  tabs: DocumentTab[];
  activeId: string | null;
  active: ActiveDocument | null;
  /** Whether the active document failed to parse (shown in source mode only). */
  parseFailed: boolean;
  /** Incremented whenever the rich editor must be rebuilt (its React key). */
  generation: number;
  /** The document the rich editor mounts with, or null when there is none (plain text, no document). */
  richDoc: PMNode | null;
  /** `richDoc` is the first blocks of a long document whose rest is on its way. */
  richWaitsForRest: boolean;
  /** Incremented whenever the source editor must start afresh (its React key: a new undo history). */
  sourceGeneration: number;
  modes: ModeState;
  status: StatusMessage | null;
  toast: { key: string; serial: number } | null;
  error: { code: string; sentence: string } | null;
  conflict: ConflictState | null;
  prompt: Prompt | null;
  recent: RecentItem[];
  reopen: readonly string[];
  treeRoot: string | null;
  /** A slow open in progress: the name shown with the progress bar. */
  loading: { name: string } | null;
  tabMenu: TabMenu | null;
  /** The file-association status, once known. */
  assoc: AssocStatus | null;
  /** The landing prompt for the default app was dismissed. */
  assocDismissed: boolean;
}

export function initialShellState(ready: boolean): ShellState {
  return {
    ready,
    tabs: [],
    activeId: null,
    active: null,
    parseFailed: false,
    generation: 0,
    richDoc: null,
    richWaitsForRest: false,
    sourceGeneration: 0,
    modes: initialModeState(),
    status: { key: 'app.noFile' },
    toast: null,
    error: null,
    conflict: null,
    prompt: null,
    recent: [],
    reopen: [],
    treeRoot: null,
    loading: null,
    tabMenu: null,
    assoc: null,
    assocDismissed: false,
  };
}

/** The live caret cell and line count of the status bar (kept apart: it changes on every key). */
export interface CaretInfo {
  /** Null while the caret is outside the editor. */
  position: { line: number; column: number } | null;
  lines: number;
}

/** A tiny store for values that change too often to re-render the whole shell. */
export class LiveValue<T> {
  private readonly listeners = new Set<() => void>();

  constructor(private value: T) {}

  get = (): T => this.value;

  set(next: T): void {
    if (Object.is(next, this.value)) return;
    this.value = next;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}
