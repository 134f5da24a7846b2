import { EditorState, TextSelection } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { describe, expect, test } from 'vitest';

import { markdownSchema } from '../markdown/index';
import { BlockHeights } from './blockHeights';
import { BlockWindow, blocksAround, blockWindowKey, blockWindowPlugin, isBlockShown, mapRange, shownBlocks, shownDecorations, shownSpans } from './blockWindow';
import { SECTION_MIN_BLOCKS, UNSECTION_BELOW_BLOCKS, isSectioned, sectionIndex, sectionPlugin, toViewDocument, topBlock, topBlockCount, topBlockPos } from './sections';

const { doc, paragraph } = markdownSchema.nodes;

function paragraphs(count: number) {
  return doc!.create(null, Array.from({ length: count }, (_, i) => paragraph!.create(null, markdownSchema.text(`Block ${i}`))));
}

function stateWith(count: number, window = new BlockWindow()) {
  return { state: EditorState.create({ doc: toViewDocument(paragraphs(count)), plugins: [sectionPlugin(), blockWindowPlugin(window)] }), window };
}

/** A position inside flat block `index`. */
function inside(state: EditorState, index: number): number {
  return topBlockPos(state.doc, index) + 2;
}

describe('mapRange carries the shown range over a change of blocks', () => {
  test.each([
    ['a change before the range shifts it', { first: 2, last: 3 }, 1, { from: 11, to: 21 }],
    ['a change after the range leaves it', { first: 30, last: 30 }, 5, { from: 10, to: 20 }],
    ['a change inside grows its end', { first: 12, last: 14 }, 2, { from: 10, to: 22 }],
    ['a change across its start takes the changed blocks in', { first: 8, last: 12 }, 0, { from: 8, to: 20 }],
    ['a change across its end takes the changed blocks in', { first: 18, last: 25 }, 3, { from: 10, to: 26 }],
    ['blocks removed inside shrink it', { first: 15, last: 14 }, -3, { from: 10, to: 17 }],
  ])('%s', (_name, change, delta, expected) => {
    expect(mapRange({ from: 10, to: 20 }, change, delta)).toEqual(expected);
  });
});

describe('BlockHeights', () => {
  test('a section is as tall as its blocks; a measurement changes its total', () => {
    const heights = new BlockHeights();
    const d = toViewDocument(paragraphs(SECTION_MIN_BLOCKS), 64);
    const section = d.child(1);
    const guess = heights.height(section.child(0));
    expect(heights.sectionHeight(section)).toBeCloseTo(guess * section.childCount);
    heights.remember(section.child(3), guess + 100);
    expect(heights.sectionHeight(section)).toBeCloseTo(guess * section.childCount + 100);
    // Measured with its section named: only that total is summed again, and the tops follow.
    const below = 2 * 64 + 1;
    expect(heights.blockTop(d, below)).toBeCloseTo(below * guess + 100);
    heights.remember(section.child(4), guess + 30, section);
    expect(heights.sectionHeight(section)).toBeCloseTo(guess * section.childCount + 130);
    expect(heights.blockTop(d, below)).toBeCloseTo(below * guess + 130);
  });

  test('blockTop adds the heights before a block across sections; indexAt finds the block at an offset', () => {
    const heights = new BlockHeights();
    const d = toViewDocument(paragraphs(1000));
    const one = heights.height(topBlock(d, 0));
    heights.remember(topBlock(d, 700), one + 50);
    expect(heights.blockTop(d, 500)).toBeCloseTo(500 * one);
    expect(heights.blockTop(d, 701)).toBeCloseTo(701 * one + 50);
    expect(heights.blockTop(d, 1000)).toBeCloseTo(1000 * one + 50);
    expect(heights.indexAt(d, 500 * one + 1)).toBe(500);
    expect(heights.indexAt(d, 700 * one + one + 49)).toBe(700);
    expect(heights.indexAt(d, 700 * one + one + 51)).toBe(701);
    expect(heights.indexAt(d, -5)).toBe(0);
    expect(heights.indexAt(d, 1e9)).toBe(999);
  });

  test('blocksAround covers the pixels asked for on each side of a block', () => {
    const heights = new BlockHeights();
    const d = toViewDocument(paragraphs(1000));
    const one = heights.height(topBlock(d, 0));
    expect(blocksAround(d, heights, 500, 10 * one, 5 * one)).toEqual({ from: 490, to: 505 });
    expect(blocksAround(d, heights, 2, 10 * one, 5 * one)).toEqual({ from: 0, to: 7 });
    expect(blocksAround(d, heights, 998, 1, 5 * one)).toEqual({ from: 997, to: 1000 });
  });

  test('a longer paragraph is estimated taller, a code block by its lines', () => {
    const heights = new BlockHeights();
    const short = paragraph!.create(null, markdownSchema.text('x'));
    const long = paragraph!.create(null, markdownSchema.text('x'.repeat(1000)));
    const code = (lines: number) => markdownSchema.nodes.codeBlock!.create(null, markdownSchema.text(Array(lines).fill('a').join('\n')));
    expect(heights.height(long)).toBeGreaterThan(heights.height(short));
    expect(heights.height(code(20))).toBeGreaterThan(heights.height(code(2)));
  });
});

