import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, test } from 'vitest';

import { markdownToDoc } from '../markdown/parse';
import { BlockWindow, HIDDEN_CLASS, HIDDEN_SECTION_CLASS, blockWindowKey, blockWindowPlugin, shownBlocks, windowedNodeViews } from './blockWindow';
import { markdownViewProps } from './nodeViews';
import { isSectioned, sectionPlugin, toViewDocument, topBlock, topBlockCount, topBlockPos } from './sections';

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
    state: EditorState.create({ doc: toViewDocument(markdownToDoc(markdown)), plugins: [sectionPlugin(), blockWindowPlugin(window)] }),
    nodeViews: windowedNodeViews(props.nodeViews, window),
    markViews: props.markViews,
    attributes: props.attributes,
  });
  views.push(view);
  return view;
}

/**
 * Each top-level block as rendered ("hidden" for a box, or its text), section by section, and
 * what the window state says it should be.
 */
function rendering(view: EditorView) {
  const range = shownBlocks(view.state);
  const pins = blockWindowKey.getState(view.state)?.pins ?? [];
  const count = topBlockCount(view.state.doc);
  const expected = Array.from({ length: count }, (_, i) =>
    !range || (i >= range.from && i < range.to) || pins.includes(i) ? topBlock(view.state.doc, i).textContent : 'hidden',
  );
  const actual: string[] = [];
  const blocks = (parent: Element) => {
    for (const el of Array.from(parent.children)) actual.push(el.classList.contains(HIDDEN_CLASS) ? 'hidden' : (el.textContent ?? ''));
  };
  if (!isSectioned(view.state.doc)) blocks(view.dom);
  else
    Array.from(view.dom.children).forEach((section, k) => {
      if (section.classList.contains(HIDDEN_SECTION_CLASS)) actual.push(...Array<string>(view.state.doc.child(k).childCount).fill('hidden'));
      else blocks(section);
    });
  return { expected, actual };
}

describe('the windowed view', () => {
  test('hidden blocks and sections are empty placeholders, shown ones full, also where blocks repeat; the padding stands for the hidden ones', () => {
    const view = mount(LONG);
    expect(topBlockCount(view.state.doc)).toBe(900);
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual.filter((text) => text === 'hidden').length).toBeGreaterThan(700);
    // Far fewer elements than blocks at the top.
    expect(view.dom.children.length).toBeLessThan(30);
    expect(view.dom.querySelector(`.${HIDDEN_SECTION_CLASS}`)!.childElementCount).toBe(0);
    expect(blockWindowKey.getState(view.state)!.after).toBeGreaterThan(10000);
  });

  test('moving the window re-renders exactly the blocks that changed state', () => {
    const view = mount(LONG);
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 450, to: 480 }));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual[100]).toBe('hidden');
    expect(actual[460]).toBe(topBlock(view.state.doc, 460).textContent);
  });

  test('a selection far away is rendered where it is', () => {
    const view = mount(LONG);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, topBlockPos(view.state.doc, 699) + 1)));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual[699]).toBe('Part 233');
    expect(actual[698]).toBe('hidden');
  });

  test('a block hidden by one change and shown by the next is rendered again', () => {
    // The selection pins the first block while the window is at the end; a click at the end
    // unpins it (hidden), and scrolling back to the top shows it again.
    const view = mount(LONG);
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 860, to: 900 }));
    expect(rendering(view).actual[0]).toBe('Part 0');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, topBlockPos(view.state.doc, 899) + 3)));
    expect(rendering(view).actual[0]).toBe('hidden');
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 0, to: 40 }));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(actual[0]).toBe('Part 0');
  });

  test('typing at a section boundary, deleting across sections and joining blocks there keep the rendering true to the document', () => {
    const view = mount(LONG);
    const doc = () => view.state.doc;
    view.dispatch(view.state.tr.setMeta(blockWindowKey, { from: 0, to: 400 }));
    // The first block of the second section: the caret moves the boundary away from it.
    const second = doc().child(0).childCount;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(doc(), topBlockPos(doc(), second) + 1)));
    view.dispatch(view.state.tr.insertText('typed '));
    view.dispatch(view.state.tr.delete(topBlockPos(doc(), 100) + 2, topBlockPos(doc(), 300) + 2));
    const { expected, actual } = rendering(view);
    expect(actual).toEqual(expected);
    expect(topBlockCount(doc())).toBe(700);
  });

  test('shrinking below the threshold renders every block again', () => {
    const view = mount(LONG);
    const doc = view.state.doc;
    view.dispatch(view.state.tr.delete(topBlockPos(doc, 100), topBlockPos(doc, 850)));
    expect(shownBlocks(view.state)).toBeNull();
    expect(isSectioned(view.state.doc)).toBe(false);
    expect(view.dom.querySelectorAll(`.${HIDDEN_CLASS}, .${HIDDEN_SECTION_CLASS}`).length).toBe(0);
    expect(Array.from(view.dom.children).map((el) => el.textContent)).toEqual(
      Array.from({ length: view.state.doc.childCount }, (_, i) => view.state.doc.child(i).textContent),
    );
  });
});
