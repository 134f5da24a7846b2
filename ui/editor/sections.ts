/**
 * Sections: how the rich editor groups the top-level blocks of a long document. The editor's own
 * state holds `doc(section(block…)…)`, so that the view, its updates and the browser's selection
 * code deal with a few hundred children at each level instead of every block of the document;
 * a section is invisible (no margin, no border, nothing in the saved text). The document the rest
 * of the system sees (the engine, the serialiser, the line map, the shell and every position it
 * exchanges with the source editor) is the flat one, `doc(block…)`: this module is the one
 * boundary between the two, for documents, positions and block indices.
 *
 * A short document stays flat in the editor too; every helper here takes either form. Editor code
 * that means "top-level block" goes through `topBlockAt`, `topBlockPos`, `topBlock` and
 * `topBlockCount`, never through the document's own children.
 *
 * The sections are kept balanced and out of the way by `sectionPlugin`: a section that grew past
 * twice its size is split and one that shrank is joined to a neighbour; and the blocks around
 * each end of the selection always share a section with their neighbours, so that every command
 * that joins, lifts or wraps the blocks at the caret finds them in one parent, as in a flat
 * document. These are structure-only steps (a section's closing and opening tokens removed or
 * inserted), so positions inside blocks map through them exactly and the undo history is kept.
 */

import { Fragment, Slice, type Node as PMNode, type NodeType } from 'prosemirror-model';
import { EditorState, Plugin, PluginKey, TextSelection, type Command, type Transaction } from 'prosemirror-state';
import { ReplaceAroundStep, ReplaceStep, StepMap, Transform, type Step } from 'prosemirror-transform';

import { markdownSchema } from '../markdown/index';

/** Documents with at least this many top-level blocks are grouped into sections. */
export const SECTION_MIN_BLOCKS = 400;
/** A sectioned document goes flat again only below this, so that edits near the limit do not flip it. */
export const UNSECTION_BELOW_BLOCKS = 360;
/** Blocks kept between either end of the selection and its section's edge. */
export const SELECTION_MARGIN = 2;
/** The selection's ends are brought into one section when they lie at most this many sections apart. */
const JOIN_SPAN = 2;

const sectionType = (): NodeType => markdownSchema.nodes.section!;

/** True for a section node (the invisible group of blocks of a long document). */
export function isSection(node: PMNode): boolean {
  return node.type === sectionType();
}

/** True when `doc`'s children are sections. */
export function isSectioned(doc: PMNode): boolean {
  return doc.firstChild?.type === sectionType();
}

/** The depth of top-level blocks in `doc` (as in `$pos.node(depth)`): 1 in a flat document, 2 in a sectioned one. */
export function topDepth(doc: PMNode): number {
  return isSectioned(doc) ? 2 : 1;
}

/**
 * The section size for a document of `blocks` top-level blocks: about the square root of the
 * count (so both levels stay short), a power of two between 64 and 512.
 */
export function sectionSizeFor(blocks: number): number {
  const root = Math.sqrt(Math.max(1, blocks));
  let size = 64;
  while (size < 512 && size * 1.5 < root) size *= 2;
  return size;
}

/**
 * Where a sectioned document's blocks are: per section, the flat index of its first block and the
 * view position before it; both with one more entry for the document's end. Built once per
 * document object.
 */
export class SectionIndex {
  /** firstBlock[k]: flat index of section k's first block; firstBlock[count] is the block count. */
  readonly firstBlock: Int32Array;
  /** viewStart[k]: view position before section k; viewStart[count] is the content size. */
  readonly viewStart: Int32Array;

  constructor(readonly doc: PMNode) {
    const count = doc.childCount;
    this.firstBlock = new Int32Array(count + 1);
    this.viewStart = new Int32Array(count + 1);
    let blocks = 0;
    let pos = 0;
    for (let k = 0; k < count; k++) {
      const section = doc.child(k);
      this.firstBlock[k] = blocks;
      this.viewStart[k] = pos;
      blocks += section.childCount;
      pos += section.nodeSize;
    }
    this.firstBlock[count] = blocks;
    this.viewStart[count] = pos;
  }

  get count(): number {
    return this.doc.childCount;
  }

