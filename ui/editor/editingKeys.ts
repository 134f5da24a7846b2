/**
 * The rich editor's structural keys: Enter and Backspace in lists, Tab and Shift+Tab (code
 * indentation, nesting list items, moving between table cells, two spaces elsewhere),
 * Mod+Shift+Enter lifting a block, the heading-level keys and the keys in and around tables. They sit before the editor's own bindings and the base key map.
 */

import { chainCommands, lift } from 'prosemirror-commands';
import type { Node as PMNode, NodeType } from 'prosemirror-model';
import { TextSelection, type Command, type EditorState } from 'prosemirror-state';

import { markdownSchema } from '../markdown/index';
import { liftListItem, sinkListItem } from './commands/lists';
import { lowerHeadingOnBackspace, markdownEnterRules } from './inputRules';
import { tableKeys } from './table/tableKeys';

const { listItem, list, paragraph, codeBlock } = markdownSchema.nodes as Record<string, NodeType>;

const INDENT = '    ';

/** The list item around the caret's text block (its direct parent), with the block's index in it. */
function itemAround(state: EditorState): { item: PMNode; depth: number; index: number } | null {
  const { $from } = state.selection;
  if ($from.depth < 2) return null;
  const item = $from.node(-1);
  if (item.type !== listItem) return null;
  return { item, depth: $from.depth - 1, index: $from.index(-1) };
}

/** Enter in an empty item: it leaves the list (one level). */
const leaveListWhenEmpty: Command = (state, dispatch) => {
  const around = itemAround(state);
  const { $from, empty } = state.selection;
  if (!around || !empty || $from.parent.content.size > 0 || around.item.childCount !== 1) return false;
  return liftListItem(state, dispatch);
};

