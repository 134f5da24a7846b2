/**
 * The rich editor's format actions as ProseMirror commands, by action name. Each is
 * `(state, dispatch?) => boolean`: called without `dispatch` it only says whether it applies, which
 * is what the toolbar's enabled states and the "does not apply" message come from.
 */

import type { Command, EditorState } from 'prosemirror-state';

import { markdownSchema } from '../../markdown/index';
import { inOneSection } from '../sections';
import type { EditorAction } from '../../settings/shortcuts';
import { headingActive, insertRule, insertTable, insideNode, setHeading, setParagraph, toggleCodeBlock, toggleQuote } from './blocks';
import { linkActive, toggleLink, type AskLinkTarget } from './link';
import { toggleList, toggleTaskList } from './lists';
import { clearFormat, markActive, toggleFormatMark } from './marks';

export { linkPlan, setLinkTarget, toggleLink, LINK_PROMPT_PRESET, type AskLinkTarget, type LinkPlan } from './link';
export { liftListItem, sinkListItem, toggleList, toggleTaskList, wrapInList } from './lists';

/** Every format action: the editor actions of the shortcut table plus the rule, which has no shortcut. */
export type FormatAction = EditorAction | 'rule';

/** A table size for "table". */
export interface TableSize {
  rows: number;
  columns: number;
}

const { marks, nodes } = markdownSchema;

const MARK_OF: Partial<Record<FormatAction, string>> = {
  bold: 'strong',
  italic: 'em',
  underline: 'underline',
  strike: 'strike',
  code: 'code',
};

/** Format commands sent by the menu, the toolbar and the dispatcher → their action. */
export const FORMAT_COMMANDS: Readonly<Record<string, FormatAction>> = {
  formatHeading1: 'heading-1',
  formatHeading2: 'heading-2',
  formatHeading3: 'heading-3',
  formatHeading4: 'heading-4',
  formatHeading5: 'heading-5',
  formatHeading6: 'heading-6',
  formatParagraph: 'paragraph',
  formatBold: 'bold',
  formatItalic: 'italic',
  formatUnderline: 'underline',
  formatStrike: 'strike',
  formatCode: 'code',
  formatLink: 'link',
  formatQuote: 'quote',
  formatBulletList: 'bullet-list',
  formatOrderedList: 'ordered-list',
  formatTaskList: 'task-list',
  formatCodeBlock: 'code-block',
  formatTable: 'table',
  formatRule: 'rule',
  formatClear: 'clear',
};

export interface FormatOptions {
  /** The table size of "table" (2 × 2 by default). */
  table?: TableSize;
  /** The link prompt of "link"; without one, a selection that needs a target does not apply. */
  ask?: AskLinkTarget;
}

/**
 * The command of a format action. In a long document the selection's blocks are brought into one
 * section first, so that every action sees them side by side.
 */
export function formatCommand(action: FormatAction, options: FormatOptions = {}): Command {
  return inOneSection(actionCommand(action, options));
}

function actionCommand(action: FormatAction, options: FormatOptions): Command {
  const mark = MARK_OF[action];
  if (mark) return toggleFormatMark(marks[mark]!);
  const heading = /^heading-([1-6])$/.exec(action);
  if (heading) return setHeading(Number(heading[1]));
  switch (action) {
    case 'paragraph':
      return setParagraph;
    case 'link':
      return toggleLink(options.ask ?? (() => null));
    case 'quote':
      return toggleQuote;
    case 'bullet-list':
      return toggleList('bullet');
    case 'ordered-list':
      return toggleList('ordered');
    case 'task-list':
      return toggleTaskList;
    case 'code-block':
      return toggleCodeBlock;
    case 'table':
      return insertTable(options.table?.rows, options.table?.columns);
    case 'rule':
      return insertRule;
    case 'clear':
      return clearFormat;
    default:
      throw new RangeError(`unknown format action: ${action}`);
  }
}

/** Whether an action shows as pressed for the selection (toolbar states). */
export function formatActive(state: EditorState, action: FormatAction): boolean {
  const mark = MARK_OF[action];
  if (mark) return markActive(state, marks[mark]!);
  const heading = /^heading-([1-6])$/.exec(action);
  if (heading) return headingActive(state, Number(heading[1]));
  const list = listKindAt(state);
  switch (action) {
    case 'paragraph':
      return state.selection.$from.parent.type === nodes.paragraph && !list;
    case 'link':
      return linkActive(state);
    case 'quote':
      return insideNode(state, nodes.blockquote!);
    case 'bullet-list':
      return list === 'bullet';
    case 'ordered-list':
      return list === 'ordered';
    case 'task-list':
      return list === 'task';
    case 'code-block':
      return state.selection.$from.parent.type === nodes.codeBlock;
    default:
      return false;
  }
}

function listKindAt(state: EditorState): 'bullet' | 'ordered' | 'task' | null {
  const { $from } = state.selection;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type === nodes.listItem && typeof node.attrs.checked === 'boolean') return 'task';
    if (node.type === nodes.list) return node.attrs.kind === 'ordered' ? 'ordered' : 'bullet';
  }
  return null;
}
