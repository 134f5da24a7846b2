/**
 * The windowed rich view of a long document. A long document is held in sections (see
 * sections.ts), and only the top-level blocks around the viewport and those holding the ends of
 * the selection are rendered: a section without any of them is one empty box as tall as its
 * blocks, and inside the other sections every other block is an empty box as tall as the block.
 * The browser then styles, lays out and hit-tests a few screens of blocks per frame, and neither
 * it nor the editor walks more than a few hundred elements at any level after a key. A box holds
 * no content of its own: when the editor reads the DOM back over it, it takes the block's content
 * from the document. Anything that prints or exports must therefore render from the document,
 * never from this view's DOM. A short document is not sectioned and is shown whole.
 *
 * The window is plugin state (shown blocks `from`..`to` as flat indices, the pinned blocks); the
 * plugin view moves it as the pane scrolls and measures shown blocks, so that the paddings match
 * what they will replace. Which view a node gets is decided when the view is made; the shown nodes
 * carry a decoration, so that a node shown or hidden gets its view asked again.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, Selection, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from 'prosemirror-view';

import { markdownSchema } from '../markdown/index';
import { BlockHeights } from './blockHeights';
import { forEachTopBlock, isSectioned, sectionIndex, topBlock, topBlockAt, topBlockCount, topBlockPos } from './sections';

export const WINDOWED_CLASS = 'is-windowed';
export const HIDDEN_CLASS = 'md-hidden-block';
export const SECTION_CLASS = 'md-section';
export const HIDDEN_SECTION_CLASS = 'md-hidden-section';

/** Screens of blocks kept shown beyond each edge of the viewport, and how far the viewport may drift before the window moves. */
const MARGIN_SCREENS = 1.5;
const SLACK_SCREENS = 0.5;
const MEASURE_DELAY_MS = 300;
const FALLBACK_VIEWPORT = 800;

export interface BlockRange {
  /** First shown block. */
  from: number;
  /** One past the last shown block. */
  to: number;
}

interface WindowState {
  /** Null when the document is shown whole. */
  range: BlockRange | null;
  /** Blocks outside the range kept shown because the selection ends in them. */
  pins: readonly number[];
  /** Pixels of hidden blocks above and below the range. */
  before: number;
  after: number;
  /** Attribute-less decorations on the shown nodes (see `shownDecorationSet`). */
  decorations: DecorationSet;
  /** Position spans of the shown range and the pins, in document order (empty when shown whole). */
  spans: readonly PosSpan[];
}

/**
 * One editor's window: block heights, the last viewport seen and the sections and blocks that are
 * boxes now. Shared by the plugin, its view, the node views and the editor's geometry queries.
 */
export class BlockWindow {
  readonly heights = new BlockHeights();
  viewport = FALLBACK_VIEWPORT;
  /** Node objects of the hidden sections, and of the hidden blocks of shown sections; set before the view draws a new state. */
  private hidden = new WeakSet<PMNode>();

  isHidden(node: PMNode): boolean {
    return this.hidden.has(node);
  }

  /** Records what of `doc` is hidden for `range` and `pins` (nothing for null). */
  hide(doc: PMNode, range: BlockRange | null, pins: readonly number[]): void {
    const hidden = new WeakSet<PMNode>();
    const sections = range ? sectionIndex(doc) : null;
    if (range && sections) {
      const shown = shownSections(sections, range, pins);
      for (let k = 0; k < sections.count; k++) if (!shown.has(k)) hidden.add(doc.child(k));
      for (const k of shown) {
        const section = doc.child(k);
        const first = sections.firstBlock[k]!;
        section.forEach((block, _offset, j) => {
          const index = first + j;
          if ((index < range.from || index >= range.to) && !pins.includes(index)) hidden.add(block);
        });
      }
      // Should one node object stand at several places, it is a box nowhere: a shown block must
      // never lose its content.
      forEachTopBlock(doc, range.from, range.to, (block) => hidden.delete(block));
      for (const pin of pins) hidden.delete(topBlock(doc, pin));
    }
    this.hidden = hidden;
  }
}

