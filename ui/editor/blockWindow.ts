/**
 * The windowed rich view of a long document. Only the blocks around the viewport and those
 * holding the selection are rendered; every other top-level block is an empty, undisplayed
 * placeholder, and the editor's padding stands in for its height. The browser then styles, lays
 * out and hit-tests a few screens of blocks per frame, and the caret's offset that it reports to
 * input methods after every key counts a few screens of text instead of the whole document.
 * A placeholder holds no content of its own: when the editor reads the DOM back over it, it
 * takes the block's content from the document. Anything that prints or exports must therefore
 * render from the document, never from this view's DOM.
 *
 * The window is plugin state (shown blocks `from`..`to`, the pinned blocks, paddings); the plugin
 * view moves it as the pane scrolls and measures shown blocks so that the paddings match what they
 * will replace. Which view a block gets is decided when the view is made; when a block is shown or
 * hidden, a decoration on it for that one state makes the editor ask its view again. The window
 * keeps no decorations otherwise: the editor looks decorations up for every top-level block on
 * every update.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, Selection, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from 'prosemirror-view';

import { markdownSchema } from '../markdown/index';
import { BlockHeights } from './blockHeights';

/** Documents with fewer top-level blocks are shown whole. */
export const WINDOW_MIN_BLOCKS = 400;
/** A windowed document is shown whole again only below this, so that typing near the limit does not flip it. */
export const UNWINDOW_BELOW_BLOCKS = 360;
export const WINDOWED_CLASS = 'is-windowed';
export const HIDDEN_CLASS = 'md-hidden-block';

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
  /** Null when the document is short enough to be shown whole. */
  range: BlockRange | null;
  /** Blocks outside the range kept shown because the selection ends in them. */
  pins: readonly number[];
  /** Pixels of hidden blocks above and below the range. */
  before: number;
  after: number;
  /** Attribute-less decorations on the blocks shown or hidden by this state's change. */
  decorations: DecorationSet;
  /** Position spans of the shown range and the pins, in document order (empty when shown whole). */
  spans: readonly PosSpan[];
}

/**
 * One editor's window: block heights, the last viewport seen and the top-level blocks that are
 * hidden now. Shared by the plugin, its view, the node views and the editor's geometry queries.
 */
export class BlockWindow {
  readonly heights = new BlockHeights();
  viewport = FALLBACK_VIEWPORT;
  /** Node objects of the top-level blocks now hidden; set before the view draws a new state. */
  private hidden = new WeakSet<PMNode>();

  isHidden(node: PMNode): boolean {
    return this.hidden.has(node);
  }

  /** Records which top-level blocks of `doc` are hidden for `range` and `pins`; returns the previous test. */
  hide(doc: PMNode, range: BlockRange | null, pins: readonly number[]): (node: PMNode) => boolean {
    const previous = this.hidden;
    const hidden = new WeakSet<PMNode>();
    if (range) {
      for (let i = 0; i < doc.childCount; i++) {
        if (i === range.from) i = range.to;
        if (i < doc.childCount) hidden.add(doc.child(i));
      }
      // Should one node object stand at several places, it is a placeholder nowhere: a shown
      // block must never lose its content.
      for (let i = range.from; i < range.to; i++) hidden.delete(doc.child(i));
      for (const pin of pins) hidden.delete(doc.child(pin));
    }
    this.hidden = hidden;
    return (node) => previous.has(node);
  }
}

const UNWINDOWED: WindowState = { range: null, pins: [], before: 0, after: 0, decorations: DecorationSet.empty, spans: [] };

export const blockWindowKey = new PluginKey<WindowState>('blockWindow');

/** The shown range, or null when the whole document is shown. */
export function shownBlocks(state: EditorState): BlockRange | null {
  return blockWindowKey.getState(state)?.range ?? null;
}

/** True when block `index` is displayed. */
export function isBlockShown(state: EditorState, index: number): boolean {
  const value = blockWindowKey.getState(state);
  if (!value?.range) return true;
  return (index >= value.range.from && index < value.range.to) || value.pins.includes(index);
}

/** A stretch of document positions: `from` before its first block, `to` after its last. */
export type PosSpan = readonly [from: number, to: number];

/**
 * The position spans of the displayed blocks, in document order: the shown range and the blocks
 * pinned by the selection, or the whole document when it is shown whole.
 */
export function shownSpans(state: EditorState): readonly PosSpan[] {
  const value = blockWindowKey.getState(state);
  return value?.range ? value.spans : [[0, state.doc.content.size]];
}

