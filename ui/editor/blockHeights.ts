/**
 * Heights of a document's top-level blocks for the windowed rich view: what a block measured
 * when it was last on screen, or a guess from its size when it never was. A height is the block's
 * slot, from its top to the next block's top, so the slots of a run of blocks add up to the room
 * they take. Heights are kept per node object: a block the user did not touch keeps its object,
 * and with it its measurement, across every edit; a section's total is kept per section object.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { sectionIndex, topBlock, topBlockCount } from './sections';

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
  /** Totals of sections, valid while `version` has not moved since they were summed. */
  private sums = new WeakMap<PMNode, { version: number; height: number }>();
  private version = 0;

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

  /** The slot heights of a section's blocks added up. */
  sectionHeight(section: PMNode): number {
    const known = this.sums.get(section);
    if (known && known.version === this.version) return known.height;
    let height = 0;
    section.forEach((block) => (height += this.height(block)));
    this.sums.set(section, { version: this.version, height });
    return height;
  }

  /**
   * Records a measured slot height; totals are summed again only when it really changed, and
   * then only the total of `section` (the section holding the node) when it is given: the next
   * change after a scroll would otherwise add up every block of a long document again.
   */
  remember(node: PMNode, height: number, section?: PMNode): void {
    if (!(height >= 0)) return;
    if (Math.abs(this.height(node) - height) < 0.5) {
      if (!this.measured.has(node)) this.measured.set(node, height);
      return;
    }
    this.measured.set(node, height);
    if (section) {
      this.sums.delete(section);
      this.tops = null;
    } else {
      this.version++;
    }
  }

  /** Drops every measurement (the text's width or size changed). */
  forgetMeasured(): void {
    this.measured = new WeakMap();
    this.version++;
  }

  private tops: { doc: PMNode; version: number; tops: Float64Array } | null = null;

  /** tops[k]: the top of section k from the first block's top; tops[count] is the total (a sectioned document). */
  private sectionTops(doc: PMNode): Float64Array {
    if (this.tops?.doc === doc && this.tops.version === this.version) return this.tops.tops;
    const tops = new Float64Array(doc.childCount + 1);
    let y = 0;
    for (let k = 0; k < doc.childCount; k++) {
      tops[k] = y;
      y += this.sectionHeight(doc.child(k));
    }
    tops[doc.childCount] = y;
    this.tops = { doc, version: this.version, tops };
    return tops;
  }

  /** The top of flat block `index` from the first block's top (`index` = block count: the total). */
  blockTop(doc: PMNode, index: number): number {
    const sections = sectionIndex(doc);
    if (!sections) {
      let y = 0;
      for (let i = 0; i < index && i < doc.childCount; i++) y += this.height(doc.child(i));
      return y;
    }
    if (index >= sections.blocks) return this.sectionTops(doc)[sections.count]!;
    const k = sections.sectionOfBlock(index);
    let y = this.sectionTops(doc)[k]!;
    const section = doc.child(k);
    for (let j = 0; j < index - sections.firstBlock[k]!; j++) y += this.height(section.child(j));
    return y;
  }

  /** The flat block whose slot holds offset `y` from the first block's top (clamped to the document). */
  indexAt(doc: PMNode, y: number): number {
    const count = topBlockCount(doc);
    if (count === 0) return 0;
    const sections = sectionIndex(doc);
    let index = 0;
    let top = 0;
    if (sections) {
      const tops = this.sectionTops(doc);
      let low = 0;
      let high = sections.count - 1;
      while (low < high) {
        const mid = (low + high + 1) >> 1;
        if (tops[mid]! <= y) low = mid;
        else high = mid - 1;
      }
      index = sections.firstBlock[low]!;
      top = tops[low]!;
    }
    while (index < count - 1) {
      const height = this.height(topBlock(doc, index));
      if (top + height > y) break;
      top += height;
      index++;
    }
    return index;
  }
}
