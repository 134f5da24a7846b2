/**
 * Heights of a document's top-level blocks for the windowed rich view: what a block measured
 * when it was last on screen, or a guess from its size when it never was. A height is the block's
 * slot, from its top to the next block's top, so the slots add up to positions in the flow.
 * Heights are kept per node object: a block the user did not touch keeps its object, and with it
 * its measurement, across every edit.
 */

import type { Node as PMNode } from 'prosemirror-model';

/** The editor's text metrics at the default font size (15 px, line height 1.75). */
const LINE = 26.25;
const GAP = 13.5;
const CHARS_PER_LINE = 90;
const CODE_LINE = 21;

function textLines(size: number): number {
  return Math.max(1, Math.ceil(size / CHARS_PER_LINE));
}

function countLines(text: string): number {
  let lines = 1;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) lines++;
  return lines;
}

/** A guess of a block's height in pixels, from its type and size alone (no layout). */
export function estimateBlockHeight(node: PMNode): number {
  const name = node.type.name;
  if (name === 'heading') {
    const level = Number(node.attrs.level) || 1;
    return level === 1 ? 92 : level === 2 ? 74 : 56;
  }
  if (name === 'codeBlock') return countLines(node.textContent) * CODE_LINE + 30 + GAP;
  if (node.isTextblock) return textLines(node.content.size) * LINE + GAP;
  if (node.isLeaf) {
    const value = node.attrs.value;
    return typeof value === 'string' ? countLines(value) * CODE_LINE + 30 + GAP : 2 * LINE + GAP;
  }
  let inner = 0;
  node.forEach((child) => (inner += child.isTextblock ? textLines(child.content.size) * LINE + 3 : estimateBlockHeight(child)));
  return inner + GAP;
}

export class BlockHeights {
  private measured = new WeakMap<PMNode, number>();
  private readonly estimated = new WeakMap<PMNode, number>();
  private offsetsFor: PMNode | null = null;
  private offsetsCache = new Float64Array(1);

  /** The slot height of `node`: measured when known, else estimated. */
  height(node: PMNode): number {
    const known = this.measured.get(node);
    if (known !== undefined) return known;
    let guess = this.estimated.get(node);
    if (guess === undefined) {
      guess = estimateBlockHeight(node);
      this.estimated.set(node, guess);
    }
    return guess;
  }

  /** Records a measured slot height; positions are recomputed only when it really changed. */
  remember(node: PMNode, height: number): void {
    if (!(height >= 0)) return;
    if (Math.abs(this.height(node) - height) < 0.5) {
      if (!this.measured.has(node)) this.measured.set(node, height);
      return;
    }
    this.measured.set(node, height);
    this.offsetsFor = null;
  }

  /** Drops every measurement (the text's width or size changed). */
  forgetMeasured(): void {
    this.measured = new WeakMap();
    this.offsetsFor = null;
  }

  /** offsets[i] is the top of block i from the first block's top; offsets[childCount] is the total. */
  offsets(doc: PMNode): Float64Array {
    if (this.offsetsFor === doc) return this.offsetsCache;
    const offsets = new Float64Array(doc.childCount + 1);
    let y = 0;
    for (let i = 0; i < doc.childCount; i++) {
      offsets[i] = y;
      y += this.height(doc.child(i));
    }
    offsets[doc.childCount] = y;
    this.offsetsFor = doc;
    this.offsetsCache = offsets;
    return offsets;
  }

  /** The block whose slot holds `y` (clamped to the document). */
  indexAt(doc: PMNode, y: number): number {
    const offsets = this.offsets(doc);
    const count = doc.childCount;
    if (count === 0) return 0;
    let low = 0;
    let high = count - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (offsets[mid]! <= y) low = mid;
      else high = mid - 1;
    }
    return low;
  }
}