  get blocks(): number {
    return this.firstBlock[this.count]!;
  }

  /** The section holding flat block `index` (clamped). */
  sectionOfBlock(index: number): number {
    return upperBound(this.firstBlock, this.count, index) - 1;
  }

  /** Flat position before section k: its view position less two tokens per section before it. */
  flatStart(k: number): number {
    return this.viewStart[k]! - 2 * k;
  }

  /** The last section whose flat start is at most `pos`. */
  sectionAtFlat(pos: number): number {
    let low = 0;
    let high = this.count - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.flatStart(mid) <= pos) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  /** The last section whose view start is at most `pos`. */
  sectionAtView(pos: number): number {
    return Math.max(0, Math.min(this.count - 1, upperBound(this.viewStart, this.count, pos) - 1));
  }
}

/** The first k in 0..count whose value exceeds `value` (values ascending). */
function upperBound(values: Int32Array, count: number, value: number): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (values[mid]! <= value) low = mid + 1;
    else high = mid;
  }
  return low;
}

const indexes = new WeakMap<PMNode, SectionIndex>();

/** The section index of a sectioned document, or null for a flat one. */
export function sectionIndex(doc: PMNode): SectionIndex | null {
  if (!isSectioned(doc)) return null;
  let index = indexes.get(doc);
  if (!index) {
    index = new SectionIndex(doc);
    indexes.set(doc, index);
  }
  return index;
}

/** Offsets of a section's children from its content start; offsets[childCount] is its content size. */
const childOffsets = new WeakMap<PMNode, Int32Array>();

function offsetsOf(section: PMNode): Int32Array {
  let offsets = childOffsets.get(section);
  if (!offsets) {
    offsets = new Int32Array(section.childCount + 1);
    let pos = 0;
    for (let i = 0; i < section.childCount; i++) {
      offsets[i] = pos;
      pos += section.child(i).nodeSize;
    }
    offsets[section.childCount] = pos;
    childOffsets.set(section, offsets);
  }
  return offsets;
}

// ---------------------------------------------------------------------------------------------
// Top-level blocks of either form

/** The number of top-level blocks (flat count). */
export function topBlockCount(doc: PMNode): number {
  return sectionIndex(doc)?.blocks ?? doc.childCount;
}

/** Flat block `index` of a document of either form. */
export function topBlock(doc: PMNode, index: number): PMNode {
  const sections = sectionIndex(doc);
  if (!sections) return doc.child(index);
  const k = sections.sectionOfBlock(index);
  return doc.child(k).child(index - sections.firstBlock[k]!);
}

/** The editor position before flat block `index` (the content end for an index past the last). */
export function topBlockPos(doc: PMNode, index: number): number {
  const sections = sectionIndex(doc);
  if (!sections) {
    let pos = 0;
    for (let i = 0; i < index && i < doc.childCount; i++) pos += doc.child(i).nodeSize;
    return pos;
  }
  if (index >= sections.blocks) return doc.content.size;
  const k = sections.sectionOfBlock(Math.max(0, index));
  return sections.viewStart[k]! + 1 + offsetsOf(doc.child(k))[Math.max(0, index) - sections.firstBlock[k]!]!;
}

/**
 * The flat index of the top-level block at editor position `pos`: the block holding it, or the
 * block after it when it lies between blocks (the last block at the end).
 */
export function topBlockAt(doc: PMNode, pos: number): number {
  const clamped = Math.max(0, Math.min(pos, doc.content.size));
  const $pos = doc.resolve(clamped);
  const sections = sectionIndex(doc);
  const count = topBlockCount(doc);
  if (!sections) return Math.min($pos.index(0), count - 1);
  const k = Math.min($pos.index(0), sections.count - 1);
  const inSection = $pos.depth >= 1 ? $pos.index(1) : clamped >= sections.viewStart[k + 1]! ? doc.child(k).childCount : 0;
  return Math.min(sections.firstBlock[k]! + inSection, count - 1);
}

