import { EditorState, TextSelection } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { markdownToDoc } from '../markdown/index';
import { replaceChangedBlocks } from './changedBlocks';
import { toFlatPos, toViewDocument, topBlockAt } from './sections';

const paragraphs = (texts: string[]) => texts.join('\n\n') + '\n';

/** The editor on `before` (in sections of two blocks when `sectioned`), the caret at `offset` in block `block`. */
function editorOn(before: string[], block: number, offset: number, sectioned: boolean): EditorState {
  const flat = markdownToDoc(paragraphs(before));
  const doc = sectioned ? toViewDocument(flat, 2) : flat;
  let pos = -1;
  doc.descendants((node, at) => {
    if (pos < 0 && node.isTextblock && node.textContent === before[block]) pos = at + 1 + offset;
    return pos < 0;
  });
  const state = EditorState.create({ doc });
  return state.apply(state.tr.setSelection(TextSelection.create(doc, pos)));
}

describe('a newly parsed text replaces only the blocks that changed', () => {
  // The caret of a block the source editor changed stays in that block, at its offset where the
  // block still reaches it, so that typing in the rich editor goes where the user clicked.
  const before = ['Alpha one two.', 'Beta three.', 'Gamma.', 'Delta.', 'Omega.'];
  test.each([
    ['text added after the caret', 0, 14, ['Alpha one two. S', ...before.slice(1)], [0, 'Alpha one two. S', 14]],
    ['the block shortened under the caret', 1, 11, [before[0]!, 'Beta.', ...before.slice(2)], [1, 'Beta.', 5]],
    ['a block of a later section changed', 3, 3, [...before.slice(0, 3), 'Delta changed.', 'Omega.'], [3, 'Delta changed.', 3]],
    ['the caret in a block after the changed one', 2, 2, ['Alpha one two. S', ...before.slice(1)], [2, 'Gamma.', 2]],
  ] as const)('%s', (_name, block, offset, after, [wantBlock, wantText, wantOffset]) => {
    for (const sectioned of [false, true]) {
      const state = editorOn(before, block, offset, sectioned);
      const next = state.apply(replaceChangedBlocks(state, markdownToDoc(paragraphs(before)), markdownToDoc(paragraphs([...after])))!);
      const { $head } = next.selection;
      expect(next.selection.empty).toBe(true);
      expect([topBlockAt(next.doc, $head.pos), $head.parent.textContent, $head.parentOffset]).toEqual([wantBlock, wantText, wantOffset]);
      expect(toFlatPos(next.doc, $head.pos)).toBeGreaterThan(0);
    }
  });
});