/** The sections holding blocks of `range` or `pins`. */
function shownSections(sections: NonNullable<ReturnType<typeof sectionIndex>>, range: BlockRange, pins: readonly number[]): Set<number> {
  const shown = new Set<number>();
  const last = sections.sectionOfBlock(range.to - 1);
  for (let k = sections.sectionOfBlock(range.from); k <= last; k++) shown.add(k);
  for (const pin of pins) shown.add(sections.sectionOfBlock(pin));
  return shown;
}

const UNWINDOWED: WindowState = { range: null, pins: [], before: 0, after: 0, decorations: DecorationSet.empty, spans: [] };

export const blockWindowKey = new PluginKey<WindowState>('blockWindow');

/** The shown range, or null when the whole document is shown. */
export function shownBlocks(state: EditorState): BlockRange | null {
  return blockWindowKey.getState(state)?.range ?? null;
}

/** True when block `index` (flat) is displayed. */
export function isBlockShown(state: EditorState, index: number): boolean {
  const value = blockWindowKey.getState(state);
  if (!value?.range) return true;
  return (index >= value.range.from && index < value.range.to) || value.pins.includes(index);
}

/** A stretch of editor positions: `from` before its first block, `to` after its last. */
export type PosSpan = readonly [from: number, to: number];

/**
 * The position spans of the displayed blocks, in document order: the shown range and the blocks
 * pinned by the selection, or the whole document when it is shown whole.
 */
export function shownSpans(state: EditorState): readonly PosSpan[] {
  const value = blockWindowKey.getState(state);
  return value?.range ? value.spans : [[0, state.doc.content.size]];
}

/** The position spans of `range` and `pins` in `doc`. */
function spansOf(doc: PMNode, range: BlockRange, pins: readonly number[]): PosSpan[] {
  const span = (from: number, to: number): PosSpan => {
    const start = topBlockPos(doc, from);
    const last = to - 1;
    return [start, topBlockPos(doc, last) + topBlock(doc, last).nodeSize];
  };
  return [
    ...pins.filter((pin) => pin < range.from).map((pin) => span(pin, pin + 1)),
    span(range.from, range.to),
    ...pins.filter((pin) => pin >= range.to).map((pin) => span(pin, pin + 1)),
  ];
}

/**
 * Names the displayed blocks by their indices ("" when the document is shown whole): it changes
 * when the window moves or blocks are added or removed before its end, not when a shown block grows.
 */
export function shownBlocksKey(state: EditorState): string {
  const value = blockWindowKey.getState(state);
  return value?.range ? `${value.range.from}:${value.range.to}:${value.pins.join(',')}` : '';
}

/** True when both lists hold the same spans. */
export function sameSpans(a: readonly PosSpan[], b: readonly PosSpan[]): boolean {
  return a.length === b.length && a.every((span, i) => span[0] === b[i]![0] && span[1] === b[i]![1]);
}

const shownSubsets = new WeakMap<DecorationSet, { doc: PMNode; spans: readonly PosSpan[]; shown: DecorationSet }>();

/**
 * The part of a document-wide decoration set that falls in the displayed blocks. The editor looks
 * up the decorations of every node it renders on every update, and that look-up walks the set's
 * decorated nodes, so a set spread over a long document costs per key in proportion to the
 * document; the hidden blocks are boxes that draw no decoration anyway. The subset is kept while
 * the set, the document and the window stay the same.
 */
export function shownDecorations(state: EditorState, set: DecorationSet | undefined): DecorationSet | undefined {
  if (!set || set === DecorationSet.empty || !blockWindowKey.getState(state)?.range) return set;
  const spans = shownSpans(state);
  const cached = shownSubsets.get(set);
  if (cached && cached.doc === state.doc && sameSpans(cached.spans, spans)) return cached.shown;
  const found = spans.flatMap(([from, to]) => set.find(from, to));
  const shown = found.length ? DecorationSet.create(state.doc, found) : DecorationSet.empty;
  shownSubsets.set(set, { doc: state.doc, spans, shown });
  return shown;
}

