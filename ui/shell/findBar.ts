/**
 * The find bar's state and operations, outside React: which editor it searches (the focused
 * pane's), the query with its options, the count, the replace row, and the remembered query.
 * The rich editor keeps its own matches (in its find plugin); the source editor's matches are
 * kept here, painted by the source editor from this state.
 */

import { RichFinder, type FindStatus } from '../editor/find/richFinder';
import { hasTaskFilter, matchAfterReplace, steppedMatch, type FindOptions, type Match, type TaskFilter } from '../editor/find/matching';
import { findInSource, replaceAllChanges } from '../editor/find/sourceFind';
import type { RichEditorHandle } from '../editor/RichEditor';
import { LiveValue } from './shellState';
import type { EditMode, Pane } from './modes';
import type { SourceEditorHandle, TextRange } from './SourceEditor';

export type FindTarget = 'rich' | 'source';

export interface FindBarState {
  readonly open: boolean;
  readonly target: FindTarget;
  readonly query: string;
  readonly caseSensitive: boolean;
  readonly tasks: TaskFilter;
  readonly replacement: string;
  /** The replace row was asked for. */
  readonly replaceRequested: boolean;
  readonly status: FindStatus;
  /** Changes whenever the bar must take the focus and select its query. */
  readonly focusSerial: number;
  /** The source editor's hits (offsets of the source text) and the current one. */
  readonly sourceHits: readonly Match[];
  readonly sourceActive: number | null;
  /** A new object asks the source editor to select and show that range. */
  readonly sourceReveal: TextRange | null;
}

const NO_TASKS: TaskFilter = { done: false, todo: false };
const NONE: FindStatus = { active: 0, total: 0 };

export const CLOSED_FIND: FindBarState = {
  open: false,
  target: 'rich',
  query: '',
  caseSensitive: false,
  tasks: NO_TASKS,
  replacement: '',
  replaceRequested: false,
  status: NONE,
  focusSerial: 0,
  sourceHits: [],
  sourceActive: null,
  sourceReveal: null,
};

/** What the find bar needs of the shell. */
export interface FindHooks {
  mode(): EditMode;
  focusedPane(): Pane;
  hasDocument(): boolean;
  rich(): RichEditorHandle | null;
  source(): SourceEditorHandle | null;
  /** The source editor's text as it reports it, or null when it is not shown. */
  sourceText(): string | null;
  setStatus(key: string, vars?: Record<string, unknown>): void;
}

/** Whether the replace row shows: asked for, possible in this mode, and not a task filter without a query. */
export function offersReplace(state: FindBarState, mode: EditMode): boolean {
  return state.replaceRequested && mode !== 'browse' && !(hasTaskFilter(state.tasks) && state.query === '');
}

/** Whether the bar shows the read-only hint instead of the replace row. */
export function showsReadonlyHint(state: FindBarState, mode: EditMode): boolean {
  return state.replaceRequested && mode === 'browse';
}

export class FindBar {
  readonly value = new LiveValue<FindBarState>(CLOSED_FIND);
  private readonly finder: RichFinder;
  private last = { query: '', caseSensitive: false };

  constructor(private readonly hooks: FindHooks) {
    this.finder = new RichFinder(() => hooks.rich()?.view() ?? null);
  }

  private get state(): FindBarState {
    return this.value.get();
  }

  private update(change: Partial<FindBarState>): void {
    this.value.set({ ...this.state, ...change });
  }

  private options(state: FindBarState = this.state): FindOptions {
    return { caseSensitive: state.caseSensitive, tasks: state.tasks };
  }

  /** Opens the bar (with the replace row when asked); needs a document. */
  open(withReplace: boolean): void {
    if (!this.hooks.hasDocument()) return;
    const mode = this.hooks.mode();
    const target: FindTarget = mode === 'source' || (mode === 'mixed' && this.hooks.focusedPane() === 'source') ? 'source' : 'rich';
    const selected = this.selectedText(target);
    const seeded = selected ? { query: selected, caseSensitive: false } : this.state.open ? { query: this.state.query, caseSensitive: this.state.caseSensitive } : this.last;
    this.update({ open: true, target, ...seeded, replaceRequested: withReplace, focusSerial: this.state.focusSerial + 1 });
    this.search();
    if (target === 'rich') this.finder.prepare();
  }

  private selectedText(target: FindTarget): string {
    let text = '';
    if (target === 'rich') text = this.finder.selectedText();
    else {
      const range = this.hooks.source()?.selectionRange();
      const source = this.hooks.sourceText();
      if (range && source !== null) text = source.slice(range.start, range.end);
    }
    // A query is one line.
    return text.split(/\r?\n/)[0] ?? '';
  }

