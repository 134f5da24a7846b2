import { describe, expect, it } from 'vitest';

import { measureCaretAnchor } from './caretAnchor';

/** Builds a content element from HTML in which "|" marks the caret (inside a text node). */
function caretIn(html: string): { content: HTMLElement; node: Node; offset: number } {
  const content = document.createElement('div');
  content.innerHTML = html;
  const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    const at = node.data.indexOf('|');
    if (at >= 0) {
      node.data = node.data.slice(0, at) + node.data.slice(at + 1);
      return { content, node, offset: at };
    }
  }
  throw new Error('no caret marker');
}

describe('measureCaretAnchor', () => {
  it.each([
    ['paragraph', '<h1>Title</h1><p>some te|xt</p>', { blockIndex: 1, lineInBlock: 0, colInBlock: 7, lineText: 'some te' }],
    ['marks inside a line', '<p>a <strong>bo|ld</strong> word</p>', { blockIndex: 0, lineInBlock: 0, colInBlock: 4, lineText: 'a bo' }],
    ['hard break', '<p>one<br>two|</p>', { blockIndex: 0, lineInBlock: 1, colInBlock: 3, lineText: 'two' }],
    [
      'list items',
      '<ul><li><p>one</p></li><li><p>two</p><ul><li><p>thr|ee</p></li></ul></li></ul>',
      { blockIndex: 0, lineInBlock: 2, colInBlock: 3, lineText: 'thr' },
    ],
    ['quote with two paragraphs', '<blockquote><p>a</p><p>b|</p></blockquote>', { blockIndex: 0, lineInBlock: 1, colInBlock: 1, lineText: 'b' }],
    ['code block text', '<pre><code>let a;\nlet b|;\n</code></pre>', { blockIndex: 0, lineInBlock: 1, colInBlock: 5, lineText: 'let b' }],
    [
      'embedded code editor lines',
      '<div class="code"><div class="cm-content"><div class="cm-line">a</div><div class="cm-line">bc|</div></div></div>',
      { blockIndex: 0, lineInBlock: 1, colInBlock: 2, lineText: 'bc' },
    ],
    ['code points', '<p>😀😀|x</p>', { blockIndex: 0, lineInBlock: 0, colInBlock: 2, lineText: '😀😀' }],
    [
      'widgets and gap cursors are not blocks, their text is not counted',
      '<p>x</p><div class="ProseMirror-widget" contenteditable="false">handle</div><p><span contenteditable="false" class="md-source-delim">**</span>bo|ld</p>',
      { blockIndex: 1, lineInBlock: 0, colInBlock: 2, lineText: 'bo' },
    ],
    [
      'table rows are lines, cells are joined',
      '<div class="md-table-wrap"><div contenteditable="false">tools</div><table><tbody>' +
        '<tr><th><p>h1</p></th><th><p>h2</p></th></tr>' +
        '<tr><td><p>a</p></td><td><p>b|</p></td></tr></tbody></table></div>',
      { blockIndex: 0, lineInBlock: 1, colInBlock: 5, lineText: 'a | b' },
    ],
  ])('%s', (_name, html, anchor) => {
    const { content, node, offset } = caretIn(html);
    expect(measureCaretAnchor(content, node, offset)).toEqual(anchor);
  });

  it('takes an element focus as the point before its child', () => {
    const content = document.createElement('div');
    content.innerHTML = '<p>first</p><p>one<br>two</p>';
    const p = content.children[1]!;
    expect(measureCaretAnchor(content, p, 2)).toEqual({ blockIndex: 1, lineInBlock: 1, colInBlock: 0, lineText: '' });
    expect(measureCaretAnchor(content, p, 0)).toEqual({ blockIndex: 1, lineInBlock: 0, colInBlock: 0, lineText: '' });
  });

  it('places a focus between blocks at the following block', () => {
    const content = document.createElement('div');
    content.innerHTML = '<p>a</p><div class="ProseMirror-gapcursor"></div><p>b</p>';
    expect(measureCaretAnchor(content, content, 2)?.blockIndex).toBe(1);
    expect(measureCaretAnchor(content, content, 9)?.blockIndex).toBe(1);
  });

  it('has no anchor outside the content', () => {
    const content = document.createElement('div');
    content.innerHTML = '<p>a</p>';
    expect(measureCaretAnchor(content, document.createTextNode('x'), 0)).toBeNull();
    expect(measureCaretAnchor(content, null, 0)).toBeNull();
  });
});