/** A transaction that shows the blocks around flat block `index` (null on an editor shown whole, or when they are shown). */
export function showBlocksAround(state: EditorState, index: number): Transaction | null {
  const value = blockWindowKey.getState(state);
  if (!value?.range) return null;
  const range = value.range;
  if (index >= range.from + 2 && index < range.to - 2) return null;
  return state.tr.setMeta(blockWindowKey, { around: index }).setMeta('addToHistory', false);
}

type BlockChange = { first: number; last: number } | null;

/** The top-level blocks a transaction replaced, as flat indices into the new document, or null. */
function changedBlocks(tr: Transaction): BlockChange {
  if (!tr.docChanged) return null;
  let low = Infinity;
  let high = -Infinity;
  tr.mapping.maps.forEach((map, i) => {
    const rest = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      low = Math.min(low, rest.map(newStart, -1));
      high = Math.max(high, rest.map(newEnd, 1));
    });
  });
  if (low === Infinity) return null;
  return { first: topBlockAt(tr.doc, low), last: topBlockAt(tr.doc, high) };
}

/** The old range carried over a change of blocks `first`..`last` (new indices) that added `delta` blocks. */
export function mapRange(range: BlockRange, change: { first: number; last: number }, delta: number): BlockRange {
  const oldLast = change.last - delta;
  const from = range.from <= change.first ? range.from : range.from > oldLast ? range.from + delta : change.first;
  const to = range.to <= change.first ? range.to : range.to > oldLast + 1 ? range.to + delta : change.last + 1;
  return { from, to: Math.max(to, from + 1) };
}

/** The blocks from `before` pixels above the top of block `index` to `after` pixels below it, by their heights. */
export function blocksAround(doc: PMNode, heights: BlockHeights, index: number, before: number, after: number): BlockRange {
  const count = topBlockCount(doc);
  const at = Math.max(0, Math.min(index, count - 1));
  let from = at;
  for (let room = before; from > 0 && room > 0; ) room -= heights.height(topBlock(doc, --from));
  let to = at;
  for (let room = after; to < count && room > 0; ) room -= heights.height(topBlock(doc, to++));
  return { from, to: Math.max(to, from + 1) };
}

function clampRange(range: BlockRange, count: number): BlockRange {
  const from = Math.max(0, Math.min(range.from, count - 1));
  return { from, to: Math.max(from + 1, Math.min(range.to, count)) };
}

function selectionPins(state: EditorState, range: BlockRange): number[] {
  const pins: number[] = [];
  for (const pos of [state.selection.anchor, state.selection.head]) {
    const index = topBlockAt(state.doc, pos);
    if ((index < range.from || index >= range.to) && !pins.includes(index)) pins.push(index);
  }
  return pins.sort((a, b) => a - b);
}