  setQuery = (query: string): void => {
    this.update({ query });
    this.search();
  };

  setCaseSensitive = (caseSensitive: boolean): void => {
    this.update({ caseSensitive });
    this.search();
  };

  setTasks = (tasks: TaskFilter): void => {
    this.update({ tasks });
    this.search();
  };

  setReplacement = (replacement: string): void => {
    this.update({ replacement });
  };

  /** Searches the target anew; the first match is selected and shown. */
  private search(): void {
    const state = this.state;
    if (!state.open) return;
    if (state.target === 'rich') {
      this.update({ status: this.finder.setQuery(state.query, this.options()), sourceHits: [], sourceActive: null });
      return;
    }
    const hits = this.sourceMatches();
    const active = hits.length > 0 ? 0 : null;
    this.showSource(hits, active);
  }

  private sourceMatches(): Match[] {
    const text = this.hooks.sourceText();
    const state = this.state;
    if (text === null || (!state.query && !hasTaskFilter(state.tasks))) return [];
    return findInSource(text, state.query, this.options());
  }

  private showSource(hits: readonly Match[], active: number | null, reveal = true): void {
    const hit = active === null ? null : hits[active]!;
    this.update({
      sourceHits: hits,
      sourceActive: active,
      sourceReveal: reveal && hit ? { from: hit.from, to: hit.to } : this.state.sourceReveal,
      status: { active: active === null ? 0 : active + 1, total: hits.length },
    });
  }

  step = (step: 1 | -1): void => {
    const state = this.state;
    if (!state.open) return;
    if (state.target === 'rich') {
      this.update({ status: this.finder.step(step) });
      return;
    }
    const range = this.hooks.source()?.selectionRange() ?? { start: 0, end: 0 };
    const index = steppedMatch(state.sourceHits, state.sourceActive, step, { from: range.start, to: range.end });
    this.showSource(state.sourceHits, index);
  };

  /** Whether replacing is possible now (row offered, a query set). */
  canReplace(): boolean {
    return this.state.open && offersReplace(this.state, this.hooks.mode()) && this.state.query !== '';
  }

  replace = (): void => {
    if (!this.canReplace()) return;
    const state = this.state;
    if (state.target === 'rich') {
      this.update({ status: this.finder.replaceCurrent(state.replacement) });
      return;
    }
    const index = state.sourceActive;
    const hit = index === null ? null : state.sourceHits[index];
    const source = this.hooks.source();
    if (!hit || !source || index === null) return;
    source.replaceRanges([{ from: hit.from, to: hit.to, insert: state.replacement }]);
    const hits = this.sourceMatches();
    this.showSource(hits, matchAfterReplace(index, hits.length));
  };

  replaceAll = (): void => {
    if (!this.canReplace()) return;
    const state = this.state;
    let count = 0;
    if (state.target === 'rich') {
      count = this.finder.replaceAll(state.replacement);
      this.update({ status: this.finder.status() });
    } else {
      const source = this.hooks.source();
      if (!source || state.sourceHits.length === 0) return;
      count = state.sourceHits.length;
      source.replaceRanges(replaceAllChanges(state.sourceHits, state.replacement));
      this.showSource(this.sourceMatches(), null, false);
    }
    this.hooks.setStatus('find.replacedAll', { count });
  };

  /** After a document change while the bar is open: the count follows. */
  documentChanged(): void {
    const state = this.state;
    if (!state.open) return;
    if (state.target === 'rich') {
      const status = this.finder.status();
      if (status.active !== state.status.active || status.total !== state.status.total) this.update({ status });
      return;
    }
    const hits = this.sourceMatches();
    const active = state.sourceActive === null ? null : matchAfterReplace(state.sourceActive, hits.length);
    this.showSource(hits, active, false);
  }

  close = (): void => {
    const state = this.state;
    if (!state.open) return;
    this.last = { query: state.query, caseSensitive: state.caseSensitive };
    this.finder.clear();
    this.value.set({ ...CLOSED_FIND, query: state.query, caseSensitive: state.caseSensitive, focusSerial: state.focusSerial });
    if (state.target === 'source') this.hooks.source()?.focus();
    else this.hooks.rich()?.focus();
  };

  /** A new document or mode: the bar closes without moving the focus. */
  reset(): void {
    if (!this.state.open) return;
    this.last = { query: this.state.query, caseSensitive: this.state.caseSensitive };
    this.finder.clear();
    this.value.set({ ...CLOSED_FIND, focusSerial: this.state.focusSerial });
  }
}