describe('the window plugin', () => {
  test('a short document is flat and shown whole', () => {
    const { state } = stateWith(SECTION_MIN_BLOCKS - 1);
    expect(isSectioned(state.doc)).toBe(false);
    expect(shownBlocks(state)).toBeNull();
    expect(isBlockShown(state, SECTION_MIN_BLOCKS - 2)).toBe(true);
  });

  test('a long document gets sections and a window as it grows, and loses them only well below the limit', () => {
    const { state } = stateWith(SECTION_MIN_BLOCKS - 1);
    const grown = state.apply(state.tr.insert(state.doc.content.size, paragraphs(2).content));
    expect(isSectioned(grown.doc)).toBe(true);
    expect(shownBlocks(grown)).not.toBeNull();
    const cut = (s: EditorState, keep: number) => s.apply(s.tr.delete(topBlockPos(s.doc, keep), topBlockPos(s.doc, topBlockCount(s.doc) - 1)));
    expect(shownBlocks(cut(grown, SECTION_MIN_BLOCKS - 10))).not.toBeNull();
    const short = cut(grown, UNSECTION_BELOW_BLOCKS - 2);
    expect(isSectioned(short.doc)).toBe(false);
    expect(shownBlocks(short)).toBeNull();
  });

  test('a long one starts with its first blocks shown; other sections and the rest of the first are boxes', () => {
    const { state, window } = stateWith(2000);
    const range = shownBlocks(state)!;
    expect(range.from).toBe(0);
    expect(range.to).toBeGreaterThan(5);
    expect(range.to).toBeLessThan(100);
    const sections = sectionIndex(state.doc)!;
    expect(window.isHidden(state.doc.child(0))).toBe(false);
    expect(window.isHidden(state.doc.child(sections.count - 1))).toBe(true);
    expect(window.isHidden(topBlock(state.doc, range.to))).toBe(true);
    expect(window.isHidden(topBlock(state.doc, 0))).toBe(false);
  });

  test('a selection far away is kept shown; scrolled to, the window moves there', () => {
    const { state, window } = stateWith(2000);
    const far = state.apply(state.tr.setSelection(TextSelection.create(state.doc, inside(state, 1500))));
    expect(isBlockShown(far, 1500)).toBe(true);
    expect(window.isHidden(topBlock(far.doc, 1500))).toBe(false);
    expect(window.isHidden(far.doc.child(sectionIndex(far.doc)!.sectionOfBlock(1500)))).toBe(false);
    expect(shownBlocks(far)!.from).toBe(0);
    const scrolled = state.apply(state.tr.setSelection(TextSelection.create(state.doc, inside(state, 1500))).scrollIntoView());
    const range = shownBlocks(scrolled)!;
    expect(range.from).toBeLessThanOrEqual(1500);
    expect(range.to).toBeGreaterThan(1500);
    expect(blockWindowKey.getState(scrolled)!.pins).toEqual([]);
  });

  test('a paste that makes the document long shows where the caret lands', () => {
    const { state } = stateWith(10);
    const tr = state.tr.insert(state.doc.content.size, paragraphs(2000).content);
    tr.setSelection(TextSelection.atEnd(tr.doc)).scrollIntoView();
    const pasted = state.apply(tr);
    const range = shownBlocks(pasted)!;
    expect(range.to).toBe(topBlockCount(pasted.doc));
    expect(range.from).toBeGreaterThan(1000);
  });

  test('the paddings stand for the hidden blocks: typing in a shown block keeps them, an edit far away changes them', () => {
    const { state } = stateWith(2000);
    const before = blockWindowKey.getState(state)!;
    expect(before.before).toBe(0);
    expect(before.after).toBeGreaterThan(1000);
    const typed = state.apply(state.tr.insertText('abc', inside(state, 2)));
    expect(blockWindowKey.getState(typed)).toMatchObject({ before: before.before, after: before.after, range: before.range });
    const far = typed.apply(typed.tr.delete(topBlockPos(typed.doc, 1800), topBlockPos(typed.doc, 1810)));
    const value = blockWindowKey.getState(far)!;
    expect(value.range).toEqual(before.range);
    expect(value.after).toBeLessThan(before.after);
  });

  test('new blocks before the window shift it; typing inside keeps it', () => {
    const { state } = stateWith(2000);
    const moved = state.apply(state.tr.setMeta(blockWindowKey, { from: 1000, to: 1040 }));
    const typed = moved.apply(moved.tr.insertText('abc', inside(moved, 1010)));
    expect(shownBlocks(typed)).toEqual({ from: 1000, to: 1040 });
    const added = typed.apply(typed.tr.insert(topBlockPos(typed.doc, 10), paragraphs(3).content));
    expect(shownBlocks(added)).toEqual({ from: 1003, to: 1043 });
  });
});