/** Calls `visit` for the top-level blocks `from` to `to` (flat indices, `to` excluded) with their editor positions. */
export function forEachTopBlock(doc: PMNode, from: number, to: number, visit: (node: PMNode, pos: number, index: number) => void): void {
  const count = topBlockCount(doc);
  const end = Math.min(to, count);
  if (from >= end) return;
  const sections = sectionIndex(doc);
  if (!sections) {
    let pos = topBlockPos(doc, from);
    for (let i = from; i < end; i++) {
      const node = doc.child(i);
      visit(node, pos, i);
      pos += node.nodeSize;
    }
    return;
  }
  let k = sections.sectionOfBlock(from);
  let i = from;
  while (i < end && k < sections.count) {
    const section = doc.child(k);
    const first = sections.firstBlock[k]!;
    const offsets = offsetsOf(section);
    const base = sections.viewStart[k]! + 1;
    for (let j = i - first; j < section.childCount && i < end; j++, i++) visit(section.child(j), base + offsets[j]!, i);
    k++;
  }
}

// ---------------------------------------------------------------------------------------------
// Positions

/** The flat document position of editor position `pos`. */
export function toFlatPos(doc: PMNode, pos: number): number {
  const sections = sectionIndex(doc);
  if (!sections) return pos;
  const clamped = Math.max(0, Math.min(pos, doc.content.size));
  const k = sections.sectionAtView(clamped);
  if (clamped <= sections.viewStart[k]! + 1) return sections.flatStart(k);
  if (clamped >= sections.viewStart[k + 1]! - 1) return sections.flatStart(k + 1);
  return clamped - 2 * k - 1;
}

/**
 * The editor position of flat position `pos`. A position between two blocks of different sections
 * goes inside the section after it (`bias` 1, before the next block) or before the closing of the
 * one before it (`bias` -1, after the previous block).
 */
export function toViewPos(doc: PMNode, pos: number, bias: 1 | -1 = 1): number {
  const sections = sectionIndex(doc);
  if (!sections) return pos;
  const flatSize = doc.content.size - 2 * sections.count;
  const clamped = Math.max(0, Math.min(pos, flatSize));
  let k = sections.sectionAtFlat(clamped);
  // A boundary position: the start of section k is also the end of section k - 1.
  if (bias < 0 && k > 0 && clamped === sections.flatStart(k)) k--;
  if (k >= sections.count) k = sections.count - 1;
  return clamped + 2 * k + 1;
}

// ---------------------------------------------------------------------------------------------
// Documents

/** `flat` as the editor holds it: its blocks in sections of `size` when it is long, else itself. */
export function toViewDocument(flat: PMNode, size = sectionSizeFor(flat.childCount)): PMNode {
  if (isSectioned(flat) || flat.childCount < SECTION_MIN_BLOCKS) return flat;
  const sections: PMNode[] = [];
  const blocks = flat.content.content;
  for (let i = 0; i < blocks.length; i += size) sections.push(sectionType().create(null, Fragment.fromArray(blocks.slice(i, i + size))));
  return flat.type.create(flat.attrs, sections);
}

/**
 * The flat documents of one editor's states. The flat form of each new state is built from the
 * last one: the blocks of unchanged sections are copied as they are (the same node objects), so
 * the cost is a copy of the block list, not a walk over the document.
 */
export class FlatDocuments {
  private last: { view: PMNode; flat: PMNode } | null = null;
  private readonly cache = new WeakMap<PMNode, PMNode>();

  /** The flat document of editor document `view`. */
  flat(view: PMNode): PMNode {
    if (!isSectioned(view)) return view;
    const cached = this.cache.get(view);
    if (cached) return cached;
    const flat = this.last && isSectioned(this.last.view) ? spliceFlat(this.last.view, this.last.flat, view) : flatten(view);
    this.cache.set(view, flat);
    this.last = { view, flat };
    return flat;
  }
}

/**
 * A fragment of `blocks` whose size is known: the constructor that takes it is internal to the
 * model library, but summing the sizes of a long document's blocks for every change would walk
 * them all.
 */
const KnownSizeFragment = Fragment as unknown as new (content: readonly PMNode[], size: number) => Fragment;

function fragmentOf(blocks: readonly PMNode[], size: number): Fragment {
  return new KnownSizeFragment(blocks, size);
}

