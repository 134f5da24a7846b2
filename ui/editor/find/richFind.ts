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
import { forEachTopBlock, topBlockCount } from '../sections';
import { forEachMatch, hasTaskFilter, lowerBound, prepareQuery, type FindOptions, type Match, type PreparedQuery } from './matching';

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
 * The matches of one query by top-level block (offsets from the block's start), kept by block
 * object: after an edit only the changed blocks are searched again, and a query that extends the
 * previous one (typing on) is searched only in the blocks that matched before.
 */
export class BlockMatches {
  private readonly byBlock = new WeakMap<PMNode, readonly number[]>();
  private readonly prepared: PreparedQuery;
  /** The document searched last and its blocks with matches. */
  private lastDoc: PMNode | null = null;
  private withHits: ReadonlySet<PMNode> = new Set();

  constructor(
    readonly query: string,
    readonly caseSensitive: boolean,
  ) {
    this.prepared = prepareQuery(query, caseSensitive);
  }

  /** Whether `query` can be searched among this one's blocks with matches only. */
  narrows(doc: PMNode, query: string, caseSensitive: boolean): boolean {
    return this.lastDoc === doc && this.query !== '' && caseSensitive === this.caseSensitive && query.startsWith(this.query);
  }

  /** Every match in `doc`; with `within`, only blocks of that set can match. */
  search(doc: PMNode, within?: BlockMatches): Match[] {
    const matches: Match[] = [];
    const withHits = new Set<PMNode>();
    const candidates = within?.withHits;
    forEachTopBlock(doc, 0, topBlockCount(doc), (block, pos) => {
      if (candidates && !candidates.has(block)) return;
      let offsets = this.byBlock.get(block);
      if (!offsets) {
        const found: Match[] = [];
        // Positions inside the block count from its content, one past its start.
        searchTextNodes(block, 1, this.prepared, found);
        offsets = found.flatMap((m) => [m.from, m.to]);
        this.byBlock.set(block, offsets);
      }
      if (offsets.length > 0) withHits.add(block);
      for (let k = 0; k < offsets.length; k += 2) matches.push({ from: pos + offsets[k]!, to: pos + offsets[k + 1]! });
    });
    this.lastDoc = doc;
    this.withHits = withHits;
    return matches;
  }
}

/** A search of `doc`, reusing what `previous` found where it can; the index to keep for the next search. */
export function searchDoc(doc: PMNode, query: string, options: FindOptions, previous: BlockMatches | null): { matches: Match[]; index: BlockMatches | null } {
  if (hasTaskFilter(options.tasks)) {
    const prepared = prepareQuery(query, options.caseSensitive);
    const matches: Match[] = [];
    for (const { node, pos } of taskBlocks(doc, options.tasks)) {
      if (!query) matches.push({ from: pos, to: pos + node.content.size });
      else searchTextNodes(node, pos, prepared, matches);
    }
    return { matches, index: null };
  }
  if (!query) return { matches: [], index: null };
  if (previous && previous.query === query && previous.caseSensitive === options.caseSensitive) return { matches: previous.search(doc), index: previous };
  const index = new BlockMatches(query, options.caseSensitive);
  const matches = previous?.narrows(doc, query, options.caseSensitive) ? index.search(doc, previous) : index.search(doc);
  return { matches, index };
}

/** Every match of `query` in `doc`; with a task filter, only in the chosen task items (all of their text for an empty query). */
export function findInDoc(doc: PMNode, query: string, options: FindOptions): Match[] {
  return searchDoc(doc, query, options, null).matches;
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
  /** The matches by block, for the next search. */
  index: BlockMatches | null;
  active: number | null;
  decorations: DecorationSet;
}

export const richFindKey = new PluginKey<RichFindState>('richFind');

const EMPTY: RichFindState = { query: '', options: { caseSensitive: false }, matches: [], index: null, active: null, decorations: DecorationSet.empty };

/** What a transaction tells the find plugin. */
export type FindMeta =
  | { search: { query: string; options: FindOptions }; active?: number | null; found?: { matches: readonly Match[]; index: BlockMatches | null } }
  | { active: number | null }
  | { clear: true };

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
  given?: { matches: readonly Match[]; index: BlockMatches | null },
): RichFindState {
  const { matches, index } = given ?? searchDoc(state.doc, query, options, value.index);
  let current = active === undefined ? value.active : active;
  if (current !== null && current >= matches.length) current = matches.length > 0 ? matches.length - 1 : null;
  return { query, options, matches, index, active: current, decorations: paint(state, matches, current) };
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
        if (tr.docChanged) return searched(state, value.query, value.options, undefined, value);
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
  });
}

export function richFindState(state: EditorState): RichFindState {
  return richFindKey.getState(state) ?? EMPTY;
}
