/**
 * The toolbar's editing groups as data, and their enabled and pressed states: heading, text and
 * block tools come from a dry run of their format command on the rich editor's state.
 */

import type { EditorState } from 'prosemirror-state';

import { formatActive, formatCommand, FORMAT_COMMANDS, type FormatAction } from '../editor/commands/index';
import type { EditMode } from './modes';

export type ToolGroup = 'history' | 'heading' | 'text' | 'block' | 'export' | 'search';

export interface Tool {
  readonly id: string;
  readonly group: ToolGroup;
  readonly labelKey: string;
  readonly command: string;
  /** The fixed accelerator text of the tooltip ("" for none). */
  readonly accel: string;
  /** The button's text, unless the view draws an icon for the id. */
  readonly icon: string;
}

const M = 'Ctrl/⌘ + ';
const S = 'Ctrl/⌘ + Shift + ';

type Row = [id: string, labelKey: string, command: string, accel: string, icon: string];

const GROUPS: readonly [ToolGroup, Row[]][] = [
  ['history', [
    ['undo', 'menu.undo', 'undo', `${M}Z`, '↶'],
    ['redo', 'menu.redo', 'redo', `${S}Z`, '↷'],
  ]],
  ['heading', [
    ['h1', 'menu.heading1', 'formatHeading1', `${M}1`, 'H1'],
    ['h2', 'menu.heading2', 'formatHeading2', `${M}2`, 'H2'],
    ['h3', 'menu.heading3', 'formatHeading3', `${M}3`, 'H3'],
    ['para', 'menu.paragraph', 'formatParagraph', `${M}0`, '¶'],
  ]],
  ['text', [
    ['bold', 'menu.bold', 'formatBold', `${M}B`, 'B'],
    ['italic', 'menu.italic', 'formatItalic', `${M}I`, 'I'],
    ['underline', 'menu.underline', 'formatUnderline', `${M}U`, 'U'],
    ['strike', 'menu.strike', 'formatStrike', `${S}X`, 'S'],
    ['code', 'menu.inlineCode', 'formatCode', `${M}E`, '`'],
    ['link', 'menu.link', 'formatLink', `${M}K`, ''],
    ['clear', 'menu.clearFormat', 'formatClear', `${S}R`, 'Tx'],
  ]],
  ['block', [
    ['quote', 'menu.quote', 'formatQuote', `${S}Q`, '❝'],
    ['ul', 'menu.bulletList', 'formatBulletList', `${S}8`, '•'],
    ['ol', 'menu.orderedList', 'formatOrderedList', `${S}9`, '1.'],
    ['task', 'menu.taskList', 'formatTaskList', `${S}7`, '☑'],
    ['codeblock', 'menu.codeBlock', 'formatCodeBlock', `${S}K`, '{ }'],
    ['table', 'menu.table', 'formatTable', `${S}T`, '⊞'],
    ['rule', 'menu.rule', 'formatRule', '', '―'],
  ]],
  ['export', [
    ['html', 'menu.exportHtml', 'exportHtml', `${S}H`, 'HTML'],
    ['pdf', 'menu.exportPdf', 'exportPdf', `${S}P`, 'PDF'],
    ['docx', 'menu.exportDocx', 'exportDocx', `${S}D`, 'DOCX'],
    ['png', 'menu.exportPng', 'exportPng', `${S}G`, 'PNG'],
  ]],
  ['search', [
    ['find', 'menu.find', 'find', `${M}F`, '🔍'],
    ['findReplace', 'menu.findReplace', 'findReplace', `${M}H`, '⇄'],
  ]],
];

/** The tools in toolbar order. */
export const TOOLS: readonly Tool[] = GROUPS.flatMap(([group, rows]) =>
  rows.map(([id, labelKey, command, accel, icon]) => ({ id, group, labelKey, command, accel, icon })),
);

export const TOOL_GROUPS: readonly ToolGroup[] = GROUPS.map(([group]) => group);

/** The tooltip and accessible name: the label, then the accelerator in full-width parentheses. */
export function toolLabel(label: string, accel: string): string {
  return accel ? `${label}（${accel}）` : label;
}

export interface ToolState {
  readonly enabled: boolean;
  readonly active: boolean;
}

export type ToolStates = Readonly<Record<string, ToolState>>;

const FORMAT_GROUPS: ReadonlySet<ToolGroup> = new Set(['heading', 'text', 'block']);

/**
 * Every tool's state: nothing without a document; formatting only in "edit" and "mixed" with a
 * rich state, enabled when its command applies to the selection and pressed when it is in force.
 */
export function toolStates(input: { hasDocument: boolean; mode: EditMode; rich: EditorState | null }): ToolStates {
  const states: Record<string, ToolState> = {};
  const formatting = input.hasDocument && (input.mode === 'edit' || input.mode === 'mixed') && input.rich !== null;
  for (const tool of TOOLS) {
    if (!input.hasDocument) {
      states[tool.id] = { enabled: false, active: false };
      continue;
    }
    if (!FORMAT_GROUPS.has(tool.group)) {
      states[tool.id] = { enabled: true, active: false };
      continue;
    }
    const action = FORMAT_COMMANDS[tool.command] as FormatAction;
    if (!formatting) {
      states[tool.id] = { enabled: false, active: false };
      continue;
    }
    const state = input.rich!;
    // The link prompt is not asked in a dry run: a selection that would ask counts as applicable.
    const enabled = formatCommand(action, { ask: () => null })(state);
    states[tool.id] = { enabled, active: formatActive(state, action) };
  }
  return states;
}

/** Equal tool states (so the toolbar renders only on a change). */
export function sameToolStates(a: ToolStates, b: ToolStates): boolean {
  for (const tool of TOOLS) {
    const x = a[tool.id];
    const y = b[tool.id];
    if (x?.enabled !== y?.enabled || x?.active !== y?.active) return false;
  }
  return true;
}