function flatten(view: PMNode): PMNode {
  const blocks: PMNode[] = [];
  let size = 0;
  view.forEach((section) => {
    section.forEach((block) => blocks.push(block));
    size += section.content.size;
  });
  return view.type.create(view.attrs, fragmentOf(blocks, size));
}

/** The flat form of `next`, from `prev` and its flat form: only the changed sections' blocks are gathered. */
function spliceFlat(prev: PMNode, prevFlat: PMNode, next: PMNode): PMNode {
  let head = 0;
  const limit = Math.min(prev.childCount, next.childCount);
  while (head < limit && prev.child(head) === next.child(head)) head++;
  let tail = 0;
  while (tail < limit - head && prev.child(prev.childCount - 1 - tail) === next.child(next.childCount - 1 - tail)) tail++;
  const before = sectionIndex(prev)!;
  const from = before.firstBlock[head]!;
  const to = before.firstBlock[prev.childCount - tail]!;
  let removed = 0;
  for (let k = head; k < prev.childCount - tail; k++) removed += prev.child(k).content.size;
  const middle: PMNode[] = [];
  let added = 0;
  for (let k = head; k < next.childCount - tail; k++) {
    const section = next.child(k);
    section.forEach((block) => middle.push(block));
    added += section.content.size;
  }
  const old = prevFlat.content.content;
  const blocks = old.slice(0, from).concat(middle, old.slice(to));
  return next.type.create(next.attrs, fragmentOf(blocks, prevFlat.content.size - removed + added));
}

// ---------------------------------------------------------------------------------------------
// Slices

/** A slice without sections: sections at its top are replaced by their blocks. */
export function unwrapSections(slice: Slice): Slice {
  const content = slice.content;
  if (content.childCount === 0 || content.firstChild!.type !== sectionType()) return slice;
  const blocks: PMNode[] = [];
  content.forEach((node) => {
    if (node.type === sectionType()) node.forEach((block) => blocks.push(block));
    else blocks.push(node);
  });
  return new Slice(Fragment.fromArray(blocks), Math.max(0, slice.openStart - 1), Math.max(0, slice.openEnd - 1));
}

// ---------------------------------------------------------------------------------------------
// Keeping the sections in shape

export const sectionKey = new PluginKey('sections');

/** A step that splits section `k` of `doc` before its child `at` (structure only). */
function splitStep(doc: PMNode, sections: SectionIndex, k: number, at: number): ReplaceStep {
  return splitAt(sections.viewStart[k]! + 1 + offsetsOf(doc.child(k))[at]!);
}

/** A step that splits the section around position `pos` (between two of its blocks) there. */
function splitAt(pos: number): ReplaceStep {
  // Closing the section and opening the next: two empty sections, open on their inner sides.
  return new ReplaceStep(pos, pos, new Slice(Fragment.from([sectionType().create(), sectionType().create()]), 1, 1), true);
}

/** A step that joins sections k and k + 1 (structure only). */
function joinStep(sections: SectionIndex, k: number): ReplaceStep {
  const pos = sections.viewStart[k + 1]!;
  return new ReplaceStep(pos - 1, pos + 1, Slice.empty, true);
}

/**
 * Steps that group the blocks of a flat document into sections of `size` (structure only): all of
 * them into one section, which is then split from its end backwards (so that each split's position
 * holds when it is applied). The document's content rule never sees blocks beside sections.
 */
function sectionSteps(doc: PMNode, size: number): Step[] {
  const end = doc.content.size;
  const steps: Step[] = [new ReplaceAroundStep(0, end, 0, end, new Slice(Fragment.from(sectionType().create()), 0, 0), 1, true)];
  const starts: number[] = [];
  let pos = 1;
  for (let i = 0; i < doc.childCount; i++) {
    if (i > 0 && i % size === 0) starts.push(pos);
    pos += doc.child(i).nodeSize;
  }
  for (let i = starts.length - 1; i >= 0; i--) steps.push(splitAt(starts[i]!));
  return steps;
}

