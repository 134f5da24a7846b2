/**
 * Syntax colours of code blocks as document decorations, for engines without named text
 * highlights. Each cached token range of every code block is marked with its "md-hl-" class.
 * Blocks not cached yet are requested (a bounded set of keys is remembered); results are
 * applied a slice at a time, one redraw per slice, so a document full of code stays responsive.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';

import { highlightKey, type Highlighting } from '../../preview/highlighting';
import { tokenClass } from '../../preview/tokens';
import { changedRanges } from './changedRanges';

/** Requested keys remembered; all are forgotten when the set is full. */
export const REQUESTED_KEYS_LIMIT = 512;
/** Time spent highlighting before the page gets a turn. */
const SLICE_MS = 8;

interface Arrived {
  keys: ReadonlySet<string>;
}

export const codeHighlightKey = new PluginKey<DecorationSet>('codeHighlight');

/** The requests of one editor: keys asked for, and the blocks waiting to be highlighted. */
class Requests {
  private readonly requested = new Set<string>();
  readonly queue: { lang: string | null; text: string; key: string }[] = [];

  ask(lang: string | null, text: string, key: string): void {
    if (this.requested.has(key)) return;
    if (this.requested.size >= REQUESTED_KEYS_LIMIT) this.requested.clear();
    this.requested.add(key);
    this.queue.push({ lang, text, key });
  }
}

function codeLang(node: PMNode): string | null {
  return typeof node.attrs.lang === 'string' ? node.attrs.lang : null;
}

/** The decorations of one code block at `pos`, or null (after asking) when they are not at hand yet. */
function blockDecorations(node: PMNode, pos: number, highlighting: Highlighting, requests: Requests): Decoration[] | null {
  const lang = codeLang(node);
  const text = node.textContent;
  if (!lang || !text) return [];
  const ranges = highlighting.now(lang, text);
  if (!ranges) {
    requests.ask(lang, text, highlightKey(lang, text));
    return null;
  }
  const start = pos + 1;
  return ranges.map((range) => Decoration.inline(start + range.from, start + range.to, { class: tokenClass(range.kind) }));
}

/** Calls `visit` for every code block in `from`..`to` of `doc`, descending into container blocks. */
function eachCodeBlock(doc: PMNode, from: number, to: number, visit: (node: PMNode, pos: number) => void): void {
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'codeBlock') {
      visit(node, pos);
      return false;
    }
    return !node.isTextblock && !node.isAtom;
  });
}

function refreshBlocks(set: DecorationSet, doc: PMNode, blocks: { node: PMNode; pos: number }[], highlighting: Highlighting, requests: Requests): DecorationSet {
  let next = set;
  const added: Decoration[] = [];
  for (const { node, pos } of blocks) {
    const decorations = blockDecorations(node, pos, highlighting, requests);
    // Until the new colours arrive, the old ones (moved with the edit) stay.
    if (!decorations) continue;
    const old = next.find(pos + 1, pos + node.nodeSize - 1);
    if (old.length) next = next.remove(old);
    added.push(...decorations);
  }
  return added.length ? next.add(doc, added) : next;
}

function applyHighlights(tr: Transaction, set: DecorationSet, highlighting: Highlighting, requests: Requests): DecorationSet {
  const arrived = tr.getMeta(codeHighlightKey) as Arrived | undefined;
  if (!tr.docChanged && !arrived) return set;
  let next = tr.docChanged ? set.map(tr.mapping, tr.doc) : set;
  const blocks: { node: PMNode; pos: number }[] = [];
  const seen = new Set<number>();
  const collect = (node: PMNode, pos: number) => {
    if (seen.has(pos)) return;
    seen.add(pos);
    blocks.push({ node, pos });
  };
  if (tr.docChanged) {
    const size = tr.doc.content.size;
    for (const range of changedRanges(tr)) eachCodeBlock(tr.doc, Math.max(0, range.from - 1), Math.min(size, range.to + 1), collect);
  }
  if (arrived) {
    eachCodeBlock(tr.doc, 0, tr.doc.content.size, (node, pos) => {
      if (arrived.keys.has(highlightKey(codeLang(node), node.textContent))) collect(node, pos);
    });
  }
  next = refreshBlocks(next, tr.doc, blocks, highlighting, requests);
  return next;
}

/** Highlights queued blocks a slice at a time and redraws once per slice. */
class HighlightPump {
  private running = false;
  private destroyed = false;

  constructor(
    private readonly view: EditorView,
    private readonly highlighting: Highlighting,
    private readonly requests: Requests,
  ) {
    this.update();
  }

  update(): void {
    if (this.running || this.requests.queue.length === 0) return;
    this.running = true;
    queueMicrotask(() => void this.run());
  }

  destroy(): void {
    this.destroyed = true;
  }

  private async run(): Promise<void> {
    const queue = this.requests.queue;
    let arrived = new Set<string>();
    let sliceStart = performance.now();
    while (queue.length && !this.destroyed) {
      const { lang, text, key } = queue.shift()!;
      await this.highlighting.highlight(lang, text);
      arrived.add(key);
      if (performance.now() - sliceStart > SLICE_MS) {
        this.flush(arrived);
        arrived = new Set();
        await new Promise((resolve) => setTimeout(resolve, 0));
        sliceStart = performance.now();
      }
    }
    this.running = false;
    this.flush(arrived);
  }

  private flush(keys: Set<string>): void {
    if (this.destroyed || keys.size === 0) return;
    this.view.dispatch(this.view.state.tr.setMeta(codeHighlightKey, { keys } satisfies Arrived).setMeta('addToHistory', false));
  }
}

/** The decoration layer of code-block colours. */
export function codeHighlightPlugin(highlighting: Highlighting): Plugin<DecorationSet> {
  const requests = new Requests();
  return new Plugin<DecorationSet>({
    key: codeHighlightKey,
    state: {
      init: (_config, state) => {
        const blocks: { node: PMNode; pos: number }[] = [];
        eachCodeBlock(state.doc, 0, state.doc.content.size, (node, pos) => blocks.push({ node, pos }));
        return refreshBlocks(DecorationSet.empty, state.doc, blocks, highlighting, requests);
      },
      apply: (tr, set) => applyHighlights(tr, set, highlighting, requests),
    },
    view: (view) => new HighlightPump(view, highlighting, requests),
    props: {
      decorations: (state) => codeHighlightKey.getState(state),
    },
  });
}
