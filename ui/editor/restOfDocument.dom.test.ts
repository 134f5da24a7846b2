import { history, undoDepth } from 'prosemirror-history';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { describe, expect, test } from 'vitest';

import { parseBody, parseBodyHead } from '../markdown/parse';
import { BlockWindow, blockWindowPlugin, windowedNodeViews } from './blockWindow';
import { markdownViewProps } from './nodeViews';
import { completedBlocks, restTransaction } from './restOfDocument';
import { FlatDocuments, isSectioned, sectionPlugin, toFlatPos, topBlock, topBlockPos } from './sections';
import { useTestViews } from './testViews';

useTestViews();

const BODY = Array.from({ length: 3000 }, (_, i) => `## Part ${i}\n\nText of part ${i} with *emphasis*.\n`).join('\n');

function mountHead() {
  const head = parseBodyHead(BODY, 4000, 300)!.doc;
  const whole = parseBody(BODY).doc;
  const place = document.createElement('div');
  document.body.append(place);
  const window = new BlockWindow();
  const props = markdownViewProps({ t: (key) => key });
  const view = new EditorView(place, {
    state: EditorState.create({ doc: head, plugins: [history(), sectionPlugin(), blockWindowPlugin(window)] }),
    nodeViews: windowedNodeViews(props.nodeViews, window),
    markViews: props.markViews,
  });
  return { view, window, head, whole };
}

describe('taking in the rest of a document', () => {
  test('the whole document replaces the head in one step that is no undo step: head blocks kept as they are, caret on its flat position, sections made', () => {
    const { view, head, whole } = mountHead();
    const caret = topBlockPos(head, 7) + 3;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, caret)));
    view.dispatch(restTransaction(view, head, whole)!);
    const doc = view.state.doc;
    expect(isSectioned(doc)).toBe(true);
    expect(new FlatDocuments().flat(doc).eq(whole)).toBe(true);
    expect(topBlock(doc, 7)).toBe(head.child(7));
    expect(toFlatPos(doc, view.state.selection.head)).toBe(caret);
    expect(undoDepth(view.state)).toBe(0);
    view.destroy();
  });

  test('a head that is not the start of the whole document is not completed by it', () => {
    const head = parseBodyHead(BODY, 4000, 300)!.doc;
    const other = parseBody(BODY.replace('Text of part 3 ', 'Changed text ')).doc;
    expect(completedBlocks(head, other)).toBeNull();
    expect(completedBlocks(head, parseBody(BODY).doc)).toHaveLength(parseBody(BODY).doc.childCount);
  });
});
