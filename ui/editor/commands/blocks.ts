/** Block commands: headings, paragraphs, block quotes, code blocks, tables and rules. */

import { Fragment, type Node as PMNode, type NodeType } from 'prosemirror-model';
import { TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { liftTarget } from 'prosemirror-transform';
import { wrapIn } from 'prosemirror-commands';

import { markdownSchema } from '../../markdown/index';
import { topDepth } from '../sections';

const { paragraph, heading, blockquote, codeBlock, table, tableRow, tableCell, tableHeader, horizontalRule, hardBreak } =
  markdownSchema.nodes as Record<string, NodeType>;

/** The text blocks the selection touches, with their positions. */
function selectedTextblocks(state: EditorState): { node: PMNode; pos: number }[] {
  const { from, to } = state.selection;
  const blocks: { node: PMNode; pos: number }[] = [];
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) blocks.push({ node, pos });
    return !node.isTextblock;
  });
  return blocks;
}

/** The code block holding the whole selection, with its position, or null. */
function codeBlockAround(state: EditorState): { node: PMNode; pos: number } | null {
  const { $from, $to } = state.selection;
  if ($from.parent.type !== codeBlock || !$from.sameParent($to)) return null;
  return { node: $from.parent, pos: $from.before() };
}

/** One paragraph per line of a code block's text. */
function codeLinesAsParagraphs(code: PMNode): PMNode[] {
  return code.textContent.split('\n').map((line) => paragraph.create(null, line ? markdownSchema.text(line) : null));
}

/** Replaces the code block at `pos` by one paragraph per line, the caret kept on its line and column. */
function codeBlockToParagraphs(state: EditorState, code: { node: PMNode; pos: number }): Transaction {
  const paragraphs = codeLinesAsParagraphs(code.node);
  const offset = state.selection.head - (code.pos + 1);
  const tr = state.tr.replaceWith(code.pos, code.pos + code.node.nodeSize, paragraphs);
  // Each earlier line break became a paragraph boundary: two positions instead of one character.
  const before = code.node.textContent.slice(0, offset);
  const breaks = before.split('\n').length - 1;
  const caret = code.pos + 1 + offset + breaks;
  tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(caret, tr.doc.content.size))));
  return tr;
}

