import { EditorState, TextSelection } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { describe, expect, test } from 'vitest';

import { markdownSchema } from '../markdown/index';
import { BlockHeights } from './blockHeights';
import { BlockWindow, UNWINDOW_BELOW_BLOCKS, WINDOW_MIN_BLOCKS, blockWindowKey, blockWindowPlugin, isBlockShown, mapRange, shownBlocks, shownDecorations, shownSpans } from './blockWindow';

const { doc, paragraph } = markdownSchema.nodes;

function paragraphs(count: number) {
  return doc!.create(null, Array.from({ length: count }, (_, i) => paragraph!.create(null, markdownSchema.text(`Block ${i}`))));
}

function stateWith(count: number, window = new BlockWindow()) {
  return { state: EditorState.create({ doc: paragraphs(count), plugins: [blockWindowPlugin(window)] }), window };
}

/** A position inside block `index`. */
function inside(state: EditorState, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += state.doc.child(i).nodeSize;
  return pos + 2;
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
  test('offsets add measured and estimated heights; indexAt finds the block at an offset', () => {
    const heights = new BlockHeights();
    const d = paragraphs(4);
    const guess = heights.height(d.child(0));
    heights.remember(d.child(1), 100);
    expect(Array.from(heights.offsets(d))).toEqual([0, guess, guess + 100, 2 * guess + 100, 3 * guess + 100]);
    expect(heights.indexAt(d, guess + 99)).toBe(1);
    expect(heights.indexAt(d, guess + 100)).toBe(2);
    expect(heights.indexAt(d, -5)).toBe(0);
    expect(heights.indexAt(d, 1e9)).toBe(3);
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
  test('a short document is shown whole', () => {
    const { state } = stateWith(WINDOW_MIN_BLOCKS - 1);
    expect(shownBlocks(state)).toBeNull();
    expect(isBlockShown(state, WINDOW_MIN_BLOCKS - 2)).toBe(true);
  });

  test('a windowed document stays windowed a little below the limit, so edits near it do not flip it', () => {
    const { state } = stateWith(WINDOW_MIN_BLOCKS);
    const cut = (s: EditorState, keep: number) => s.apply(s.tr.delete(inside(s, keep) - 2, s.doc.content.size));
    expect(shownBlocks(cut(state, WINDOW_MIN_BLOCKS - 5))).not.toBeNull();
    expect(shownBlocks(cut(state, UNWINDOW_BELOW_BLOCKS - 1))).toBeNull();
  });

  test('a long one starts with its first blocks shown and the rest hidden', () => {
    const { state, window } = stateWith(2000);
    const range = shownBlocks(state)!;
    expect(range.from).toBe(0);
    expect(range.to).toBeGreaterThan(5);
    expect(range.to).toBeLessThan(500);
    expect(window.isHidden(state.doc.child(range.to))).toBe(true);
    expect(window.isHidden(state.doc.child(0))).toBe(false);
    expect(blockWindowKey.getState(state)!.after).toBeGreaterThan(0);
  });

  test('a selection far away is kept shown; scrolled to, the window moves there', () => {
    const { state, window } = stateWith(2000);
    const far = state.apply(state.tr.setSelection(TextSelection.create(state.doc, inside(state, 1500))));
    expect(isBlockShown(far, 1500)).toBe(true);
    expect(window.isHidden(far.doc.child(1500))).toBe(false);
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
    expect(range.to).toBe(pasted.doc.childCount);
    expect(range.from).toBeGreaterThan(1000);
  });

  test('typing in a shown block keeps the paddings; an edit far away recomputes them', () => {
    const { state } = stateWith(2000);
    const before = blockWindowKey.getState(state)!;
    const typed = state.apply(state.tr.insertText('abc', inside(state, 2)));
    expect(blockWindowKey.getState(typed)).toMatchObject({ before: before.before, after: before.after, range: before.range });
    const far = typed.apply(typed.tr.delete(inside(typed, 1800) - 1, inside(typed, 1810) - 1));
    const value = blockWindowKey.getState(far)!;
    expect(value.range).toEqual(before.range);
    expect(value.after).toBeLessThan(before.after);
  });
});

describe('shownDecorations', () => {
  const everyBlock = (state: EditorState) =>
    DecorationSet.create(state.doc, Array.from({ length: state.doc.childCount }, (_, i) => Decoration.inline(inside(state, i), inside(state, i) + 1, { class: `b${i}` })));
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
      const start = (i: number) => inside(state, i) - 2;
      return [...new Set([...pins, range!.from])].sort((a, b) => a - b).map((i) => (i === range!.from ? [start(i), start(range!.to)] : [start(i), start(i + 1)]));
    };
    let { state } = stateWith(1500);
    const steps = [
      (s: EditorState) => s.tr.insertText('typed', inside(s, 3)),
      (s: EditorState) => s.tr.insert(inside(s, 5) - 1, paragraph!.create(null, markdownSchema.text('new'))),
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
