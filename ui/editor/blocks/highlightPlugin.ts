/**
 * Syntax colours of code blocks as document decorations, for engines without named text
 * highlights. Each token range of a displayed code block is marked with its "md-hl-" class; the
 * blocks a long document keeps hidden get none, so the work per key follows what is on screen,
 * not the document's length. Blocks not highlighted yet are requested (a bounded set of keys is
 * remembered); results are applied a slice at a time, one redraw per slice, so a document full of
 * code stays responsive.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';

import { highlightKey, type Highlighting } from '../../preview/highlighting';
import { tokenClass, type TokenRange } from '../../preview/tokens';
import { shownBlocksKey, shownSpans, type PosSpan } from '../blockWindow';
import { changedRanges } from './changedRanges';

/** Requested keys remembered; all are forgotten when the set is full. */
export const REQUESTED_KEYS_LIMIT = 512;
/** Time spent highlighting before the page gets a turn. */
const SLICE_MS = 8;

/** Token ranges that arrived, by highlight key. */
type Arrived = ReadonlyMap<string, readonly TokenRange[]>;

interface HighlightState {
  /** Decorations of the displayed code blocks. */
  set: DecorationSet;
  /** The displayed blocks `set` was made for (`shownBlocksKey`). */
  shown: string;
}

export const codeHighlightKey = new PluginKey<HighlightState>('codeHighlight');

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

/** Finds the token ranges of code blocks: remembered per block, highlighted now, arrived, or asked for. */
class Tokens {
  /** Per block node (blocks are immutable), so a block scrolled away and back needs no new request. */
  private readonly known = new WeakMap<PMNode, readonly TokenRange[]>();
  readonly requests = new Requests();

  constructor(private readonly highlighting: Highlighting) {}

  /** The ranges of `node`, or null (after asking) when they are not at hand yet. */
  of(node: PMNode, arrived?: Arrived): readonly TokenRange[] | null {
    const hit = this.known.get(node);
    if (hit) return hit;
    const lang = codeLang(node);
    const text = node.textContent;
    if (!lang || !text) return [];
    const key = highlightKey(lang, text);
    const ranges = arrived?.get(key) ?? this.highlighting.now(lang, text);
    if (!ranges) {
      this.requests.ask(lang, text, key);
      return null;
    }
    this.known.set(node, ranges);
    return ranges;
  }
}

/** Calls `visit` for every code block in the spans of `doc`, descending into container blocks. */
function eachCodeBlock(doc: PMNode, spans: readonly PosSpan[], visit: (node: PMNode, pos: number) => void): void {
  for (const [from, to] of spans) {
    doc.nodesBetween(from, to, (node, pos) => {
      if (node.type.name === 'codeBlock') {
        visit(node, pos);
        return false;
      }
      return !node.isTextblock && !node.isAtom;
    });
  }
}

function decorate(ranges: readonly TokenRange[], pos: number): Decoration[] {
  const start = pos + 1;
  return ranges.map((range) => Decoration.inline(start + range.from, start + range.to, { class: tokenClass(range.kind) }));
}

/**
 * Sets the decorations of the code blocks `blocks` in `set`. Until a block's new colours arrive,
 * its old ones (moved with the edit) stay.
 */
function refreshBlocks(set: DecorationSet, doc: PMNode, blocks: { node: PMNode; pos: number }[], tokens: Tokens, arrived?: Arrived): DecorationSet {
  let next = set;
  const added: Decoration[] = [];
  for (const { node, pos } of blocks) {
    const ranges = tokens.of(node, arrived);
    if (!ranges) continue;
    const old = next.find(pos + 1, pos + node.nodeSize - 1);
    if (old.length) next = next.remove(old);
    added.push(...decorate(ranges, pos));
  }
  return added.length ? next.add(doc, added) : next;
}

/** The decorations of every code block in `spans`, keeping old ones (from `previous`) where new ones are not at hand. */
function buildShown(doc: PMNode, spans: readonly PosSpan[], previous: DecorationSet, tokens: Tokens): DecorationSet {
  const decorations: Decoration[] = [];
  eachCodeBlock(doc, spans, (node, pos) => {
    const ranges = tokens.of(node);
    decorations.push(...(ranges ? decorate(ranges, pos) : previous.find(pos + 1, pos + node.nodeSize - 1)));
  });
  return decorations.length ? DecorationSet.create(doc, decorations) : DecorationSet.empty;
}

function applyHighlights(tr: Transaction, value: HighlightState, state: EditorState, tokens: Tokens): HighlightState {
  const arrived = tr.getMeta(codeHighlightKey) as Arrived | undefined;
  const shown = shownBlocksKey(state);
  const moved = shown !== value.shown;
  if (!tr.docChanged && !arrived && !moved) return value;
  const spans = shownSpans(state);
  let set = tr.docChanged ? value.set.map(tr.mapping, tr.doc) : value.set;
  // The window moved: the blocks now displayed are decorated afresh, the hidden ones dropped.
  if (moved) set = buildShown(tr.doc, spans, set, tokens);
  const blocks: { node: PMNode; pos: number }[] = [];
  const seen = new Set<number>();
  const collect = (node: PMNode, pos: number) => {
    if (seen.has(pos)) return;
    seen.add(pos);
    blocks.push({ node, pos });
  };
  if (tr.docChanged && !moved) {
    const size = tr.doc.content.size;
    const changed: PosSpan[] = changedRanges(tr).map((range) => [Math.max(0, range.from - 1), Math.min(size, range.to + 1)]);
    eachCodeBlock(tr.doc, changed, collect);
  }
  if (arrived) {
    eachCodeBlock(tr.doc, spans, (node, pos) => {
      if (arrived.has(highlightKey(codeLang(node), node.textContent))) collect(node, pos);
    });
  }
  return { set: refreshBlocks(set, tr.doc, blocks, tokens, arrived), shown };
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
    let arrived = new Map<string, readonly TokenRange[]>();
    let sliceStart = performance.now();
    while (queue.length && !this.destroyed) {
      const { lang, text, key } = queue.shift()!;
      arrived.set(key, await this.highlighting.highlight(lang, text));
      if (performance.now() - sliceStart > SLICE_MS) {
        this.flush(arrived);
        arrived = new Map();
        await new Promise((resolve) => setTimeout(resolve, 0));
        sliceStart = performance.now();
      }
    }
    this.running = false;
    this.flush(arrived);
  }

  private flush(arrived: Arrived): void {
    if (this.destroyed || arrived.size === 0) return;
    this.view.dispatch(this.view.state.tr.setMeta(codeHighlightKey, arrived).setMeta('addToHistory', false));
  }
}

/** The decoration layer of code-block colours. */
export function codeHighlightPlugin(highlighting: Highlighting): Plugin<HighlightState> {
  const tokens = new Tokens(highlighting);
  return new Plugin<HighlightState>({
    key: codeHighlightKey,
    state: {
      init: (_config, state) => {
        return { set: buildShown(state.doc, shownSpans(state), DecorationSet.empty, tokens), shown: shownBlocksKey(state) };
      },
      apply: (tr, value, _old, state) => applyHighlights(tr, value, state, tokens),
    },
    view: (view) => new HighlightPump(view, highlighting, tokens.requests),
    props: {
      decorations: (state) => codeHighlightKey.getState(state)?.set,
    },
  });
}