function samePins(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

/** The spec of the decorations that mark shown nodes: one object, so that those of one state equal those of the next. */
const SHOWN_SPEC = { windowShown: true };

/**
 * Decorations without attributes on the shown sections and the shown blocks. The editor matches a
 * node to an existing view by structural equality and decorations, not by object, so without them
 * a hidden block could take over the drawn view of an equal block that is shown (and a shown one
 * the empty box of an equal hidden one); and a node whose hidden state changes gets different
 * decorations, so the editor asks its view again. Only the few shown nodes carry one: the editor
 * looks up the decorations of each node it renders among those of its parent.
 */
function shownDecorationSet(doc: PMNode, range: BlockRange, pins: readonly number[]): DecorationSet {
  const sections = sectionIndex(doc)!;
  const decorations: Decoration[] = [];
  for (const k of [...shownSections(sections, range, pins)].sort((a, b) => a - b)) {
    decorations.push(Decoration.node(sections.viewStart[k]!, sections.viewStart[k + 1]!, {}, SHOWN_SPEC));
  }
  const mark = (node: PMNode, pos: number) => decorations.push(Decoration.node(pos, pos + node.nodeSize, {}, SHOWN_SPEC));
  forEachTopBlock(doc, range.from, range.to, mark);
  for (const pin of pins) forEachTopBlock(doc, pin, pin + 1, mark);
  return DecorationSet.create(doc, decorations);
}

type WindowMeta = BlockRange | { around: number };

function nextRange(tr: Transaction, value: WindowState, context: BlockWindow, doc: PMNode, change: BlockChange): BlockRange {
  const meta = tr.getMeta(blockWindowKey) as WindowMeta | undefined;
  const margin = context.viewport * MARGIN_SCREENS;
  const around = (index: number) => blocksAround(doc, context.heights, index, margin, context.viewport + margin);
  if (meta && 'around' in meta) return around(meta.around);
  if (meta) return meta;
  // A window that starts (a document that just became long) starts where the caret is.
  let range = value.range ?? around(topBlockAt(doc, tr.selection.head));
  if (value.range && change) range = mapRange(range, change, topBlockCount(doc) - topBlockCount(tr.before));
  // A selection moved out of view and asked to be scrolled to: the window goes with it, so the
  // editor scrolls to where the block really sits.
  if (tr.scrolledIntoView) {
    const head = topBlockAt(doc, tr.selection.head);
    if (head < range.from || head >= range.to) return around(head);
  }
  return range;
}

/** The heights of the hidden blocks above and below the range (pinned blocks are drawn, so they do not count). */
function paddings(doc: PMNode, heights: BlockHeights, range: BlockRange, pins: readonly number[]): { before: number; after: number } {
  let before = heights.blockTop(doc, range.from);
  let after = heights.blockTop(doc, topBlockCount(doc)) - heights.blockTop(doc, range.to);
  for (const pin of pins) {
    if (pin < range.from) before -= heights.height(topBlock(doc, pin));
    else after -= heights.height(topBlock(doc, pin));
  }
  return { before: Math.max(0, before), after: Math.max(0, after) };
}

function applyWindow(tr: Transaction, value: WindowState, context: BlockWindow, state: EditorState): WindowState {
  const doc = state.doc;
  if (!isSectioned(doc)) {
    if (!value.range) return value.decorations === DecorationSet.empty ? value : UNWINDOWED;
    // The sections are gone, and with them every view of a block: the blocks are drawn afresh.
    context.hide(doc, null, []);
    return UNWINDOWED;
  }
  if (!tr.docChanged && !tr.selectionSet && !tr.getMeta(blockWindowKey) && value.range) return value;
  const change = changedBlocks(tr);
  const range = clampRange(nextRange(tr, value, context, doc, change), topBlockCount(doc));
  const pins = selectionPins(state, range);
  const sameRange = value.range !== null && range.from === value.range.from && range.to === value.range.to;
  if (sameRange && samePins(pins, value.pins) && !tr.docChanged) return value;
  context.hide(doc, range, pins);
  const { before, after } = paddings(doc, context.heights, range, pins);
  return { range, pins, before, after, decorations: shownDecorationSet(doc, range, pins), spans: spansOf(doc, range, pins) };
}

/** The nearest ancestor that scrolls. */
export function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  for (let el = element.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return el;
  }
  return null;
}

/** Position before top-level block `index` (flat). */
export function blockStart(doc: PMNode, index: number): number {
  return topBlockPos(doc, index);
}

/** Decoration and cursor elements that sit among the blocks without being blocks. */
const NOT_A_BLOCK = ['ProseMirror-widget', 'ProseMirror-gapcursor'];

/** The children of `parent` that stand for nodes, in order. */
function nodeElements(parent: Element, count: number): ArrayLike<Element> {
  const children = parent.children;
  if (children.length === count) return children;
  return Array.from(children).filter((el) => !NOT_A_BLOCK.some((name) => el.classList.contains(name)));
}

/** The last of `elements` whose top edge is at or above `y` (client coordinates), or 0. */
function lastAtOrAbove(elements: ArrayLike<Element>, y: number, from = 0, to = elements.length): number {
  let low = from;
  let high = to - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (elements[mid]!.getBoundingClientRect().top <= y) low = mid;
    else high = mid - 1;
  }
  return Math.max(from, low);
}

