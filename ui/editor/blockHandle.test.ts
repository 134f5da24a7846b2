import { history, undo } from 'prosemirror-history';
import { EditorState, type Transaction } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { markdownSchema } from '../markdown/index';
import { markedMarkdown, markedState } from './commands/markedDoc';
import { moveTopBlock } from './blockHandle';
import { topBlock, topBlockCount } from './sections';

const TABLE = '| four | x |\n| ---- | - |\n| y    | z |';
const DOC = ['# One', '- two\n- list', '> three', TABLE].join('\n\n');

function run(state: EditorState, index: number, boundary: number): EditorState | null {
  let next: Transaction | null = null;
  if (!moveTopBlock(index, boundary)(state, (tr) => (next = tr))) return null;
  return state.apply(next!);
}

describe('moving a top-level block', () => {
  test.each([
    ['the first block below the third', 0, 3, ['- two\n- list', '> three', '# ‸One', TABLE]],
    ['the last block to the top', 3, 0, [// The caret marker widens its column.
      '| ‸four | x |\n| ----- | - |\n| y     | z |', '# One', '- two\n- list', '> three']],
    ['a block to the end', 1, 4, ['# One', '> three', TABLE, '- ‸two\n- list']],
    ['a block one up', 2, 1, ['# One', '> ‸three', '- two\n- list', TABLE]],
    ['onto its own place: nothing', 1, 1, null],
    ['just below itself: nothing', 1, 2, null],
    ['past the end: nothing', 0, 5, null],
  ])('%s', (_name, index, boundary, expected) => {
    const moved = run(markedState(DOC), index, boundary);
    expect(moved && markedMarkdown(moved)).toBe(expected && expected.join('\n\n'));
  });

  test('one undo step puts it back', () => {
    const state = markedState(`${DOC}`, [history()]);
    const moved = run(state, 0, 3)!;
    let undone: EditorState | null = null;
    undo(moved, (tr) => (undone = moved.apply(tr)));
    expect(undone!.doc.eq(state.doc)).toBe(true);
  });
});

describe('moving a block of a long document held in sections', () => {
  const { doc, section, paragraph } = markdownSchema.nodes;
  const para = (text: string) => paragraph!.create(null, markdownSchema.text(text));
  // Sections [a b] [c d] [e]: the last block is alone in its section.
  const sectioned = () =>
    EditorState.create({ doc: doc!.create(null, [section!.create(null, [para('a'), para('b')]), section!.create(null, [para('c'), para('d')]), section!.create(null, [para('e')])]) });
  const order = (state: EditorState) => Array.from({ length: topBlockCount(state.doc) }, (_, i) => topBlock(state.doc, i).textContent).join('');

  test.each([
    ['across sections, down', 0, 3, 'bcade'],
    ['to the end', 1, 5, 'acdeb'],
    ['the one block of a section to the top', 4, 0, 'eabcd'],
    ['within a section', 3, 2, 'abdce'],
  ])('%s', (_name, index, boundary, expected) => {
    const moved = run(sectioned(), index, boundary)!;
    moved.doc.check();
    expect(order(moved)).toBe(expected);
  });
});
