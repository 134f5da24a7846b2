/**
 * The rich editor's own key bindings on top of the base key map: history, hard breaks and
 * splitting list items. The formatting bindings and the live Markdown rules come before these.
 */

import { chainCommands, exitCode } from 'prosemirror-commands';
import { redo, undo } from 'prosemirror-history';
import type { Command } from 'prosemirror-state';

import { markdownSchema } from '../markdown/index';

const hardBreak: Command = chainCommands(exitCode, (state, dispatch) => {
  dispatch?.(state.tr.replaceSelectionWith(markdownSchema.nodes.hardBreak.create()).scrollIntoView());
  return true;
});

/** Enter inside a non-empty paragraph of a list item splits the item; a new task starts unchecked. */
export const splitListItem: Command = (state, dispatch) => {
  const { $from, $to } = state.selection;
  if ($from.depth < 2 || !$from.sameParent($to)) return false;
  const item = $from.node(-1);
  if (item.type !== markdownSchema.nodes.listItem || $from.parent.content.size === 0) return false;
  if (dispatch) {
    const checked = typeof item.attrs.checked === 'boolean' ? false : null;
    const tr = state.tr.delete($from.pos, $to.pos);
    // The outer type comes first: the new item, then the paragraph (same type).
    tr.split(tr.mapping.map($from.pos), 2, [{ type: markdownSchema.nodes.listItem, attrs: { ...item.attrs, checked } }, null]);
    dispatch(tr.scrollIntoView());
  }
  return true;
};

export function richKeys(): Record<string, Command> {
  return {
    'Mod-z': undo,
    'Mod-Shift-z': redo,
    'Mod-y': redo,
    'Shift-Enter': hardBreak,
    Enter: splitListItem,
  };
}
