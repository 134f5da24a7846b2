/**
 * Find and replace in the rich document. Matches are searched in the document model, inside
 * single text runs, so blocks that the long-document window does not render are searched like
 * any other; showing a match selects it, which makes the window render its block. The hits are
 * painted as decorations ("md-find-hit", the current one also "is-active"), kept in plugin state
 * and searched again after every document change while a query is set.
 */

import { Fragment, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';

import { markdownSchema } from '../../markdown/index';
import { blockWindowKey, shownBlocksKey, shownSpans, type BlockRange } from '../blockWindow';
import { foldCase, forEachMatch, hasTaskFilter, lowerBound, prepareQuery, type FindOptions, type Match, type PreparedQuery } from './matching';

export const HIT_CLASS = 'md-find-hit';
export const ACTIVE_HIT_CLASS = 'md-find-hit is-active';

const { listItem } = markdownSchema.nodes;

function searchTextNodes(node: PMNode, base: number, query: PreparedQuery, out: Match[]): void {
  node.descendants((child, pos) => {
    if (child.isText) {
      forEachMatch(child.text!, query, base + pos, (from, to) => void out.push({ from, to }));
      return false;
    }
    return true;
  });
}

/** The first text block of task items of the chosen states, with their content positions. */
function taskBlocks(doc: PMNode, tasks: { done: boolean; todo: boolean }): { node: PMNode; pos: number }[] {
  const blocks: { node: PMNode; pos: number }[] = [];
  doc.descendants((node, pos) => {
    if (node.type !== listItem) return !node.isTextblock;
    const checked = node.attrs.checked;
    if (typeof checked === 'boolean' && ((checked && tasks.done) || (!checked && tasks.todo)) && node.firstChild?.isTextblock) {
      blocks.push({ node: node.firstChild, pos: pos + 2 });
    }
    return true;
  });
  return blocks;
}

/**
 * The text runs of one child of the document (a block, or a section of a long document) joined
 * into one string, a separator between runs (no query holds it, so no match spans two runs), with
 * where each run starts in the string and in the child.
 */
interface ChildText {
  text: string;
  /** Per run: its offset in `text`, then its position from the child's start. */
  runs: Int32Array;
}

const SEPARATOR = '\u0000';
const childTexts = new WeakMap<PMNode, ChildText>();

function childTextOf(child: PMNode): ChildText {
  let cached = childTexts.get(child);
  if (cached) return cached;
  const parts: string[] = [];
  const runs: number[] = [];
  let length = 0;
  // A walk over the children by hand (the document's own walk calls back for every node); its
  // depth is that of the document, which the rich view bounds.
  const walk = (node: PMNode, start: number) => {
    let pos = start;
    for (let i = 0; i < node.childCount; i++) {
      const inner = node.child(i);
      if (inner.isText) {
        runs.push(length, pos);
        parts.push(inner.text!);
        length += inner.text!.length + 1;
      } else if (!inner.isLeaf) {
        walk(inner, pos + 1);
      }
      pos += inner.nodeSize;
    }
  };
  walk(child, 1);
  cached = { text: parts.join(SEPARATOR), runs: Int32Array.from(runs) };
  childTexts.set(child, cached);
  return cached;
}

/**
 * The text of a document's children joined into one string (each child's text and a separator),
 * so that a query is found by one native scan of the whole document, not a walk over its nodes.
 * The text of the document before an edit is reused around the changed children.
 */
class DocText {
  private foldedText: string | null;

  constructor(
    readonly children: readonly PMNode[],
    /** Where each child's text starts; `starts[children.length]` is the whole length. */
    readonly starts: Int32Array,
    readonly text: string,
    folded: string | null,
  ) {
    this.foldedText = folded;
  }

  folded(): string {
    return (this.foldedText ??= foldCase(this.text));
  }

  /** The text of this document's successor, with `children`; unchanged children taken from here. */
  next(children: readonly PMNode[]): DocText {
    const old = this.children;
    let head = 0;
    while (head < old.length && head < children.length && old[head] === children[head]) head++;
    let tail = 0;
    while (tail < old.length - head && tail < children.length - head && old[old.length - 1 - tail] === children[children.length - 1 - tail]) tail++;
    const starts = new Int32Array(children.length + 1);
    starts.set(this.starts.subarray(0, head + 1));
    const middle: string[] = [];
    let at = this.starts[head]!;
    for (let i = head; i < children.length - tail; i++) {
      const text = childTextOf(children[i]!).text + SEPARATOR;
      middle.push(text);
      starts[i] = at;
      at += text.length;
    }
    const oldTail = this.starts[old.length - tail]!;
    const shift = at - oldTail;
    for (let k = 0; k <= tail; k++) starts[children.length - tail + k] = this.starts[old.length - tail + k]! + shift;
    const joined = middle.join('');
    const splice = (text: string, inserted: string) => text.slice(0, this.starts[head]!) + inserted + text.slice(oldTail);
    return new DocText(children, starts, splice(this.text, joined), this.foldedText === null ? null : splice(this.foldedText, foldCase(joined)));
  }
}

const NO_TEXT = new DocText([], new Int32Array(1), '', '');
const docTexts = new WeakMap<PMNode, DocText>();
/** The text of the document searched last: the next document's is made from it. */
let lastText: DocText = NO_TEXT;

function docTextOf(doc: PMNode): DocText {
  let text = docTexts.get(doc);
  if (text) return text;
  text = lastText.next(doc.content.content);
  docTexts.set(doc, text);
  lastText = text;
  return text;
}

/** How far `warmSearchText` got: the document and the next child whose text to make. */
let warming: { doc: PMNode; next: number } | null = null;

/**
 * Makes the joined text of `doc` ahead of the first search, for about `budgetMs` at a time (the
 * find bar does it in idle slices once it opens, so that the first key typed finds a long
 * document indexed); true once it is made.
 */
export function warmSearchText(doc: PMNode, budgetMs: number): boolean {
  if (docTexts.has(doc)) return true;
  const until = now() + budgetMs;
  let next = warming?.doc === doc ? warming.next : 0;
  for (; next < doc.childCount && now() < until; next++) childTextOf(doc.child(next));
  warming = { doc, next };
  if (next < doc.childCount) return false;
  docTextOf(doc);
  warming = null;
  return true;
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/** Every match of a query in `doc`, in order, found in its joined text. */
function searchText(doc: PMNode, query: PreparedQuery): Match[] {
  const matches: Match[] = [];
  const { needle } = query;
  if (!needle) return matches;
  const text = docTextOf(doc);
  const haystack = query.caseSensitive ? text.text : text.folded();
  const { starts, children } = text;
  let child = -1;
  let childPos = 0;
  let runs: Int32Array | null = null;
  let run = 0;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
    if (child < 0 || at >= starts[child + 1]!) {
      // The child the match lies in: the next whose text ends after it.
      do {
        if (child >= 0) childPos += children[child]!.nodeSize;
        child++;
      } while (at >= starts[child + 1]!);
      runs = childTextOf(children[child]!).runs;
      run = 0;
    }
    const offset = at - starts[child]!;
    while (run + 2 < runs!.length && runs![run + 2]! <= offset) run += 2;
    const from = childPos + runs![run + 1]! + (offset - runs![run]!);
    matches.push({ from, to: from + needle.length });
  }
  return matches;
}

/** Every match of `query` in `doc`, with the options; with a task filter, only in the chosen task items. */
export function searchDoc(doc: PMNode, query: string, options: FindOptions): Match[] {
  if (hasTaskFilter(options.tasks)) {
    const prepared = prepareQuery(query, options.caseSensitive);
    const matches: Match[] = [];
    for (const { node, pos } of taskBlocks(doc, options.tasks)) {
      if (!query) matches.push({ from: pos, to: pos + node.content.size });
      else searchTextNodes(node, pos, prepared, matches);
    }
    return matches;
  }
  return searchText(doc, prepareQuery(query, options.caseSensitive));
}

/** Every match of `query` in `doc`; with a task filter, only in the chosen task items (all of their text for an empty query). */
export function findInDoc(doc: PMNode, query: string, options: FindOptions): Match[] {
  return searchDoc(doc, query, options);
}

/** Replaces one match, keeping the formatting of the text at its start. */
export function replaceMatch(state: EditorState, match: Match, replacement: string): Transaction {
  const marks = state.doc.resolve(match.from + 1 > match.to ? match.from : match.from + 1).marks();
  const tr = state.tr;
  if (replacement) tr.replaceWith(match.from, match.to, markdownSchema.text(replacement, marks));
  else tr.delete(match.from, match.to);
  return tr;
}

/**
 * Replaces every match in one step: the top-level blocks that hold matches are rebuilt, the
 * others keep their node objects (so that saving copies them unchanged). In a long document the
 * document's children are its sections, rebuilt the same way around their changed blocks, so the
 * sections stay as they were.
 */
export function replaceAllMatches(state: EditorState, matches: readonly Match[], replacement: string): Transaction | null {
  if (matches.length === 0) return null;
  const doc = state.doc;
  const blocks: PMNode[] = [];
  let firstChanged = -1;
  let lastChanged = -1;
  let m = 0;
  let pos = 0;
  for (let i = 0; i < doc.childCount; i++) {
    const block = doc.child(i);
    const end = pos + block.nodeSize;
    const inside: Match[] = [];
    while (m < matches.length && matches[m]!.from < end) inside.push(matches[m++]!);
    if (inside.length > 0) {
      if (firstChanged < 0) firstChanged = i;
      lastChanged = i;
      blocks.push(replaceInBlock(block, pos, inside, replacement));
    } else {
      blocks.push(block);
    }
    pos = end;
  }
  let from = 0;
  for (let i = 0; i < firstChanged; i++) from += doc.child(i).nodeSize;
  let to = from;
  for (let i = firstChanged; i <= lastChanged; i++) to += doc.child(i).nodeSize;
  const tr = state.tr.replaceWith(from, to, Fragment.fromArray(blocks.slice(firstChanged, lastChanged + 1)));
  // The blocks stay the same in number and place: a windowed view keeps its window (one step over
  // the changed span would otherwise read as a change of everything in it).
  const shown = blockWindowKey.getState(state) as { range: BlockRange | null } | undefined;
  if (shown?.range) tr.setMeta(blockWindowKey, shown.range);
  const caret = Math.min(tr.doc.content.size, tr.mapping.map(state.selection.from));
  tr.setSelection(TextSelection.near(tr.doc.resolve(caret)));
  return tr;
}

/** `block` (at `base`) with the text of each match replaced; matches lie in single text nodes, in order. */
function replaceInBlock(block: PMNode, base: number, matches: readonly Match[], replacement: string): PMNode {
  let index = 0;
  // Null: a text the replacement emptied, dropped from its parent.
  const rebuild = (node: PMNode, start: number): PMNode | null => {
    if (node.isText) {
      const end = start + node.nodeSize;
      const parts: string[] = [];
      let at = 0;
      while (index < matches.length && matches[index]!.from >= start && matches[index]!.to <= end) {
        const match = matches[index++]!;
        parts.push(node.text!.slice(at, match.from - start), replacement);
        at = match.to - start;
      }
      if (parts.length === 0) return node;
      parts.push(node.text!.slice(at));
      const text = parts.join('');
      return text ? markdownSchema.text(text, node.marks) : null;
    }
    if (node.isLeaf) return node;
    const children: PMNode[] = [];
    let changed = false;
    node.forEach((child, offset) => {
      const next = rebuild(child, start + 1 + offset);
      if (next !== child) changed = true;
      if (next) children.push(next);
    });
    return changed ? node.copy(Fragment.fromArray(children)) : node;
  };
  return rebuild(block, base) ?? block;
}

// ---------------------------------------------------------------------------------------------
// Painting

export interface RichFindState {
  query: string;
  options: FindOptions;
  matches: readonly Match[];
  active: number | null;
  decorations: DecorationSet;
  /** The matches were carried through an edit of a long document; a fresh search follows shortly. */
  stale?: boolean;
}

export const richFindKey = new PluginKey<RichFindState>('richFind');

const EMPTY: RichFindState = { query: '', options: { caseSensitive: false }, matches: [], active: null, decorations: DecorationSet.empty };

/** What a transaction tells the find plugin. */
export type FindMeta =
  | { search: { query: string; options: FindOptions }; active?: number | null; found?: readonly Match[] }
  | { active: number | null }
  | { clear: true }
  /** The search again after an edit of a long document (see `LONG_DOCUMENT`). */
  | { refresh: true };

function hit(match: Match, index: number, active: number | null): Decoration {
  return Decoration.inline(match.from, match.to, { class: index === active ? ACTIVE_HIT_CLASS : HIT_CLASS }, { index });
}

/**
 * The hit decorations, only in the blocks a windowed view displays: blocks it does not display
 * show no hits, and building a decoration set costs the number of top-level blocks times the
 * number of decorations.
 */
function paint(state: EditorState, matches: readonly Match[], active: number | null): DecorationSet {
  if (matches.length === 0) return DecorationSet.empty;
  const decorations: Decoration[] = [];
  for (const [from, to] of shownSpans(state)) {
    for (let i = lowerBound(matches, from); i < matches.length && matches[i]!.from < to; i++) decorations.push(hit(matches[i]!, i, active));
  }
  return DecorationSet.create(state.doc, decorations);
}

/** The decorations with only the old and the new current hit repainted. */
function repaintActive(doc: PMNode, set: DecorationSet, matches: readonly Match[], previous: number | null, active: number | null): DecorationSet {
  let next = set;
  for (const index of [previous, active]) {
    if (index === null || !matches[index]) continue;
    const match = matches[index];
    next = next.remove(next.find(match.from, match.to, (spec: { index?: number }) => spec.index === index));
    next = next.add(doc, [hit(match, index, active)]);
  }
  return next;
}

function searched(
  state: EditorState,
  query: string,
  options: FindOptions,
  active: number | null | undefined,
  value: RichFindState,
  given?: readonly Match[],
): RichFindState {
  const matches = given ?? searchDoc(state.doc, query, options);
  let current = active === undefined ? value.active : active;
  if (current !== null && current >= matches.length) current = matches.length > 0 ? matches.length - 1 : null;
  return { query, options, matches, active: current, decorations: paint(state, matches, current) };
}

/**
 * Above this size an edit does not search the document again at once: the matches are carried
 * through the edit (those it touched dropped) and the search follows when the editor is idle, so
 * that typing or a replace of everything is not held up by a search of the whole text.
 */
export const LONG_DOCUMENT = 256 * 1024;
/** How long after the last edit of a long document the search runs again. */
export const REFRESH_AFTER_MS = 120;

/** The matches of `value` where they stand after `tr`; matches the edit touched are dropped. */
function carried(value: RichFindState, tr: Transaction): RichFindState {
  const matches: Match[] = [];
  let active: number | null = null;
  value.matches.forEach((match, index) => {
    const from = tr.mapping.mapResult(match.from, 1);
    const to = tr.mapping.mapResult(match.to, -1);
    if (from.deletedAfter || to.deletedBefore || to.pos - from.pos !== match.to - match.from) return;
    if (index === value.active) active = matches.length;
    matches.push({ from: from.pos, to: to.pos });
  });
  return { ...value, matches, active, decorations: value.decorations.map(tr.mapping, tr.doc), stale: true };
}

function isSearching(value: RichFindState): boolean {
  return value.query !== '' || hasTaskFilter(value.options.tasks);
}

/** The plugin holding the current matches and their decorations. */
export function richFindPlugin(): Plugin<RichFindState> {
  return new Plugin<RichFindState>({
    key: richFindKey,
    state: {
      init: () => EMPTY,
      apply(tr, value, oldState, state) {
        const meta = tr.getMeta(richFindKey) as FindMeta | undefined;
        if (meta && 'clear' in meta) return EMPTY;
        if (meta && 'search' in meta) return searched(state, meta.search.query, meta.search.options, meta.active, value, meta.found);
        if (!isSearching(value)) return value;
        if (meta && 'refresh' in meta) return searched(state, value.query, value.options, undefined, value);
        if (tr.docChanged) return state.doc.content.size > LONG_DOCUMENT ? carried(value, tr) : searched(state, value.query, value.options, undefined, value);
        const active = meta && 'active' in meta ? meta.active : value.active;
        // The window moved: the hits of the blocks it now renders.
        if (shownBlocksKey(oldState) !== shownBlocksKey(state)) return { ...value, active, decorations: paint(state, value.matches, active) };
        if (meta && 'active' in meta) return { ...value, active, decorations: repaintActive(state.doc, value.decorations, value.matches, value.active, active) };
        return value;
      },
    },
    props: {
      decorations: (state) => richFindKey.getState(state)?.decorations ?? DecorationSet.empty,
    },
    view: () => {
      let timer: ReturnType<typeof setTimeout> | null = null;
      return {
        update(view) {
          if (!richFindKey.getState(view.state)?.stale) return;
          if (timer !== null) clearTimeout(timer);
          timer = setTimeout(() => {
            timer = null;
            if (!richFindKey.getState(view.state)?.stale) return;
            // The selection set again (where it is) so that the editor reports the fresh count.
            const tr = view.state.tr.setSelection(view.state.selection).setMeta(richFindKey, { refresh: true } satisfies FindMeta);
            view.dispatch(tr.setMeta('addToHistory', false));
          }, REFRESH_AFTER_MS);
        },
        destroy() {
          if (timer !== null) clearTimeout(timer);
        },
      };
    },
  });
}

export function richFindState(state: EditorState): RichFindState {
  return richFindKey.getState(state) ?? EMPTY;
}
