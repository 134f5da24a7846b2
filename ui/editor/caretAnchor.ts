/**
 * Measuring where the rich view's caret sits, as a `CaretAnchor`: which top-level block, which
 * visual line inside it and how far along that line. The line map turns it into a source line.
 */

import { codePointLength, type CaretAnchor } from './positions';

/** Elements that start a new visual line once text has been seen since the last break. */
const LINE_ELEMENTS = new Set(['P', 'LI', 'PRE', 'TR', 'TH', 'TD', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6']);
/** Lines of an embedded code editor. */
const CODE_EDITOR_LINE = 'cm-line';
/** Decorations and gap cursors of the rich editor sit among the blocks without being blocks. */
const NOT_A_BLOCK = ['ProseMirror-widget', 'ProseMirror-gapcursor'];
/** Placed between the cells of a table row, as the row reads in the source. */
const CELL_SEPARATOR = ' | ';

function isElement(node: Node): node is Element {
  return node.nodeType === 1;
}

function isBlockElement(node: Node): node is Element {
  return isElement(node) && !NOT_A_BLOCK.some((name) => node.classList.contains(name));
}

/** Widgets, tool bars and rendered previews: their text is not part of the document's text. */
function isNonEditable(element: Element): boolean {
  return element.getAttribute('contenteditable') === 'false';
}

/** Counts visual lines and keeps the text of the current one while walking towards the caret. */
class LineCounter {
  breaks = 0;
  line = '';
  private textSinceBreak = false;

  text(data: string): void {
    if (data.length === 0) return;
    const last = data.lastIndexOf('\n');
    if (last < 0) {
      this.line += data;
    } else {
      for (let at = data.indexOf('\n'); at >= 0; at = data.indexOf('\n', at + 1)) this.breaks += 1;
      this.line = data.slice(last + 1);
    }
    this.textSinceBreak = true;
  }

  hardBreak(): void {
    this.breaks += 1;
    this.line = '';
    this.textSinceBreak = false;
  }

  softBreak(): void {
    if (this.textSinceBreak) this.hardBreak();
  }
}

/** Walks `root` in document order up to the focus point; true once the focus is reached. */
function walk(node: Node, focus: Node, focusOffset: number, counter: LineCounter, inTable: boolean): boolean {
  if (node.nodeType === 3) {
    const data = (node as Text).data;
    if (node === focus) {
      counter.text(data.slice(0, focusOffset));
      return true;
    }
    counter.text(data);
    return false;
  }
  if (!isElement(node)) return node === focus;
  const holdsFocus = node === focus || node.contains(focus);
  if (!holdsFocus && isNonEditable(node)) return false;
  const table = inTable || node.tagName === 'TABLE';
  enter(node, counter, table);
  const children = node.childNodes;
  const end = node === focus ? Math.min(focusOffset, children.length) : children.length;
  for (let i = 0; i < end; i += 1) {
    if (walk(children[i]!, focus, focusOffset, counter, table)) return true;
  }
  return node === focus;
}

/**
 * Line accounting on entering an element. Inside a table only rows start lines, and cells after
 * the first are joined as the row is written in the source; a cell's paragraphs do not break it.
 */
function enter(element: Element, counter: LineCounter, inTable: boolean): void {
  const tag = element.tagName;
  if (inTable) {
    if (tag === 'TR') counter.softBreak();
    else if ((tag === 'TD' || tag === 'TH') && element.previousElementSibling) counter.text(CELL_SEPARATOR);
    return;
  }
  if (tag === 'BR') counter.hardBreak();
  else if (LINE_ELEMENTS.has(tag) || element.classList.contains(CODE_EDITOR_LINE)) counter.softBreak();
}

/**
 * The caret anchor of a selection focus (`focusNode`, `focusOffset`) inside the rich editor's
 * content element `content`: the top-level block holding it, the number of line breaks before it
 * in that block (at BR elements, at paragraphs, list items, rows, quotes and headings once text
 * has been seen, and at line breaks in text) and the text of its visual line up to the caret.
 * Null when the focus is outside `content` or there is no block.
 */
export function measureCaretAnchor(content: Element, focusNode: Node | null, focusOffset: number): CaretAnchor | null {
  if (!focusNode || !content.contains(focusNode)) return null;
  const blocks = Array.from(content.childNodes).filter(isBlockElement);
  if (blocks.length === 0) return null;
  if (focusNode === content) {
    const before = Array.from(content.childNodes).slice(0, focusOffset).filter(isBlockElement).length;
    const blockIndex = Math.min(before, blocks.length - 1);
    return { blockIndex, lineInBlock: 0, colInBlock: 0, lineText: '' };
  }
  let top: Node = focusNode;
  while (top.parentNode !== content) top = top.parentNode!;
  const blockIndex = blocks.indexOf(top as Element);
  if (blockIndex < 0) return null;
  return measureCaretInBlock(top as Element, blockIndex, focusNode, focusOffset);
}

/**
 * The caret anchor when the caller already knows the top-level block element and its index (the
 * rich editor knows both from its document): only that block is walked, so the cost does not
 * grow with the document. Null when the focus is not inside `block`.
 */
export function measureCaretInBlock(block: Element, blockIndex: number, focusNode: Node, focusOffset: number): CaretAnchor | null {
  if (block !== focusNode && !block.contains(focusNode)) return null;
  const counter = new LineCounter();
  walk(block, focusNode, focusOffset, counter, false);
  return { blockIndex, lineInBlock: counter.breaks, colInBlock: codePointLength(counter.line), lineText: counter.line };
}