/** The position spans of `range` and `pins` in `doc` (a walk over the blocks before them). */
function spansOf(doc: PMNode, range: BlockRange, pins: readonly number[]): PosSpan[] {
  const last = Math.min(doc.childCount, Math.max(range.to, ...pins.map((pin) => pin + 1)));
  const starts = new Array<number>(last + 1);
  let pos = 0;
  for (let i = 0; i <= last; i++) {
    starts[i] = pos;
    if (i < doc.childCount) pos += doc.child(i).nodeSize;
  }
  const span = (from: number, to: number): PosSpan => [starts[from]!, starts[Math.min(to, last)]!];
  return [...pins.filter((pin) => pin < range.from).map((pin) => span(pin, pin + 1)), span(range.from, range.to), ...pins.filter((pin) => pin >= range.to).map((pin) => span(pin, pin + 1))];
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
 * up every top-level block's decorations on every update, and that look-up walks the set's
 * decorated blocks, so a set spread over a long document costs per key in proportion to the
 * document; the hidden blocks are placeholders that draw no decoration anyway. The subset is kept
 * while the set, the document and the window stay the same.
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

/** A transaction that shows the blocks around `index` (no-op on an editor shown whole). */
export function showBlocksAround(state: EditorState, index: number): Transaction | null {
  const value = blockWindowKey.getState(state);
  if (!value?.range) return null;
  const range = value.range;
  if (index >= range.from + 2 && index < range.to - 2) return null;
  return state.tr.setMeta(blockWindowKey, { around: index }).setMeta('addToHistory', false);
}

/** The top-level blocks a transaction replaced, as indices into the new document, or null. */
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
  const doc = tr.doc;
  const at = (pos: number) => Math.min(doc.childCount - 1, doc.resolve(Math.max(0, Math.min(pos, doc.content.size))).index(0));
  return { first: at(low), last: at(high) };
}

/** The old range carried over a change of blocks `first`..`last` (new indices) that added `delta` blocks. */
export function mapRange(range: BlockRange, change: { first: number; last: number }, delta: number): BlockRange {
  const oldLast = change.last - delta;
  const from = range.from <= change.first ? range.from : range.from > oldLast ? range.from + delta : change.first;
  const to = range.to <= change.first ? range.to : range.to > oldLast + 1 ? range.to + delta : change.last + 1;
  return { from, to: Math.max(to, from + 1) };
}

/** Blocks from `margin` pixels above flow offset `top` to `margin` below `bottom`. */
function rangeAround(doc: PMNode, heights: BlockHeights, top: number, bottom: number, margin: number): BlockRange {
  const from = heights.indexAt(doc, top - margin);
  const to = heights.indexAt(doc, bottom + margin) + 1;
  return { from, to: Math.max(to, from + 1) };
}

function clampRange(range: BlockRange, count: number): BlockRange {
  const from = Math.max(0, Math.min(range.from, count - 1));
  return { from, to: Math.max(from + 1, Math.min(range.to, count)) };
}

function selectionPins(selection: Selection, range: BlockRange): number[] {
  const pins: number[] = [];
  for (const $pos of [selection.$anchor, selection.$head]) {
    const index = Math.min($pos.index(0), $pos.doc.childCount - 1);
    if ((index < range.from || index >= range.to) && !pins.includes(index)) pins.push(index);
  }
  return pins.sort((a, b) => a - b);
}

