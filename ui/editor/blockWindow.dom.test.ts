import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, test } from 'vitest';

import { markdownToDoc } from '../markdown/parse';
import { BlockWindow, HIDDEN_CLASS, blockStart, blockWindowKey, blockWindowPlugin, shownBlocks, windowedNodeViews } from './blockWindow';
import { markdownViewProps } from './nodeViews';

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
  document.body.innerHTML = '';
});

/** Identical blocks on purpose: the parser caches chunks, so equal text could share objects. */
const LONG = Array.from({ length: 300 }, (_, i) => `## Part ${i}\n\nSame paragraph.\n\n- same\n- list\n`).join('\n');

function mount(markdown: string) {
  const place = document.createElement('div');
  document.body.append(place);
  const window = new BlockWindow();
  const props = markdownViewProps({ t: (key) => key });
  const view = new EditorView(place, {
    state: EditorState.create({ doc: markdownToDoc(markdown), plugins: [blockWindowPlugin(window)] }),
    nodeViews: windowedNodeViews(props.nodeViews, window),
    markViews: props.markViews,
    attributes: props.attributes,
  });
  views.push(view);
  return view;
}

/** Each top-level element, as "hidden" or its text; and the shown state of the document. */
function rendering(view: EditorView) {
  const elements = Array.from(view.dom.children);
  const range = shownBlocks(view.state);
  const pins = blockWindowKey.getState(view.state)?.pins ?? [];
  const expected = elements.map((_, i) => {
    const shown = !range || (i >= range.from && i < range.to) || pins.includes(i);
    return shown ? view.state.doc.child(i).textContent : 'hidden';
  });
  const actual = elements.map((el) => (el.classList.contains(HIDDEN_CLASS) ? 'hidden' : el.textContent));
  return { expected, actual };
}

describe('the windowed view', () => {
  test('hidden blocks are empty placeholders, shown ones full, also where blocks repeat', () => {
    const view = mount(LONG);
    expect(view.dom.children.length).toBe(900);
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual.filter((text) => text === 'hidden').length).toBeGreaterThan(700);
  });

  test('moving the window re-renders exactly the blocks that changed state', () => {
    const view = mount(LONG);
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 450, to: 480 }));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual[100]).toBe('hidden');
    expect(actual[460]).toBe(view.state.doc.child(460).textContent);
  });

  test('a selection far away is rendered where it is', () => {
    const view = mount(LONG);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, blockStart(view.state.doc, 699) + 1)));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual[699]).toBe('Part 233');
    expect(actual[698]).toBe('hidden');
  });

  test('a block hidden by one change and shown by the next is rendered again', () => {
    // The selection pins the first block while the window is at the end; a click at the end
    // unpins it (hidden), and scrolling back to the top shows it again.
    const view = mount(LONG);
    const doc = view.state.doc;
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 860, to: 900 }));
    expect(rendering(view).actual[0]).toBe('Part 0');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(doc, blockStart(doc, 899) + 3)));
    expect(rendering(view).actual[0]).toBe('hidden');
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 0, to: 40 }));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual[0]).toBe('Part 0');
  });

  test('shrinking below the threshold renders every block again', () => {
    const view = mount(LONG);
    const doc = view.state.doc;
    view.dispatch(view.state.tr.delete(blockStart(doc, 100), blockStart(doc, 850)));
    expect(shownBlocks(view.state)).toBeNull();
    expect(view.dom.querySelectorAll(`.${HIDDEN_CLASS}`).length).toBe(0);
    expect(Array.from(view.dom.children).map((el) => el.textContent)).toEqual(
      Array.from({ length: view.state.doc.childCount }, (_, i) => view.state.doc.child(i).textContent),
    );
  });
});
