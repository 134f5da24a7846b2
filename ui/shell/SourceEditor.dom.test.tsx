import { language } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { act, createRef, StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import type { SourceCaret } from './lineMap';
import { LARGE_DOCUMENT_CHARS, SourceEditor, type SourceEditorHandle, type SourceEditorProps } from './SourceEditor';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(() => {
  // jsdom has no layout; the editor measures ranges when it draws the selection.
  const rects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects = rects;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

interface Mounted {
  container: HTMLElement;
  handle: React.RefObject<SourceEditorHandle | null>;
  view: () => EditorView;
  changes: string[];
  carets: SourceCaret[];
  render(next: Partial<SourceEditorProps>): void;
}

let root: Root | null = null;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function mount(initial: Partial<SourceEditorProps>, strict = false): Mounted {
  const container = document.createElement('div');
  document.body.append(container);
  const handle = createRef<SourceEditorHandle>();
  const changes: string[] = [];
  const carets: SourceCaret[] = [];
  let props: SourceEditorProps = {
    value: '',
    plainText: false,
    onChange: (text) => changes.push(text),
    onCaretChange: (caret) => carets.push(caret),
    t: (key) => `T:${key}`,
    ...initial,
  };
  root = createRoot(container);
  const draw = () =>
    act(() => {
      const editor = <SourceEditor ref={handle} {...props} />;
      root!.render(strict ? <StrictMode>{editor}</StrictMode> : editor);
    });
  draw();
  return {
    container,
    handle,
    view: () => EditorView.findFromDOM(container.querySelector('.cm-editor') as HTMLElement)!,
    changes,
    carets,
    render(next) {
      props = { ...props, ...next };
      draw();
    },
  };
}

function type(view: EditorView, at: number, text: string) {
  act(() => view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' }));
}

function key(view: EditorView, init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  act(() => {
    view.contentDOM.dispatchEvent(event);
  });
  return event;
}

function lineClasses(container: HTMLElement): string[] {
  return Array.from(container.querySelectorAll('.cm-line')).map((line) =>
    ['source-highlight', 'source-find', 'is-active'].filter((c) => line.classList.contains(c)).join(' '),
  );
}

describe('SourceEditor', () => {
  it('shows the value and labels the editable element without spelling aids', () => {
    const m = mount({ value: '# Title\n\ntext' });
    expect(m.view().state.doc.toString()).toBe('# Title\n\ntext');
    const content = m.view().contentDOM;
    expect(content.getAttribute('aria-label')).toBe('T:source.aria');
    expect(content.getAttribute('spellcheck')).toBe('false');
    expect(content.getAttribute('autocorrect')).toBe('off');
    expect(content.getAttribute('autocapitalize')).toBe('off');
    expect(m.carets.at(-1)).toEqual({ line: 1, column: 1, lines: 3 });
  });

  it('reports edits, with the line breaks the text came with', () => {
    const m = mount({ value: 'a\r\nb\r\n' });
    expect(m.view().state.doc.toString()).toBe('a\nb\n');
    type(m.view(), 4, 'c');
    expect(m.changes).toEqual(['a\r\nb\r\nc']);
    expect(m.carets.at(-1)).toEqual({ line: 3, column: 2, lines: 3 });
    expect(m.handle.current!.selectionRange()).toEqual({ start: 7, end: 7 });
  });

  it('takes a value from outside without reporting a change, and ignores its own text coming back', () => {
    const m = mount({ value: 'one\ntwo' });
    type(m.view(), 7, '!');
    const reported = m.changes[0]!;
    const docBefore = m.view().state.doc;
    m.render({ value: reported });
    expect(m.view().state.doc).toBe(docBefore);
    m.render({ value: 'one\nTWO!\nthree' });
    expect(m.view().state.doc.toString()).toBe('one\nTWO!\nthree');
    m.render({ value: 'one\nTWO!\nthree' });
    expect(m.changes).toEqual(['one\ntwo!']);
    expect(m.carets.at(-1)?.lines).toBe(3);
  });

  it('survives the double mount of strict mode with one editor', () => {
    const m = mount({ value: 'abc' }, true);
    expect(m.container.querySelectorAll('.cm-editor')).toHaveLength(1);
    type(m.view(), 3, 'd');
    expect(m.changes).toEqual(['abcd']);
    expect(m.handle.current!.selectionRange()).toEqual({ start: 4, end: 4 });
  });

  it('keeps a lone carriage return as text', () => {
    const m = mount({ value: 'a\rb\nc' });
    type(m.view(), 5, 'd');
    expect(m.changes).toEqual(['a\rb\ncd']);
  });

  it('inserts text as a paste that undo and redo take back and forth', () => {
    const m = mount({ value: 'hello world\r\n' });
    act(() => m.view().dispatch({ selection: { anchor: 6, head: 11 } }));
    act(() => m.handle.current!.insertText('there\r\nfriend'));
    expect(m.changes.at(-1)).toBe('hello there\r\nfriend\r\n');
    expect(m.handle.current!.selectionRange()).toEqual({ start: 19, end: 19 });
    act(() => m.handle.current!.undo());
    expect(m.changes.at(-1)).toBe('hello world\r\n');
    act(() => m.handle.current!.redo());
    expect(m.changes.at(-1)).toBe('hello there\r\nfriend\r\n');
    act(() => m.handle.current!.selectAll());
    expect(m.handle.current!.selectionRange()).toEqual({ start: 0, end: 21 });
  });

  it('inserts typed text itself, over the selection, and leaves compositions to the browser', () => {
    const m = mount({ value: 'ab\r\ncd' });
    const typed = (init: InputEventInit) => {
      const event = new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertText', ...init });
      act(() => {
        m.view().contentDOM.dispatchEvent(event);
      });
      return event.defaultPrevented;
    };
    act(() => m.view().dispatch({ selection: { anchor: 1, head: 5 } }));
    expect(typed({ data: ' ' })).toBe(true);
    expect(typed({ data: 'x' })).toBe(true);
    expect(m.changes.at(-1)).toBe('a x');
    expect(typed({ data: 'n', isComposing: true })).toBe(false);
    expect(typed({ inputType: 'insertFromPaste', data: 'y' })).toBe(false);
    expect(m.view().state.doc.toString()).toBe('a x');
    // Typing in a row is one undo step, as native typing is.
    act(() => m.handle.current!.undo());
    expect(m.changes.at(-1)).toBe('ab\r\ncd');
  });

  it('types where the browser targets, and keeps a double space from becoming a period', () => {
    const m = mount({ value: 'one two ' });
    const text = () => m.view().contentDOM.querySelector('.cm-line')!.firstChild!;
    const typedAt = (data: string, start: number, end: number) => {
      const event = new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertText', data });
      const range = new StaticRange({ startContainer: text(), startOffset: start, endContainer: text(), endOffset: end });
      Object.assign(event, { getTargetRanges: () => [range] });
      act(() => {
        m.view().contentDOM.dispatchEvent(event);
      });
    };
    act(() => m.view().dispatch({ selection: { anchor: 8 } }));
    typedAt('. ', 7, 8);
    expect(m.view().state.doc.toString()).toBe('one two  ');
    // A caret moved in the page but not read yet: the text goes where the browser aimed.
    typedAt('X', 3, 3);
    expect(m.view().state.doc.toString()).toBe('oneX two  ');
    expect(m.view().state.selection.main.head).toBe(4);
  });

  it('continues Markdown lists on Enter, and not in plain text', () => {
    const m = mount({ value: '- item' });
    act(() => m.view().dispatch({ selection: { anchor: 6 } }));
    key(m.view(), { key: 'Enter' });
    expect(m.changes.at(-1)).toBe('- item\n- ');
    expect(m.view().state.facet(language)).not.toBeNull();

    m.render({ plainText: true });
    expect(m.view().state.facet(language)).toBeNull();
    key(m.view(), { key: 'Enter' });
    expect(m.changes.at(-1)).toBe('- item\n- \n');
  });

  it('edits a very large text without Markdown support, judged when the text is set', () => {
    const big = '- item\n'.repeat(Math.ceil(LARGE_DOCUMENT_CHARS / 7) + 1);
    const m = mount({ value: big });
    expect(m.view().state.facet(language)).toBeNull();
    m.render({ value: '- small' });
    expect(m.view().state.facet(language)).not.toBeNull();
    m.render({ value: big });
    expect(m.view().state.facet(language)).toBeNull();
  });

  it('leaves Mod+/ to the window and indents with Tab', () => {
    const m = mount({ value: 'line' });
    const slash = key(m.view(), { key: '/', ctrlKey: true });
    expect(slash.defaultPrevented).toBe(false);
    expect(m.view().state.doc.toString()).toBe('line');
    key(m.view(), { key: 'Tab' });
    expect(m.view().state.doc.toString()).toBe('    line');
    key(m.view(), { key: 'Tab', shiftKey: true });
    expect(m.view().state.doc.toString()).toBe('line');
  });

  it('keeps the selection on a right-button press', () => {
    const m = mount({ value: 'some text' });
    act(() => m.view().dispatch({ selection: { anchor: 2, head: 6 } }));
    const press = new MouseEvent('mousedown', { button: 2, bubbles: true, cancelable: true });
    m.view().contentDOM.querySelector('.cm-line')!.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    expect(m.view().state.selection.main).toMatchObject({ from: 2, to: 6 });
  });

  it('paints the highlight and merged find hits on whole lines', () => {
    const text = 'l1\r\nl2 hit\r\nl3 hit\r\nl4\r\nl5 hit';
    const m = mount({ value: text, highlight: { first: 1, last: 2 } });
    expect(lineClasses(m.container)).toEqual(['source-highlight', 'source-highlight', '', '', '']);
    const at = (n: number) => {
      let index = -1;
      for (let i = 0; i < n; i += 1) index = text.indexOf('hit', index + 1);
      return { from: index, to: index + 3 };
    };
    // Hits 1 and 2 touch through a range spanning the line break; the third stands alone.
    const spanning = { from: at(1).to, to: at(2).from };
    m.render({ highlight: null, findHits: [at(1), spanning, at(2), at(3)], findActive: 2 });
    expect(lineClasses(m.container)).toEqual(['', 'source-find is-active', 'source-find is-active', '', 'source-find']);
    m.render({ findActive: 3 });
    expect(lineClasses(m.container)).toEqual(['', 'source-find', 'source-find', '', 'source-find is-active']);
    m.render({ findHits: [], findActive: null });
    expect(lineClasses(m.container)).toEqual(['', '', '', '', '']);
  });

  it('moves the caret on revealAt, clamped, and selects on revealRange', () => {
    const onFocus = vi.fn();
    const m = mount({ value: 'first\r\nsecond\r\n', onFocus });
    m.render({ revealAt: { line: 2, column: 4 } });
    expect(m.carets.at(-1)).toEqual({ line: 2, column: 4, lines: 3 });
    m.render({ revealAt: { line: 2, column: 99 } });
    expect(m.carets.at(-1)).toEqual({ line: 2, column: 7, lines: 3 });
    m.render({ revealAt: { line: 9, column: 1 }, focusOnReveal: true });
    expect(m.carets.at(-1)).toEqual({ line: 3, column: 1, lines: 3 });
    expect(document.activeElement).toBe(m.view().contentDOM);
    m.render({ revealRange: { from: 7, to: 13 } });
    expect(m.handle.current!.selectionRange()).toEqual({ start: 7, end: 13 });
    expect(m.handle.current!.selectionLines()).toEqual({ first: 2, last: 2 });
    expect(m.view().state.sliceDoc(m.view().state.selection.main.from, m.view().state.selection.main.to)).toBe('second');
    expect(m.handle.current!.scrollElement()).toBe(m.view().scrollDOM);
  });

  it('follows the language for its accessible name', () => {
    const m = mount({ value: '' });
    m.render({ t: (k) => `EN:${k}` });
    expect(m.view().contentDOM.getAttribute('aria-label')).toBe('EN:source.aria');
  });
});
