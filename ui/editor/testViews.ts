/**
 * Rich views for DOM tests: a view over a Markdown document with the editor's node views, the
 * layout jsdom lacks stubbed (the editor measures the caret to scroll it into view), and every
 * view destroyed after each test.
 */

import { EditorState, type Plugin } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, beforeAll } from 'vitest';

import { markdownToDoc } from '../markdown/index';
import { markdownViewProps } from './nodeViews';

const views: EditorView[] = [];

/** Installs the layout stubs and the clean-up for the calling test file. */
export function useTestViews(): void {
  beforeAll(() => {
    document.elementFromPoint ??= () => null;
    const noRect = () => ({ left: 0, right: 0, top: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => ({}) });
    Range.prototype.getBoundingClientRect ??= noRect;
    Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  });
  afterEach(() => {
    while (views.length) views.pop()!.destroy();
    document.body.innerHTML = '';
  });
}

export interface TestViewOptions {
  plugins?: readonly Plugin[];
  editable?: boolean;
  t?: (key: string) => string;
}

/** A view of `markdown` in the page, with the rich editor's node views. */
export function mountMarkdown(markdown: string, { plugins = [], editable = true, t = (key) => key }: TestViewOptions = {}): EditorView {
  const place = document.createElement('div');
  document.body.append(place);
  const view = new EditorView(place, {
    state: EditorState.create({ doc: markdownToDoc(markdown), plugins: [...plugins] }),
    editable: () => editable,
    ...markdownViewProps({ t }),
  });
  views.push(view);
  return view;
}
