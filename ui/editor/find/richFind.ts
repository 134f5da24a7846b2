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
import { forEachMatch, hasTaskFilter, prepareQuery, type FindOptions, type Match, type PreparedQuery } from './matching';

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

/** Every match of `query` in `doc`; with a task filter, only in the chosen task items (all of their text for an empty query). */
export function findInDoc(doc: PMNode, query: string, options: FindOptions): Match[] {
  const prepared = prepareQuery(query, options.caseSensitive);
  const matches: Match[] = [];
  if (hasTaskFilter(options.tasks)) {
    for (const { node, pos } of taskBlocks(doc, options.tasks)) {
      if (!query) matches.push({ from: pos, to: pos + node.content.size });
      else searchTextNodes(node, pos, prepared, matches);
    }
    return matches;
  }
  if (!query) return matches;
  searchTextNodes(doc, 0, prepared, matches);
  return matches;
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
 * others keep their node objects (so that saving copies them unchanged).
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
}

export const richFindKey = new PluginKey<RichFindState>('richFind');

const EMPTY: RichFindState = { query: '', options: { caseSensitive: false }, matches: [], active: null, decorations: DecorationSet.empty };

/** What a transaction tells the find plugin. */
export type FindMeta = { search: { query: string; options: FindOptions }; active?: number | null } | { active: number | null } | { clear: true };

function hit(match: Match, index: number, active: number | null): Decoration {
  return Decoration.inline(match.from, match.to, { class: index === active ? ACTIVE_HIT_CLASS : HIT_CLASS }, { index });
}

function paint(doc: PMNode, matches: readonly Match[], active: number | null): DecorationSet {
  if (matches.length === 0) return DecorationSet.empty;
  return DecorationSet.create(doc, matches.map((match, index) => hit(match, index, active)));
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

function searched(doc: PMNode, query: string, options: FindOptions, active: number | null | undefined, previous: number | null): RichFindState {
  const matches = findInDoc(doc, query, options);
  let current = active === undefined ? previous : active;
  if (current !== null && current >= matches.length) current = matches.length > 0 ? matches.length - 1 : null;
  return { query, options, matches, active: current, decorations: paint(doc, matches, current) };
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
      apply(tr, value, _old, state) {
        const meta = tr.getMeta(richFindKey) as FindMeta | undefined;
        if (meta && 'clear' in meta) return EMPTY;
        if (meta && 'search' in meta) return searched(state.doc, meta.search.query, meta.search.options, meta.active, value.active);
        if (!isSearching(value)) return value;
        if (tr.docChanged) return searched(state.doc, value.query, value.options, undefined, value.active);
        if (meta && 'active' in meta) return { ...value, active: meta.active, decorations: repaintActive(state.doc, value.decorations, value.matches, value.active, meta.active) };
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