describe('shownDecorations', () => {
  const everyBlock = (state: EditorState) =>
    DecorationSet.create(state.doc, Array.from({ length: topBlockCount(state.doc) }, (_, i) => Decoration.inline(inside(state, i), inside(state, i) + 1, { class: `b${i}` })));
  const classes = (set: DecorationSet | undefined) => (set?.find() ?? []).map((d) => (d as unknown as { type: { attrs: { class: string } } }).type.attrs.class);

  test('keeps only the decorations of displayed blocks (the shown range and the pinned selection), and keeps them while nothing moves', () => {
    const { state } = stateWith(1500);
    const far = state.apply(state.tr.setSelection(TextSelection.create(state.doc, inside(state, 1400))));
    const range = shownBlocks(far)!;
    const set = everyBlock(far);
    const shown = shownDecorations(far, set);
    const expected = [...Array.from({ length: range.to - range.from }, (_, i) => `b${range.from + i}`), 'b1400'];
    expect(classes(shown)).toEqual(expected);
    expect(shownDecorations(far, set)).toBe(shown);
  });

  test('the spans of the displayed blocks follow typing, new blocks and a far selection', () => {
    const fresh = (state: EditorState) => {
      const { range, pins } = blockWindowKey.getState(state)!;
      const start = (i: number) => topBlockPos(state.doc, i);
      const end = (i: number) => start(i) + topBlock(state.doc, i).nodeSize;
      return [...new Set([...pins, range!.from])].sort((a, b) => a - b).map((i) => (i === range!.from ? [start(i), end(range!.to - 1)] : [start(i), end(i)]));
    };
    let { state } = stateWith(1500);
    const steps = [
      (s: EditorState) => s.tr.insertText('typed', inside(s, 3)),
      (s: EditorState) => s.tr.insert(inside(s, 5) - 2, paragraph!.create(null, markdownSchema.text('new'))),
      (s: EditorState) => s.tr.setSelection(TextSelection.create(s.doc, inside(s, 1200))),
      (s: EditorState) => s.tr.insertText('far', inside(s, 1200)),
      (s: EditorState) => s.tr.delete(inside(s, 2) - 1, inside(s, 4) - 1),
    ];
    for (const step of steps) {
      state = state.apply(step(state));
      expect(shownSpans(state)).toEqual(fresh(state));
    }
  });

  test('a document shown whole keeps the whole set', () => {
    const { state } = stateWith(10);
    const set = everyBlock(state);
    expect(shownDecorations(state, set)).toBe(set);
  });
});
