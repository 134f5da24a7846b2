/**
 * The find operations of the rich editor over its state: set the query, step through the
 * matches, replace one or all, clear. Each returns the transaction to dispatch (or null), so they
 * run without a view; `RichFinder` dispatches them on a view and shows the current match.
 */

import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { blockWindowKey, scrollingAncestor } from '../blockWindow';
import { topBlockAt } from '../sections';
import { firstMatch, matchAfterReplace, steppedMatch, type FindOptions } from './matching';
import { replaceAllMatches, searchDoc, replaceMatch, richFindKey, richFindState, warmSearchText, type FindMeta } from './richFind';

/** The count shown by the find bar. */
export interface FindStatus {
  /** 1-based index of the current match, 0 when there is none. */
  active: number;
  total: number;
}

export function findStatus(state: EditorState): FindStatus {
  const { matches, active } = richFindState(state);
  return { active: active === null ? 0 : active + 1, total: matches.length };
}

/** Selects `from`..`to` in the transaction's document and shows its block in a windowed view. */
function withSelection(state: EditorState, tr: Transaction, from: number, to: number): Transaction {
  const doc = tr.doc;
  tr.setSelection(TextSelection.create(doc, Math.min(from, doc.content.size), Math.min(to, doc.content.size)));
  const index = topBlockAt(doc, from);
  if (blockWindowKey.get(state)) tr.setMeta(blockWindowKey, { around: index });
  return tr.scrollIntoView();
}

/** A new query: its matches, the first one selected. */
export function setQuery(state: EditorState, query: string, options: FindOptions): Transaction {
  const matches = searchDoc(state.doc, query, options);
  const found = matches;
  const first = firstMatch(matches);
  const tr = state.tr.setMeta(richFindKey, { search: { query, options }, active: first, found } satisfies FindMeta).setMeta('addToHistory', false);
  if (first === null) return tr;
  return withSelection(state, tr, matches[first]!.from, matches[first]!.to);
}

/** The next or previous match, selected; null without matches. */
export function stepMatch(state: EditorState, step: 1 | -1): Transaction | null {
  const { matches, active } = richFindState(state);
  const { from, to } = state.selection;
  const index = steppedMatch(matches, active, step, { from, to });
  if (index === null) return null;
  const tr = state.tr.setMeta(richFindKey, { active: index } satisfies FindMeta).setMeta('addToHistory', false);
  return withSelection(state, tr, matches[index]!.from, matches[index]!.to);
}

/** Replaces the current match and moves to the match that now has its index; null without a current match. */
export function replaceCurrent(state: EditorState, replacement: string): Transaction | null {
  const { matches, active } = richFindState(state);
  if (active === null || !matches[active]) return null;
  const tr = replaceMatch(state, matches[active], replacement);
  const next = state.apply(tr);
  const remaining = richFindState(next).matches;
  const index = matchAfterReplace(active, remaining.length);
  tr.setMeta(richFindKey, { search: { query: richFindState(state).query, options: richFindState(state).options }, active: index } satisfies FindMeta);
  if (index === null) return tr;
  return withSelection(state, tr, remaining[index]!.from, remaining[index]!.to);
}

/** Replaces every match in one step; null without matches. */
export function replaceAll(state: EditorState, replacement: string): { tr: Transaction; count: number } | null {
  const { matches } = richFindState(state);
  const tr = replaceAllMatches(state, matches, replacement);
  if (!tr) return null;
  return { tr: tr.scrollIntoView(), count: matches.length };
}

export function clearFind(state: EditorState): Transaction {
  return state.tr.setMeta(richFindKey, { clear: true } satisfies FindMeta).setMeta('addToHistory', false);
}

/** The selected text (blocks joined by line breaks), or "" for an empty selection. */
export function selectedText(state: EditorState): string {
  const { from, to, empty } = state.selection;
  return empty ? '' : state.doc.textBetween(from, to, '\n', ' ');
}

/** Slices of idle time in which the bar makes the document's search text before the first key. */
const WARM_SLICE_MS = 8;

/** The find operations dispatched on a view. */
export class RichFinder {
  private warmTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly view: () => EditorView | null) {}

  /** Makes the document's search text in slices of idle time (the bar opened); stopped by `clear`. */
  prepare(): void {
    if (this.warmTimer !== null || typeof setTimeout !== 'function') return;
    const slice = () => {
      this.warmTimer = null;
      const view = this.view();
      if (view && !warmSearchText(view.state.doc, WARM_SLICE_MS)) this.warmTimer = setTimeout(slice, 0);
    };
    this.warmTimer = setTimeout(slice, 0);
  }

  private stopWarming(): void {
    if (this.warmTimer !== null) clearTimeout(this.warmTimer);
    this.warmTimer = null;
  }

  private run(make: (state: EditorState) => Transaction | null): FindStatus {
    const view = this.view();
    if (!view) return { active: 0, total: 0 };
    const tr = make(view.state);
    if (tr) {
      view.dispatch(tr);
      if (tr.scrolledIntoView) showSelection(view);
    }
    return findStatus(view.state);
  }

  setQuery(query: string, options: FindOptions): FindStatus {
    return this.run((state) => setQuery(state, query, options));
  }

  status(): FindStatus {
    const view = this.view();
    return view ? findStatus(view.state) : { active: 0, total: 0 };
  }

  step(step: 1 | -1): FindStatus {
    return this.run((state) => stepMatch(state, step));
  }

  replaceCurrent(replacement: string): FindStatus {
    return this.run((state) => replaceCurrent(state, replacement));
  }

  /** Replaces every match; the number replaced. */
  replaceAll(replacement: string): number {
    const view = this.view();
    if (!view) return 0;
    const result = replaceAll(view.state, replacement);
    if (!result) return 0;
    view.dispatch(result.tr);
    return result.count;
  }

  clear(): void {
    this.stopWarming();
    this.run((state) => clearFind(state));
  }

  selectedText(): string {
    const view = this.view();
    return view ? selectedText(view.state) : '';
  }
}


/**
 * Scrolls the selected match into the pane. The editor scrolls to its selection only while the
 * page's selection is inside it, which it is not while the find bar has the focus.
 */
function showSelection(view: EditorView): void {
  const scroller = scrollingAncestor(view.dom);
  if (!scroller || scroller.clientHeight === 0) return;
  let box: { top: number; bottom: number };
  try {
    box = view.coordsAtPos(view.state.selection.from);
  } catch {
    return;
  }
  const pane = scroller.getBoundingClientRect();
  if (box.top >= pane.top && box.bottom <= pane.bottom) return;
  scroller.scrollTop += box.top - pane.top - pane.height / 3;
}