/**
 * The top-level block (flat index) at client offset `y` of the view: found among the displayed
 * blocks (the whole document when it is shown whole), the first or last of them beyond their ends.
 */
export function blockAtY(view: EditorView, y: number): number {
  const doc = view.state.doc;
  const range = shownBlocks(view.state);
  if (!range) return lastAtOrAbove(nodeElements(view.dom, doc.childCount), y);
  let low = range.from;
  let high = range.to - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    const element = blockElement(view, mid);
    if (element && element.getBoundingClientRect().top <= y) low = mid;
    else high = mid - 1;
  }
  return low;
}

/** The element of flat block `index`, or null when its section is one box (or it has none). */
export function blockElement(view: EditorView, index: number): HTMLElement | null {
  const doc = view.state.doc;
  if (index < 0 || index >= topBlockCount(doc)) return null;
  const sections = sectionIndex(doc);
  if (sections) {
    const k = sections.sectionOfBlock(index);
    const sectionDom = view.nodeDOM(sections.viewStart[k]!);
    if (!(sectionDom instanceof HTMLElement) || sectionDom.classList.contains(HIDDEN_SECTION_CLASS)) return null;
    const element = nodeElements(sectionDom, doc.child(k).childCount)[index - sections.firstBlock[k]!];
    return element instanceof HTMLElement ? element : null;
  }
  const dom = view.nodeDOM(topBlockPos(doc, index));
  return dom instanceof HTMLElement ? dom : null;
}

/** Moves the window with the viewport and measures shown blocks for the boxes. */
class WindowView {
  private scroller: HTMLElement | null = null;
  private frame = 0;
  private measureTimer: ReturnType<typeof setTimeout> | null = null;
  private metrics = '';
  private readonly onScroll = () => this.schedule();

  constructor(
    private readonly view: EditorView,
    private readonly context: BlockWindow,
  ) {
    window.addEventListener('resize', this.onScroll);
    this.update();
  }

  update(_view?: EditorView, previous?: EditorState): void {
    const value = blockWindowKey.getState(this.view.state);
    if (!value?.range) return;
    if (!this.scroller) {
      this.scroller = scrollingAncestor(this.view.dom);
      this.scroller?.addEventListener('scroll', this.onScroll, { passive: true });
      this.schedule();
    }
    // Typing among the shown blocks leaves the window where it is; scrolling is seen by its listener.
    const before = previous && blockWindowKey.getState(previous);
    if (!before?.range || before.range.from !== value.range.from || before.range.to !== value.range.to || !samePins(before.pins, value.pins)) {
      this.schedule();
    }
    if (this.measureTimer) clearTimeout(this.measureTimer);
    this.measureTimer = setTimeout(() => {
      this.measureTimer = null;
      this.measure();
    }, MEASURE_DELAY_MS);
  }

  destroy(): void {
    window.removeEventListener('resize', this.onScroll);
    this.scroller?.removeEventListener('scroll', this.onScroll);
    if (this.frame) cancelAnimationFrame(this.frame);
    if (this.measureTimer) clearTimeout(this.measureTimer);
  }