/** Enter in an empty paragraph that is not an item's first: that paragraph starts a new item. */
const emptyParagraphBecomesItem: Command = (state, dispatch) => {
  const around = itemAround(state);
  const { $from, empty } = state.selection;
  if (!around || !empty || around.index === 0 || $from.parent.type !== paragraph || $from.parent.content.size > 0) return false;
  if (dispatch) {
    const checked = typeof around.item.attrs.checked === 'boolean' ? false : null;
    const tr = state.tr.split($from.before(), 1, [{ type: listItem, attrs: { ...around.item.attrs, checked } }]);
    tr.setSelection(TextSelection.near(tr.doc.resolve(tr.mapping.map($from.pos))));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/**
 * Backspace at the very start of an item's first paragraph: an empty task loses its box, an item
 * without a marker of its own joins the previous item's text, others leave the list.
 */
const backspaceAtItemStart: Command = (state, dispatch) => {
  const around = itemAround(state);
  const { $from, empty } = state.selection;
  if (!around || !empty || $from.parentOffset !== 0 || around.index !== 0) return false;
  if (typeof around.item.attrs.checked === 'boolean' && $from.parent.content.size === 0) {
    if (dispatch) dispatch(state.tr.setNodeMarkup($from.before(-1), null, { ...around.item.attrs, checked: null }));
    return true;
  }
  if (around.item.attrs.aligned === true && joinAlignedItem(state, dispatch)) return true;
  return liftListItem(state, dispatch);
};

/**
 * Where the text of the item before the caret's item ends: the end of its last text block when
 * the item ends in one (code excepted), else null.
 */
function previousTextEnd(state: EditorState): number | null {
  const { $from } = state.selection;
  const index = $from.index(-2);
  if (index === 0) return null;
  const itemPos = $from.before(-1);
  let node = $from.node(-2).child(index - 1);
  // Inside the end of the previous item; each step down to its last text block passes one closing token.
  let end = itemPos - 1;
  while (!node.isTextblock) {
    const last = node.lastChild;
    if (!last) return null;
    node = last;
    end -= 1;
  }
  return node.type.spec.code ? null : end;
}

/** An item without a marker: its first block's text joins the previous item's text, its other blocks that item. */
const joinAlignedItem: Command = (state, dispatch) => {
  const target = previousTextEnd(state);
  if (target === null) return false;
  if (dispatch) {
    const { $from } = state.selection;
    const item = $from.node(-1);
    const itemPos = $from.before(-1);
    const first = item.firstChild!;
    const tr = state.tr.delete(itemPos, itemPos + item.nodeSize);
    if (item.childCount > 1) tr.insert(itemPos - 1, item.content.cut(first.nodeSize));
    tr.insert(target, first.content);
    tr.setSelection(TextSelection.create(tr.doc, target));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Backspace at the start of a paragraph right after a list: the paragraph moves into the list's last item. */
const joinParagraphIntoList: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.parentOffset !== 0 || $from.parent.type !== paragraph) return false;
  const index = $from.index(-1);
  if (index === 0) return false;
  const before = $from.node(-1).child(index - 1);
  if (before.type !== list || before.lastChild?.type !== listItem) return false;
  if (dispatch) {
    const paraStart = $from.before();
    const para = $from.parent;
    // Inside the last item, just before its end (list end − item end tokens).
    const insertAt = paraStart - 2;
    const tr = state.tr.delete(paraStart, paraStart + para.nodeSize).insert(insertAt, para);
    tr.setSelection(TextSelection.create(tr.doc, insertAt + 1));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Line starts of the code block lines the selection touches (as positions). */
function codeLineStarts(state: EditorState): number[] | null {
  const { $from, $to } = state.selection;
  if ($from.parent.type !== codeBlock || !$from.sameParent($to)) return null;
  const start = $from.start();
  const text = $from.parent.textContent;
  const starts: number[] = [];
  let lineStart = text.lastIndexOf('\n', $from.parentOffset - 1) + 1;
  starts.push(start + lineStart);
  for (let i = lineStart; i < $to.parentOffset; i++) if (text[i] === '\n') starts.push(start + i + 1);
  return starts;
}

const indentCode: Command = (state, dispatch) => {
  const starts = codeLineStarts(state);
  if (!starts) return false;
  if (dispatch) {
    const tr = state.tr;
    if (state.selection.empty) tr.insertText(INDENT);
    else for (const pos of [...starts].reverse()) tr.insertText(INDENT, pos);
    dispatch(tr.scrollIntoView());
  }
  return true;
};

const outdentCode: Command = (state, dispatch) => {
  const starts = codeLineStarts(state);
  if (!starts) return false;
  if (dispatch) {
    const tr = state.tr;
    const text = state.selection.$from.parent.textContent;
    const base = state.selection.$from.start();
    for (const pos of [...starts].reverse()) {
      const line = text.slice(pos - base);
      const remove = line.startsWith('\t') ? 1 : (/^ {1,4}/.exec(line)?.[0].length ?? 0);
      if (remove > 0) tr.delete(pos, pos + remove);
    }
    dispatch(tr.scrollIntoView());
  }
  return true;
};

const twoSpaces: Command = (state, dispatch) => {
  if (!state.selection.$from.parent.inlineContent) return false;
  dispatch?.(state.tr.insertText('  ').scrollIntoView());
  return true;
};

const inListItem: Command = (state) => itemAround(state) !== null;

/** Key → command; the first binding that applies handles the key. */
export function editingKeys(): Record<string, Command> {
  const table = tableKeys();
  return {
    Enter: chainCommands(table.Enter!, markdownEnterRules, leaveListWhenEmpty, emptyParagraphBecomesItem),
    Backspace: chainCommands(lowerHeadingOnBackspace, table.Backspace!, backspaceAtItemStart, joinParagraphIntoList),
    Delete: table.Delete!,
    Tab: chainCommands(indentCode, (state, dispatch) => inListItem(state) && sinkListItem(state, dispatch), table.Tab!, twoSpaces),
    'Shift-Tab': chainCommands(outdentCode, liftListItem, table['Shift-Tab']!),
    'Shift-Enter': table['Shift-Enter']!,
    'Mod-Enter': table['Mod-Enter']!,
    'Mod-Shift-Enter': lift,
  };
}