/** Steps that dissolve every section of `doc` (structure only): all joined from the end backwards, then the one left unwrapped. */
function flattenSteps(doc: PMNode): Step[] {
  const sections = sectionIndex(doc)!;
  const steps: Step[] = [];
  for (let k = sections.count - 2; k >= 0; k--) steps.push(joinStep(sections, k));
  const end = doc.content.size - 2 * (sections.count - 1);
  steps.push(new ReplaceAroundStep(0, end, 1, end - 1, Slice.empty, 0, true));
  return steps;
}

/** Where the selection's ends are: flat indices, lower first. */
interface Ends {
  first: number;
  last: number;
}

/**
 * The structure steps that bring `doc` into shape, one fix at a time, or an empty list when it is:
 * sectioned or flat by its length; the selection's ends (flat block indices) inside their sections,
 * or in one section when they are a few apart; no section too large or too small.
 */
function nextFix(doc: PMNode, ends: Ends, size: number): Step[] {
  const sections = sectionIndex(doc);
  const blocks = topBlockCount(doc);
  if (!sections) return blocks >= SECTION_MIN_BLOCKS ? sectionSteps(doc, size) : [];
  if (blocks < UNSECTION_BELOW_BLOCKS) return flattenSteps(doc);
  const k1 = sections.sectionOfBlock(ends.first);
  const k2 = sections.sectionOfBlock(ends.last);
  if (k1 < k2 && k2 - k1 <= JOIN_SPAN) return [joinStep(sections, k1)];
  for (const [index, k] of [[ends.first, k1], [ends.last, k2]] as const) {
    const offset = index - sections.firstBlock[k]!;
    if (offset < SELECTION_MARGIN && k > 0) return moveBoundary(doc, sections, k - 1, index, size);
    if (doc.child(k).childCount - offset <= SELECTION_MARGIN && k < sections.count - 1) return moveBoundary(doc, sections, k, index, size);
  }
  for (let k = 0; k < sections.count; k++) {
    const length = doc.child(k).childCount;
    if (length > 2 * size) {
      const points = splitPoints(sections, k, length, ends, size);
      // From the last point back, so that each split's position holds when it is applied.
      if (points.length > 0) return points.reverse().map((at) => splitStep(doc, sections, k, at));
    } else if (length < size / 4 && sections.count > 1) {
      const left = k + 1 < sections.count ? k : k - 1;
      if (doc.child(left).childCount + doc.child(left + 1).childCount <= 2 * size && !(k1 < k2 && k1 <= left && k2 > left)) {
        return [joinStep(sections, left)];
      }
    }
  }
  return [];
}

/**
 * Where to split section k (child indices, ascending) so that no part holds a selection end near
 * its edge and no end is cut from the other: the middle of a section under four sizes long, every
 * `size` blocks of a longer one (as one that a command over a wide selection joined).
 */
function splitPoints(sections: SectionIndex, k: number, length: number, ends: Ends, size: number): number[] {
  const start = sections.firstBlock[k]!;
  const inside = [ends.first, ends.last].map((i) => i - start).filter((i) => i >= 0 && i < length);
  const clear = (at: number) =>
    at > SELECTION_MARGIN &&
    length - at > SELECTION_MARGIN &&
    (inside.every((i) => i < at - SELECTION_MARGIN) || inside.every((i) => i >= at + SELECTION_MARGIN));
  if (length >= 4 * size) {
    const points: number[] = [];
    for (let at = size; at <= length - size; at += size) if (clear(at)) points.push(at);
    if (points.length > 0) return points;
  }
  const middle = length >> 1;
  for (let d = 0; d < middle; d++) {
    if (clear(middle - d)) return [middle - d];
    if (clear(middle + d)) return [middle + d];
  }
  return [];
}

/**
 * Moves the boundary after section k away from flat block `index` (a selection end beside it):
 * the two sections are joined and split again half a section away from the block.
 */
function moveBoundary(doc: PMNode, sections: SectionIndex, k: number, index: number, size: number): Step[] {
  const join = joinStep(sections, k);
  const joined = join.apply(doc).doc!;
  const at = index - sections.firstBlock[k]!;
  const half = Math.max(SELECTION_MARGIN + 1, size >> 1);
  const target = at - half > SELECTION_MARGIN ? at - half : at + half;
  const length = joined.child(k).childCount;
  if (target <= SELECTION_MARGIN || length - target <= SELECTION_MARGIN) return [join];
  return [join, splitStep(joined, sectionIndex(joined)!, k, target)];
}