  private schedule(): void {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.follow();
    });
  }

  /** The viewport in the editor's own coordinates, or null while the pane is not displayed. */
  private viewport(): { top: number; bottom: number } | null {
    const scroller = this.scroller;
    if (!scroller || scroller.clientHeight === 0) return null;
    this.context.viewport = scroller.clientHeight;
    const top = scroller.getBoundingClientRect().top - this.view.dom.getBoundingClientRect().top;
    return { top, bottom: top + scroller.clientHeight };
  }

  /**
   * Records the slot height of every shown block whose next block is shown too: its top to the
   * next block's top. A placeholder has no box, so a block beside one is not measured.
   */
  private measure(): void {
    const value = blockWindowKey.getState(this.view.state);
    if (!value?.range || !this.viewport()) return;
    // Measurements taken at another width or text size no longer hold.
    const metrics = `${this.view.dom.clientWidth} ${getComputedStyle(this.view.dom).fontSize}`;
    if (metrics !== this.metrics) this.context.heights.forgetMeasured();
    this.metrics = metrics;
    const { from, to } = value.range;
    const doc = this.view.state.doc;
    const sections = sectionIndex(doc);
    let previous: { node: PMNode; top: number; index: number } | null = null;
    forEachTopBlock(doc, from, to, (node, _pos, index) => {
      const dom = blockElement(this.view, index);
      if (!dom || dom.classList.contains(HIDDEN_CLASS)) {
        previous = null;
        return;
      }
      const top = dom.offsetTop;
      if (previous) {
        const section = sections ? doc.child(sections.sectionOfBlock(previous.index)) : undefined;
        this.context.heights.remember(previous.node, top - previous.top, section);
      }
      previous = { node, top, index };
    });
  }

  /** Moves the window when the viewport came near one of its edges. */
  private follow(): void {
    const value = blockWindowKey.getState(this.view.state);
    const viewport = this.viewport();
    if (!value?.range || !viewport) return;
    const { range } = value;
    const doc = this.view.state.doc;
    const count = topBlockCount(doc);
    const first = blockElement(this.view, range.from);
    const last = blockElement(this.view, range.to - 1);
    if (!first || !last) return;
    const editorTop = this.view.dom.getBoundingClientRect().top;
    const slack = this.context.viewport * SLACK_SCREENS;
    const coversTop = range.from === 0 || first.getBoundingClientRect().top - editorTop <= viewport.top - slack;
    const coversBottom = range.to === count || last.getBoundingClientRect().bottom - editorTop >= viewport.bottom + slack;
    if (coversTop && coversBottom) return;
    this.measure();
    // Flow offsets start at the first block's top: the editor's own padding above the hidden blocks.
    const padding = parseFloat(getComputedStyle(this.view.dom).paddingTop) - value.before;
    const margin = this.context.viewport * MARGIN_SCREENS;
    const { heights } = this.context;
    const next = clampRange({ from: heights.indexAt(doc, viewport.top - padding - margin), to: heights.indexAt(doc, viewport.bottom - padding + margin) + 1 }, count);
    if (next.from === range.from && next.to === range.to) return;
    this.view.dispatch(this.view.state.tr.setMeta(blockWindowKey, next).setMeta('addToHistory', false));
  }
}

/** Caret to the start or end of the document: the browser's own moves stop at the last shown block. */
function caretToEdge(end: boolean, extend: boolean): Command {
  return (state, dispatch) => {
    if (!blockWindowKey.getState(state)?.range) return false;
    const edge = end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc);
    const selection = extend ? TextSelection.between(state.selection.$anchor, edge.$head) : edge;
    dispatch?.(state.tr.setSelection(selection).scrollIntoView());
    return true;
  };
}

const isMac = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);

/** Key bindings that stand in for the browser's document-wide caret moves while windowed. */
export function blockWindowKeys(): Record<string, Command> {
  const keys: Record<string, Command> = {
    'Mod-Home': caretToEdge(false, false),
    'Mod-End': caretToEdge(true, false),
    'Shift-Mod-Home': caretToEdge(false, true),
    'Shift-Mod-End': caretToEdge(true, true),
  };
  if (isMac) {
    keys['Mod-ArrowUp'] = keys['Mod-Home']!;
    keys['Mod-ArrowDown'] = keys['Mod-End']!;
    keys['Shift-Mod-ArrowUp'] = keys['Shift-Mod-Home']!;
    keys['Shift-Mod-ArrowDown'] = keys['Shift-Mod-End']!;
  }
  return keys;
}

