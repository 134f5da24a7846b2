import { describe, expect, it } from 'vitest';

import { docToMarkdown } from '../markdown/index';
import { mountMarkdown, useTestViews } from './testViews';
import { textInputPlugin } from './textInput';

useTestViews();

describe('typed text', () => {
  it('goes where the page’s caret is, even before the editor heard of the caret’s move', () => {
    const view = mountMarkdown('one two', { plugins: [textInputPlugin()] });
    view.focus();
    // The browser moves the caret to the line end (End); its "selectionchange" has not run yet.
    const text = view.dom.querySelector('p')!.firstChild!;
    document.getSelection()!.collapse(text, 'one two'.length);
    const input = new InputEvent('beforeinput', { inputType: 'insertText', data: '!', bubbles: true, cancelable: true });
    view.dom.dispatchEvent(input);
    expect(input.defaultPrevented).toBe(true);
    expect(docToMarkdown(view.state.doc).trim()).toBe('one two!');
  });
});