function samePins(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

/**
 * Tells decorations of one state from those of the next. The editor reuses a block's view
 * without asking it when the block's decorations equal those it was drawn with, so a block hidden
 * by one change and shown by the next must not get an equal decoration twice.
 */
let pokeSerial = 0;

/**
 * Decorations without attributes on the candidate blocks whose hidden state changed. A block that
 * `isNew` (a node object the transaction made) needs none: the editor makes a view for it anyway.
 */
function pokeChanged(
  doc: PMNode,
  candidates: Iterable<number>,
  wasHidden: (node: PMNode) => boolean,
  blockWindow: BlockWindow,
  isNew: (node: PMNode) => boolean = () => false,
): DecorationSet {
  const indices = [...new Set(candidates)].filter((i) => i >= 0 && i < doc.childCount).sort((a, b) => a - b);
  const decorations: Decoration[] = [];
  const spec = { windowPoke: ++pokeSerial };
  let pos = 0;
  let next = 0;
  for (let i = 0; i < doc.childCount && next < indices.length; i++) {
    const child = doc.child(i);
    if (i === indices[next]) {
      if (wasHidden(child) !== blockWindow.isHidden(child) && !isNew(child)) decorations.push(Decoration.node(pos, pos + child.nodeSize, {}, spec));
      next++;
    }
    pos += child.nodeSize;
  }
  return decorations.length ? DecorationSet.create(doc, decorations) : DecorationSet.empty;
}

/** Past this many changed blocks, the blocks the change made are told apart (a replace-all across the document). */
const WIDE_CHANGE_BLOCKS = 64;

/** A test for node objects the transaction made, for wide changes; otherwise none is told apart. */
function newBlocksOf(tr: Transaction, change: BlockChange): ((node: PMNode) => boolean) | undefined {
  if (!change || change.last - change.first < WIDE_CHANGE_BLOCKS) return undefined;
  const before = new Set<PMNode>();
  tr.before.forEach((node) => before.add(node));
  return (node) => !before.has(node);
}

function* indicesOf(range: BlockRange | null, pins: readonly number[]): Generator<number> {
  if (range) for (let i = range.from; i < range.to; i++) yield i;
  yield* pins;
}

function paddings(doc: PMNode, heights: BlockHeights, range: BlockRange, pins: readonly number[]): { before: number; after: number } {
  const offsets = heights.offsets(doc);
  let before = offsets[range.from]!;
  let after = offsets[doc.childCount]! - offsets[range.to]!;
  for (const pin of pins) {
    if (pin < range.from) before -= heights.height(doc.child(pin));
    else after -= heights.height(doc.child(pin));
  }
  return { before: Math.max(0, before), after: Math.max(0, after) };
}

type WindowMeta = BlockRange | { around: number };

type BlockChange = { first: number; last: number } | null;

function nextRange(tr: Transaction, value: WindowState, context: BlockWindow, doc: PMNode, change: BlockChange): BlockRange {
  const meta = tr.getMeta(blockWindowKey) as WindowMeta | undefined;
  const offsets = () => context.heights.offsets(doc);
  const around = (index: number) => {
    const top = offsets()[index]!;
    return rangeAround(doc, context.heights, top, top + context.viewport, context.viewport * MARGIN_SCREENS);
  };
  if (meta && 'around' in meta) return around(meta.around);
  if (meta) return meta;
  let range = value.range ?? rangeAround(doc, context.heights, 0, context.viewport, context.viewport * MARGIN_SCREENS);
  if (value.range && change) range = mapRange(range, change, doc.childCount - tr.before.childCount);
  // A selection moved out of view and asked to be scrolled to: the window goes with it, so the
  // editor scrolls to where the block really sits.
  if (tr.scrolledIntoView) {
    const head = Math.min(tr.selection.$head.index(0), doc.childCount - 1);
    if (head < range.from || head >= range.to) return around(head);
  }
  return range;
}

function applyWindow(tr: Transaction, value: WindowState, context: BlockWindow, state: EditorState): WindowState {
  const doc = state.doc;
  if (doc.childCount < (value.range ? UNWINDOW_BELOW_BLOCKS : WINDOW_MIN_BLOCKS)) {
    if (!value.range) return value.decorations === DecorationSet.empty ? value : UNWINDOWED;
    const wasHidden = context.hide(doc, null, []);
    const every = { from: 0, to: doc.childCount };
    return { ...UNWINDOWED, decorations: pokeChanged(doc, indicesOf(every, []), wasHidden, context) };
  }
  if (!tr.docChanged && !tr.selectionSet && !tr.getMeta(blockWindowKey) && value.range) return value;
  const change = changedBlocks(tr);
  const range = clampRange(nextRange(tr, value, context, doc, change), doc.childCount);
  const pins = selectionPins(state.selection, range);
  const sameRange = value.range !== null && range.from === value.range.from && range.to === value.range.to;
  if (sameRange && samePins(pins, value.pins) && !tr.docChanged) return value;
  // Paddings only change with the hidden blocks: an edit among the shown blocks keeps them.
  const hiddenUntouched =
    value.range !== null && samePins(pins, value.pins) && range.from === value.range.from && (!change || change.first >= range.from) &&
    range.to - value.range.to === doc.childCount - tr.before.childCount && (!change || change.last < range.to);
  // The edit stayed inside shown blocks, so their spans only stretch with it.
  if (hiddenUntouched) {
    const spans = value.spans.map(([from, to]): PosSpan => [tr.mapping.map(from, -1), tr.mapping.map(to, 1)]);
    return { ...value, range, decorations: DecorationSet.empty, spans };
  }
  const { before, after } = paddings(doc, context.heights, range, pins);
  const wasHidden = context.hide(doc, range, pins);
  // The blocks that may have changed state: the new shown ones and the old ones where they are now.
  const delta = doc.childCount - tr.before.childCount;
  const carried = (span: BlockRange) => (change ? mapRange(span, change, delta) : span);
  const oldShown = value.range ? indicesOf(carried(value.range), value.pins.map((pin) => carried({ from: pin, to: pin + 1 }).from)) : [];
  const decorations = pokeChanged(doc, [...indicesOf(range, pins), ...oldShown], wasHidden, context, newBlocksOf(tr, change));
  return { range, pins, before, after, decorations, spans: spansOf(doc, range, pins) };
}

/** The nearest ancestor that scrolls. */
export function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  for (let el = element.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return el;
  }
  return null;
}

