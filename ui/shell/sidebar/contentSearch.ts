/**
 * The search panel's content search across the tree root. Every change of the query, the root or
 * the case toggle takes a new search id and drops what the old one found; after 220 ms of quiet
 * the host is asked to search, and its batches ("app://search-results") are appended while their
 * id is the current one. Any further change, and leaving the panel, cancels the host's search.
 */

import { subscribe, type HostClient } from '../../host';
import type { ContentMatch, SearchResultsEvent } from '../../host/types';
import { baseName } from '../paths';
import { LiveValue } from '../shellState';

export const SEARCH_DELAY_MS = 220;

export interface ContentSearchView {
  id: number;
  root: string | null;
  query: string;
  caseSensitive: boolean;
  matches: readonly ContentMatch[];
  scanned: number;
  searching: boolean;
  done: boolean;
  truncated: boolean;
  error: unknown;
}

/** The matches of one file, in the order of first appearance. */
export interface FileMatches {
  path: string;
  name: string;
  matches: ContentMatch[];
}

export function groupByFile(matches: readonly ContentMatch[]): FileMatches[] {
  const groups = new Map<string, FileMatches>();
  for (const match of matches) {
    let group = groups.get(match.path);
    if (!group) {
      group = { path: match.path, name: baseName(match.path), matches: [] };
      groups.set(match.path, group);
    }
    group.matches.push(match);
  }
  return [...groups.values()];
}

/** A match's hit as UTF-16 offsets of its text (the host counts Unicode scalar values). */
export function hitRange(match: ContentMatch): [number, number] {
  const { text } = match;
  let offset = 0;
  let scalar = 0;
  let start = -1;
  while (offset <= text.length) {
    if (scalar === match.hitStart) start = offset;
    if (scalar === match.hitEnd) return [Math.max(0, start), offset];
    if (offset === text.length) break;
    offset += (text.codePointAt(offset) ?? 0) > 0xffff ? 2 : 1;
    scalar++;
  }
  return [Math.max(0, start === -1 ? text.length : start), text.length];
}

type SearchHost = Pick<HostClient, 'searchContent' | 'cancelSearch' | 'onSearchResults'>;

export class ContentSearch {
  readonly value = new LiveValue<ContentSearchView>({
    id: 1,
    root: null,
    query: '',
    caseSensitive: false,
    matches: [],
    scanned: 0,
    searching: false,
    done: false,
    truncated: false,
    error: null,
  });
  private timer: ReturnType<typeof setTimeout> | null = null;
  private nextId = 1;

  constructor(private readonly host: SearchHost) {}

  get(): ContentSearchView {
    return this.value.get();
  }

  /** Listens for the host's batches; returns the stop. */
  start(): () => void {
    return subscribe(this.host.onSearchResults.bind(this.host), (event: SearchResultsEvent) => this.received(event));
  }

  /** The panel shows `query` over `root`: a change starts a new search. */
  show(root: string | null, query: string): void {
    const view = this.get();
    if (root === view.root && query === view.query) return;
    this.restart({ root, query });
  }

  setCaseSensitive(caseSensitive: boolean): void {
    if (caseSensitive !== this.get().caseSensitive) this.restart({ caseSensitive });
  }

  /** The panel was left: nothing pending, the host's search stopped. */
  leave(): void {
    this.cancelTimer();
    const view = this.get();
    if (view.searching || view.matches.length > 0 || view.query) this.host.cancelSearch().catch(() => undefined);
    this.value.set({ ...view, id: ++this.nextId, root: null, query: '', matches: [], scanned: 0, searching: false, done: false, truncated: false, error: null });
  }

  private restart(change: Partial<Pick<ContentSearchView, 'root' | 'query' | 'caseSensitive'>>): void {
    this.cancelTimer();
    const base = { ...this.get(), ...change };
    const id = ++this.nextId;
    const ready = base.root !== null && base.query.trim() !== '';
    this.value.set({ ...base, id, matches: [], scanned: 0, searching: ready, done: false, truncated: false, error: null });
    this.host.cancelSearch().catch(() => undefined);
    if (!ready) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      const view = this.get();
      if (view.id !== id || view.root === null) return;
      this.host.searchContent(id, view.root, view.query.trim(), view.caseSensitive).catch((error: unknown) => {
        if (this.get().id === id) this.value.set({ ...this.get(), searching: false, done: true, error: error ?? new Error('search failed') });
      });
    }, SEARCH_DELAY_MS);
  }

  private received(event: SearchResultsEvent): void {
    const view = this.get();
    if (event.id !== view.id) return;
    this.value.set({
      ...view,
      matches: event.matches.length > 0 ? [...view.matches, ...event.matches] : view.matches,
      scanned: event.scanned,
      done: event.done,
      truncated: event.truncated,
      searching: !event.done,
    });
  }

  private cancelTimer(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  dispose(): void {
    this.cancelTimer();
  }
}