export function blockWindowPlugin(context: BlockWindow = new BlockWindow()): Plugin<WindowState> {
  return new Plugin<WindowState>({
    key: blockWindowKey,
    state: {
      init: (_config, state) => applyWindow(state.tr, UNWINDOWED, context, state),
      apply: (tr, value, _old, state) => applyWindow(tr, value, context, state),
    },
    view: (view) => new WindowView(view, context),
    props: {
      decorations: (state) => blockWindowKey.getState(state)?.decorations,
      attributes: (state): Record<string, string> => {
        const value = blockWindowKey.getState(state);
        if (!value?.range) return {};
        return {
          class: WINDOWED_CLASS,
          style: `padding-top: calc(var(--md-padding-top) + ${value.before.toFixed(1)}px); padding-bottom: calc(var(--md-padding-bottom) + ${value.after.toFixed(1)}px)`,
        };
      },
    },
  });
}

/** The node types that can stand at the top level, and so be hidden. */
const BLOCK_TYPES = Object.values(markdownSchema.nodes)
  .filter((type) => (type.spec.group ?? '').split(' ').includes('block'))
  .map((type) => type.name);

/** An undisplayed stand-in for a hidden node; it keeps nothing of the node but its place. */
function placeholderView(className: string): NodeView {
  const dom = document.createElement('div');
  dom.className = className;
  return { dom, ignoreMutation: () => true };
}

/** The view of a section: its blocks inside an invisible element, or one placeholder when it is hidden. */
function sectionView(blockWindow: BlockWindow): NodeViewConstructor {
  return (node) => {
    if (blockWindow.isHidden(node)) {
      const placeholder = placeholderView(`${SECTION_CLASS} ${HIDDEN_SECTION_CLASS}`);
      placeholder.update = (next) => next === node && blockWindow.isHidden(next);
      return placeholder;
    }
    const dom = document.createElement('div');
    dom.className = SECTION_CLASS;
    return { dom, contentDOM: dom, update: (next) => next.type === node.type && !blockWindow.isHidden(next) };
  };
}

/**
 * Wraps the node views of the block types so that hidden top-level blocks get a placeholder, and a block
 * that is shown or hidden again gets a new view when the editor asks; adds the section view.
 */
export function windowedNodeViews(views: Record<string, NodeViewConstructor>, blockWindow: BlockWindow): Record<string, NodeViewConstructor> {
  const wrapped: Record<string, NodeViewConstructor> = { ...views, section: sectionView(blockWindow) };
  for (const name of BLOCK_TYPES) {
    const make = views[name];
    if (!make) continue;
    wrapped[name] = (node, view, getPos, decorations, inner) => {
      if (blockWindow.isHidden(node)) {
        const placeholder = placeholderView(HIDDEN_CLASS);
        placeholder.update = (next) => next === node && blockWindow.isHidden(next);
        return placeholder;
      }
      const shown = make(node, view, getPos, decorations, inner);
      const update = shown.update?.bind(shown);
      shown.update = (next, outer, innerDeco) => !blockWindow.isHidden(next) && (update ? update(next, outer, innerDeco) : next.sameMarkup(node));
      return shown;
    };
  }
  return wrapped;
}

/** Where flat block `index` sits in `scroller`'s content: measured when shown, from the heights otherwise. */
export function blockBox(view: EditorView, heights: BlockHeights, index: number, scroller: HTMLElement): { top: number; height: number } | null {
  const doc = view.state.doc;
  if (index < 0 || index >= topBlockCount(doc)) return null;
  const origin = scroller.getBoundingClientRect().top - scroller.scrollTop;
  const boxOf = (i: number) => {
    const element = blockElement(view, i);
    if (!element) return null;
    const rect = element.getBoundingClientRect();
    return { top: rect.top - origin, height: rect.height };
  };
  const range = shownBlocks(view.state);
  if (!range || (index >= range.from && index < range.to)) return boxOf(index);
  // A hidden block: counted from the nearest edge of the shown range.
  const edge = index < range.from ? range.from : range.to - 1;
  const anchor = boxOf(edge);
  if (!anchor) return null;
  return { top: anchor.top + heights.blockTop(doc, index) - heights.blockTop(doc, edge), height: heights.height(topBlock(doc, index)) };
}