/** Position before top-level block `index`. */
export function blockStart(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index && i < doc.childCount; i++) pos += doc.child(i).nodeSize;
  return pos;
}

/** Moves the window with the viewport and measures shown blocks for the paddings. */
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

  /** The blocks of `range` that are displayed (not placeholders), in order. */
  private shownElements(range: BlockRange): { index: number; node: PMNode; dom: HTMLElement }[] {
    const doc = this.view.state.doc;
    const shown: { index: number; node: PMNode; dom: HTMLElement }[] = [];
    let pos = blockStart(doc, range.from);
    for (let i = range.from; i < range.to && i < doc.childCount; i++) {
      const node = doc.child(i);
      const dom = this.view.nodeDOM(pos);
      if (dom instanceof HTMLElement && !dom.classList.contains(HIDDEN_CLASS)) shown.push({ index: i, node, dom });
      pos += node.nodeSize;
    }
    return shown;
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
    const shown = this.shownElements(value.range);
    for (let i = 0; i + 1 < shown.length; i++) {
      const block = shown[i]!;
      const next = shown[i + 1]!;
      if (next.index !== block.index + 1) continue;
      this.context.heights.remember(block.node, next.dom.offsetTop - block.dom.offsetTop);
    }
  }

  /** Moves the window when the viewport came near one of its edges. */
  private follow(): void {
    const value = blockWindowKey.getState(this.view.state);
    const viewport = this.viewport();
    if (!value?.range || !viewport) return;
    const { range } = value;
    const doc = this.view.state.doc;
    const first = this.view.nodeDOM(blockStart(doc, range.from));
    const last = this.view.nodeDOM(blockStart(doc, range.to - 1));
    if (!(first instanceof HTMLElement) || !(last instanceof HTMLElement)) return;
    const slack = this.context.viewport * SLACK_SCREENS;
    const coversTop = range.from === 0 || first.offsetTop <= viewport.top - slack;
    const coversBottom = range.to === doc.childCount || last.offsetTop + last.offsetHeight >= viewport.bottom + slack;
    if (coversTop && coversBottom) return;
    this.measure();
    // Flow offsets start at the first block's top: the editor's own padding above the hidden blocks.
    const padding = parseFloat(getComputedStyle(this.view.dom).paddingTop) - value.before;
    const next = clampRange(
      rangeAround(doc, this.context.heights, viewport.top - padding, viewport.bottom - padding, this.context.viewport * MARGIN_SCREENS),
      doc.childCount,
    );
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

/** An undisplayed stand-in for a hidden block; it keeps nothing of the block but its place. */
function placeholderView(): NodeView {
  const dom = document.createElement('div');
  dom.className = HIDDEN_CLASS;
  return { dom, ignoreMutation: () => true };
}

/**
 * Wraps the node views of the block types so that hidden top-level blocks get a placeholder, and
 * a block that is shown or hidden again gets a new view when the editor asks.
 */
export function windowedNodeViews(views: Record<string, NodeViewConstructor>, blockWindow: BlockWindow): Record<string, NodeViewConstructor> {
  const wrapped = { ...views };
  for (const name of BLOCK_TYPES) {
    const make = views[name];
    if (!make) continue;
    wrapped[name] = (node, view, getPos, decorations, inner) => {
      if (blockWindow.isHidden(node)) {
        const placeholder = placeholderView();
        placeholder.update = (next) => next.type === node.type && blockWindow.isHidden(next);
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

/** Where block `index` sits in `scroller`'s content: measured when shown, from the heights otherwise. */
export function blockBox(view: EditorView, heights: BlockHeights, index: number, scroller: HTMLElement): { top: number; height: number } | null {
  const state = view.state;
  const doc = state.doc;
  if (index < 0 || index >= doc.childCount) return null;
  const boxOf = (i: number) => {
    const dom = view.nodeDOM(blockStart(doc, i));
    if (!(dom instanceof HTMLElement)) return null;
    const rect = dom.getBoundingClientRect();
    return { top: rect.top - scroller.getBoundingClientRect().top + scroller.scrollTop, height: rect.height };
  };
  const range = shownBlocks(state);
  if (!range || (index >= range.from && index < range.to)) return boxOf(index);
  // A hidden block: counted from the nearest edge of the shown range.
  const offsets = heights.offsets(doc);
  const edge = index < range.from ? range.from : range.to - 1;
  const anchor = boxOf(edge);
  if (!anchor) return null;
  return { top: anchor.top + offsets[index]! - offsets[edge]!, height: heights.height(doc.child(index)) };
}