/** The structure steps that bring a state's document into shape after a change; empty when it is. */
export function sectionFixes(doc: PMNode, anchor: number, head: number, size: number): Step[] {
  const transform = new Transform(doc);
  let a = anchor;
  let h = head;
  // A handful of fixes at most (each selection end may need its boundary moved, then a size fix).
  for (let round = 0; round < 8; round++) {
    const current = transform.doc;
    const first = topBlockAt(current, Math.min(a, h));
    const last = topBlockAt(current, Math.max(a, h));
    const steps = nextFix(current, { first, last }, size);
    if (steps.length === 0) break;
    for (const step of steps) {
      transform.step(step);
      a = step.getMap().map(a);
      h = step.getMap().map(h);
    }
  }
  return transform.steps;
}

/**
 * `command` with the selection's blocks in one parent: when the selection's ends lie in different
 * sections, those sections and the ones between are joined first, in the same transaction (and
 * the same undo step), so that a command that wraps, lifts or joins the selected blocks finds
 * them side by side as in a flat document. The sections are split again after it.
 */
export function inOneSection(command: Command): Command {
  return (state, dispatch, view) => {
    const sections = sectionIndex(state.doc);
    const { from, to, $from, $to } = state.selection;
    const first = sections?.sectionAtView(from) ?? 0;
    const last = sections?.sectionAtView(to) ?? 0;
    // A selection of everything ends outside the sections, where a flat one ends beside the blocks.
    const outside = $from.depth === 0 || $to.depth === 0;
    if (!sections || (first === last && !outside)) return command(state, dispatch, view);
    const join = state.tr;
    for (let k = last - 1; k >= first; k--) join.step(joinStep(sections, k));
    if (outside) join.setSelection(TextSelection.between(join.doc.resolve(join.mapping.map(from) + ($from.depth === 0 ? 1 : 0)), join.doc.resolve(join.mapping.map(to) - ($to.depth === 0 ? 1 : 0))));
    // A bare state: the command reads only the document and the selection, and the plugins'
    // states of the whole joined document are not worth building.
    const joined = EditorState.create({ doc: join.doc, selection: join.selection, storedMarks: state.storedMarks });
    if (!dispatch) return command(joined, undefined, view);
    let inner: Transaction | null = null;
    const applied = command(joined, (tr) => (inner = tr), view);
    const done = inner as Transaction | null;
    if (!applied || !done) return applied;
    const tr = state.tr;
    for (const step of [...join.steps, ...done.steps]) tr.step(step);
    if (done.selectionSet) tr.setSelection(done.selection.map(tr.doc, StepMap.empty));
    if (done.storedMarksSet) tr.setStoredMarks(done.storedMarks);
    if (done.scrolledIntoView) tr.scrollIntoView();
    dispatch(tr);
    return true;
  };
}

/**
 * The plugin that keeps sections in shape after every change of the document or the selection,
 * and keeps them out of copied and pasted content.
 */
export function sectionPlugin(): Plugin {
  let size = 0;
  return new Plugin({
    key: sectionKey,
    appendTransaction(transactions, _old, state) {
      if (!transactions.some((tr) => tr.docChanged || tr.selectionSet)) return null;
      // Settled once the document is long: a short one (the first blocks of a long one, shown
      // while the rest is parsed) must not fix the size its whole document is grouped by.
      const blocks = topBlockCount(state.doc);
      if (!size && blocks >= SECTION_MIN_BLOCKS) size = sectionSizeFor(blocks);
      const steps = sectionFixes(state.doc, state.selection.anchor, state.selection.head, size || sectionSizeFor(blocks));
      if (steps.length === 0) return null;
      const tr = state.tr;
      for (const step of steps) tr.step(step);
      return tr.setMeta('addToHistory', false).setMeta(sectionKey, true);
    },
    props: {
      transformCopied: (slice) => unwrapSections(slice),
      transformPasted: (slice) => unwrapSections(slice),
    },
  });
}