/** Heading of `level`: a heading of that level already becomes a paragraph again. */
export function setHeading(level: number): Command {
  return (state, dispatch) => {
    if (codeBlockAround(state)) return false;
    const blocks = selectedTextblocks(state).filter(({ node }) => !node.type.spec.code);
    if (blocks.length === 0) return false;
    const allThisLevel = blocks.every(({ node }) => node.type === heading && Number(node.attrs.level) === level);
    const target = allThisLevel ? paragraph : heading;
    const attrs = allThisLevel ? null : { level };
    const changing = blocks.filter(({ node, pos }) => {
      const $pos = state.doc.resolve(pos);
      if (!$pos.parent.canReplaceWith($pos.index(), $pos.index() + 1, target)) return false;
      return !(node.type === target && (target !== heading || Number(node.attrs.level) === level));
    });
    if (changing.length === 0) return false;
    if (dispatch) {
      const tr = state.tr;
      for (const { pos } of changing) tr.setNodeMarkup(pos, target, attrs);
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

/** Normal text: the selected blocks become paragraphs; a code block becomes one paragraph per line. */
export const setParagraph: Command = (state, dispatch) => {
  const code = codeBlockAround(state);
  if (code) {
    dispatch?.(codeBlockToParagraphs(state, code).scrollIntoView());
    return true;
  }
  const blocks = selectedTextblocks(state).filter(({ node }) => node.type !== paragraph && !node.type.spec.code);
  if (blocks.length === 0) return false;
  if (dispatch) {
    const tr = state.tr;
    for (const { pos } of blocks) tr.setNodeMarkup(pos, paragraph);
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Whether the selection sits in a block quote. */
function quoteDepth(state: EditorState): number {
  const { $from } = state.selection;
  for (let d = $from.depth; d > 0; d--) if ($from.node(d).type === blockquote) return d;
  return -1;
}

/** Block quote: inside one the selection is lifted out of it, elsewhere the blocks are wrapped. */
export const toggleQuote: Command = (state, dispatch) => {
  const depth = quoteDepth(state);
  if (depth < 0) return wrapIn(blockquote)(state, dispatch);
  const { $from, $to } = state.selection;
  const range = $from.blockRange($to, (node) => node.type === blockquote);
  if (!range) return false;
  const target = liftTarget(range);
  if (target === null) return false;
  dispatch?.(state.tr.lift(range, target).scrollIntoView());
  return true;
};

/** The inline content of a text block as code lines: hard breaks become line breaks, other leaves their text. */
function codeText(node: PMNode, from: number, to: number): string {
  let text = '';
  node.nodesBetween(from, to, (child, pos) => {
    if (child.isText) text += child.text!.slice(Math.max(0, from - pos), Math.max(0, to - pos));
    else if (child.type === hardBreak) text += '\n';
    else if (child.isLeaf) text += child.textContent;
    return true;
  });
  return text;
}

/**
 * Code block: inside one, as paragraphs; across two or more top-level text blocks, their selected
 * text joined by line breaks becomes one code block, the unselected text around it staying as
 * paragraphs; otherwise the block becomes a code block without language.
 */
export const toggleCodeBlock: Command = (state, dispatch) => {
  const code = codeBlockAround(state);
  if (code) {
    dispatch?.(codeBlockToParagraphs(state, code).scrollIntoView());
    return true;
  }
  const { $from, $to } = state.selection;
  const top = topDepth(state.doc);
  const first = $from.index(top - 1);
  const last = $to.index(top - 1);
  if (first !== last && $from.depth === top && $to.depth === top && $from.start(top - 1) === $to.start(top - 1)) {
    const parent = $from.node(top - 1);
    for (let i = first; i <= last; i++) if (!parent.child(i).isTextblock) return false;
    if (dispatch) dispatch(joinIntoCodeBlock(state, first, last).scrollIntoView());
    return true;
  }
  const block = $from.parent;
  if (!block.isTextblock || block.type === codeBlock) return false;
  const $pos = state.doc.resolve($from.before());
  if (!$pos.parent.canReplaceWith($pos.index(), $pos.index() + 1, codeBlock)) return false;
  if (dispatch) {
    const text = codeText(block, 0, block.content.size);
    const node = codeBlock.create({ lang: null, meta: null }, text ? markdownSchema.text(text) : null);
    const start = $from.before();
    const tr = state.tr.replaceWith(start, start + block.nodeSize, node);
    tr.setSelection(TextSelection.create(tr.doc, start + 1 + Math.min(text.length, codeText(block, 0, $from.parentOffset).length)));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Top-level text blocks `first` to `last` (indices in the parent of the selection's blocks) as one code block. */
function joinIntoCodeBlock(state: EditorState, first: number, last: number): Transaction {
  const { from, to, $from } = state.selection;
  const top = topDepth(state.doc);
  const parent = $from.node(top - 1);
  const lines: string[] = [];
  const around: PMNode[] = [];
  let start = $from.start(top - 1);
  for (let i = 0; i < first; i++) start += parent.child(i).nodeSize;
  let pos = start;
  let leading: PMNode | null = null;
  let trailing: PMNode | null = null;
  for (let i = first; i <= last; i++) {
    const block = parent.child(i);
    const inner = pos + 1;
    const a = Math.max(0, from - inner);
    const b = Math.min(block.content.size, to - inner);
    lines.push(codeText(block, a, b));
    if (i === first && a > 0) leading = block.type.create(block.attrs, block.content.cut(0, a));
    if (i === last && b < block.content.size) trailing = block.type.create(block.attrs, block.content.cut(b));
    pos += block.nodeSize;
  }
  const text = lines.join('\n').replace(/^\n+|\n+$/g, '');
  const code = codeBlock.create({ lang: null, meta: null }, text ? markdownSchema.text(text) : null);
  if (leading) around.push(leading);
  around.push(code);
  if (trailing) around.push(trailing);
  const tr = state.tr.replaceWith(start, pos, around);
  const codeStart = start + (leading ? leading.nodeSize : 0);
  tr.setSelection(TextSelection.create(tr.doc, codeStart + 1 + text.length));
  return tr;
}

/** The position after the top-level block holding the selection start. */
function afterTopBlock(state: EditorState): number {
  const { $from } = state.selection;
  const top = topDepth(state.doc);
  if ($from.depth < top) return $from.pos;
  return $from.after(top);
}

/** Inserts an empty table of `rows` × `columns` (at least 1 × 1) after the current top-level block; the caret goes into its first cell. */
export function insertTable(rows = 2, columns = 2): Command {
  return (state, dispatch) => {
    const r = Math.max(1, Math.floor(rows) || 1);
    const c = Math.max(1, Math.floor(columns) || 1);
    if (dispatch) {
      const cell = (type: NodeType) => type.create({ align: null }, paragraph.create());
      const row = (type: NodeType) => tableRow.create(null, Array.from({ length: c }, () => cell(type)));
      const node = table.create({ align: null }, [row(tableHeader), ...Array.from({ length: r - 1 }, () => row(tableCell))]);
      const at = afterTopBlock(state);
      const tr = state.tr.insert(at, node);
      // table > row > cell > paragraph: the first cell's text starts four levels in.
      tr.setSelection(TextSelection.create(tr.doc, at + 4));
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

/** Inserts a horizontal rule after the current top-level block, then an empty paragraph that takes the caret. */
export const insertRule: Command = (state, dispatch) => {
  if (dispatch) {
    const at = afterTopBlock(state);
    const tr = state.tr.insert(at, Fragment.from([horizontalRule.create(), paragraph.create()]));
    tr.setSelection(TextSelection.create(tr.doc, at + 2));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Whether the caret's text block is a heading of `level` (toolbar state). */
export function headingActive(state: EditorState, level: number): boolean {
  const parent = state.selection.$from.parent;
  return parent.type === heading && Number(parent.attrs.level) === level;
}

/** Whether the caret sits in a block of `type` (or inside one, for wrappers). */
export function insideNode(state: EditorState, type: NodeType): boolean {
  const { $from } = state.selection;
  for (let d = $from.depth; d >= 0; d--) if ($from.node(d).type === type) return true;
  return false;
}
