import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { describe, expect, it } from 'vitest';

import { mountMarkdown, useTestViews } from '../testViews';
import { revealPlugins } from './index';

useTestViews();

const mount = (markdown: string) => mountMarkdown(markdown, { plugins: revealPlugins() });

/** Puts the caret `offset` characters into the first text node holding `text`. */
function caretAt(view: EditorView, text: string, offset: number): void {
  let at = -1;
  view.state.doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text!.includes(text)) at = pos + node.text!.indexOf(text) + offset;
    return at < 0;
  });
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}

describe('source hints in the view', () => {
  it('draws the delimiters of the run at the caret as non-editable widgets', () => {
    const view = mount('plain **bold** and `co``de`');
    const delims = () => [...view.dom.querySelectorAll('.md-source-delim')].map((el) => [el.textContent, (el as HTMLElement).contentEditable]);
    expect(delims()).toEqual([]);
    caretAt(view, 'bold', 2);
    expect(delims()).toEqual([['**', 'false'], ['**', 'false']]);
    expect(view.dom.querySelector('strong')!.previousSibling?.textContent).toBe('**');
    caretAt(view, 'co', 1);
    expect(delims()).toEqual([['```', 'false'], ['```', 'false']]);
  });

  it('shows the heading level as a marker; a press on it puts the caret at the text start', () => {
    const view = mount('para\n\n### Title here');
    expect(view.dom.querySelector('.md-heading-marker')).toBeNull();
    caretAt(view, 'here', 2);
    const marker = view.dom.querySelector('h3 > .md-heading-marker') as HTMLElement;
    expect([marker.textContent, marker.contentEditable]).toEqual(['###', 'false']);
    marker.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));
    const { $head } = view.state.selection;
    expect([$head.parent.type.name, $head.parentOffset]).toEqual(['heading', 0]);
    view.dispatch(view.state.tr.setNodeMarkup($head.before(), null, { level: 9 }));
    expect(view.dom.querySelector('.md-heading-marker')!.textContent).toBe('######');
  });

  it('marks images that stand alone on their line, and only those', () => {
    const view = mount('![a](a.png)\n\ntext ![b](b.png)\n\n![c](c.png)  \n![d](d.png)\n\n<img src="e.png">');
    // The block image of the HTML tag has no text: it is named by its raw class.
    const alone = () => [...view.dom.querySelectorAll('[data-alone]')].map((el) => el.querySelector('img')?.alt || (el.classList.contains('md-rawBlock') ? 'e' : '?'));
    expect(alone()).toEqual(['a', 'c', 'd', 'e']);
    // Text beside an image takes the mark away; removing it again brings the mark back.
    view.dispatch(view.state.tr.insertText('x', 2));
    expect(alone()).toEqual(['c', 'd', 'e']);
    view.dispatch(view.state.tr.delete(2, 3));
    expect(alone()).toEqual(['a', 'c', 'd', 'e']);
    caretAt(view, 'text', 0);
    view.dispatch(view.state.tr.delete(view.state.selection.from, view.state.selection.from + 5));
    expect(alone()).toEqual(['a', 'b', 'c', 'd', 'e']);
  });
});
