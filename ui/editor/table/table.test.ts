import type { Command } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { editingKeys } from '../editingKeys';
import { markedState, runMarked } from '../commands/markedDoc';
import type { TableOp } from './grid';
import { canRunTableOp, tableOpCommand } from './tableModel';

// Documents are Markdown with "‸" for the caret and "⟦" … "⟧" for a selection; null: does not apply.
const T = (...rows: string[]) => rows.join('\n');
/** Pipe tables without their padding: the writer pads cells to the column width. */
const normal = (md: string | null) => md?.replace(/ +\|/g, ' |').replace(/\| +/g, '| ').replace(/-+/g, '-') ?? null;

describe('table operations on the document', () => {
  test.each<[name: string, before: string, op: TableOp, after: string | null]>([
    [
      'a row above the header row becomes the header row',
      T('| ‸a | b |', '| - | - |', '| c | d |'),
      { kind: 'insert-row', side: 'above' },
      T('| ‸  |   |', '| - | - |', '| a | b |', '| c | d |'),
    ],
    [
      'alignment is written into the delimiter row',
      T('| a | ‸b |', '| - | - |', '| c | d |'),
      { kind: 'align', align: 'center' },
      T('| a | ‸b |', '| - | :-: |', '| c | d |'),
    ],
    [
      'a new row takes the column alignments',
      T('| a | b |', '| :- | -: |', '| ‸c | d |'),
      { kind: 'insert-row', side: 'below' },
      T('| a | b |', '| :- | -: |', '| c | d |', '| ‸  |   |'),
    ],
    [
      'moving the header row down keeps a header row',
      T('| ‸a |', '| - |', '| b |'),
      { kind: 'move-row', side: 'down' },
      T('| b |', '| - |', '| ‸a |'),
    ],
    [
      '3 × 3 to 2 × 4',
      T('| a | b | c |', '| - | - | - |', '| d | e | f |', '| g | h | ‸i |'),
      { kind: 'resize', rows: 2, columns: 4 },
      T('| a | b | c |   |', '| - | - | - | - |', '| d | e | ‸f |   |'),
    ],
    ['the only row cannot go', T('| ‸a | b |', '| - | - |'), { kind: 'delete-row' }, null],
    ['deleting the table leaves an empty paragraph', T('x', '', '| ‸a |', '| - |', '', 'y'), { kind: 'delete-table' }, T('x', '', '‸', '', 'y')],
    ['outside a table nothing runs', 'pl‸ain', { kind: 'insert-row', side: 'below' }, null],
  ])('%s', (_name, before, op, after) => {
    expect(normal(runMarked(before, tableOpCommand(op)))).toBe(normal(after));
  });

  test('the menu knows which operations are refused at the caret', () => {
    const state = markedState(T('| a | b |', '| - | - |', '| ‸c | d |'));
    const refused = (op: TableOp) => !canRunTableOp(state, op);
    expect([refused({ kind: 'delete-row' }), refused({ kind: 'move-row', side: 'down' }), refused({ kind: 'move-column', side: 'left' })]).toEqual([false, true, true]);
  });
});

const keys = editingKeys();
const key = (name: string): Command => keys[name]!;

describe('keys in and around tables', () => {
  test.each<[name: string, before: string, key: string, after: string | null]>([
    ['Tab goes to the next cell and selects its text', T('| ‸a | bb |', '| - | - |'), 'Tab', T('| a | ⟦bb⟧ |', '| - | - |')],
    ['Tab at a row end goes to the next row', T('| a | ‸b |', '| - | - |', '| c | d |'), 'Tab', T('| a | b |', '| - | - |', '| ⟦c⟧ | d |')],
    ['Tab in the last cell adds a row', T('| a | ‸b |', '| - | - |'), 'Tab', T('| a | b |', '| - | - |', '| ‸ |  |')],
    ['Shift+Tab goes back a row', T('| a | b |', '| - | - |', '| ‸c | d |'), 'Shift-Tab', T('| a | ⟦b⟧ |', '| - | - |', '| c | d |')],
    ['Shift+Tab in the first cell stays', T('| ‸a | b |', '| - | - |'), 'Shift-Tab', T('| ‸a | b |', '| - | - |')],
    ['Enter goes down a row', T('| ‸a | b |', '| - | - |', '| c | d |'), 'Enter', T('| a | b |', '| - | - |', '| ‸c | d |')],
    ['Enter in the last row adds one', T('| a | b |', '| - | - |', '| c | d‸ |'), 'Enter', T('| a | b |', '| - | - |', '| c | d |', '|  | ‸ |')],
    ['Shift+Enter adds no break in a cell', T('| a‸ |', '| - |'), 'Shift-Enter', T('| a‸ |', '| - |')],
    ['Mod+Enter leaves the table into a new paragraph', T('| a‸ |', '| - |'), 'Mod-Enter', T('| a |', '| - |', '', '‸')],
    ['Backspace at a cell start joins nothing', T('| a | ‸b |', '| - | - |'), 'Backspace', T('| a | ‸b |', '| - | - |')],
    ['Delete at a cell end joins nothing', T('| a‸ | b |', '| - | - |'), 'Delete', T('| a‸ | b |', '| - | - |')],
    ['Backspace in an empty paragraph after a table removes it', T('| a |', '| - |', '', '‸'), 'Backspace', T('| a‸ |', '| - |')],
    ['Backspace after a table moves the caret into it', T('| a |', '| - |', '', '‸x'), 'Backspace', T('| a‸ |', '| - |', '', 'x')],
    ['Delete before a table moves the caret into it', T('x‸', '', '| a |', '| - |'), 'Delete', T('x', '', '| ‸a |', '| - |')],
    [
      'a selection across cells is cleared cell by cell',
      T('| a⟦a | bb |', '| - | - |', '| cc | d⟧d |'),
      'Backspace',
      T('| a‸ |  |', '| - | - |', '|  | d |'),
    ],
    ['outside tables the keys do what they did', 'a‸', 'Tab', 'a  ‸'],
  ])('%s', (_name, before, name, after) => {
    expect(normal(runMarked(before, key(name)))).toBe(normal(after));
  });
});
