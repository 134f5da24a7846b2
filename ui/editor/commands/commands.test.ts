import { describe, expect, test } from 'vitest';

import { formatActive, formatCommand, liftListItem, sinkListItem, type FormatAction, type FormatOptions } from './index';
import { markedState, runMarked } from './markedDoc';

// Documents are Markdown with "‸" for the caret and "⟦" … "⟧" for a selection; null: does not apply.
type Case = [name: string, before: string, action: FormatAction, after: string | null, options?: FormatOptions];

const run = (before: string, action: FormatAction, options?: FormatOptions) => runMarked(before, formatCommand(action, options));

describe('inline formats', () => {
  test.each<Case>([
    ['bold a word', 'a ⟦word⟧ here', 'bold', 'a ⟦**word**⟧ here'],
    ['bold off again', 'a ⟦**word**⟧ here', 'bold', 'a ⟦word⟧ here'],
    ['italic', '⟦one⟧ two', 'italic', '⟦*one*⟧ two'],
    ['underline is written as HTML', '⟦one⟧ two', 'underline', '⟦<u>one</u>⟧ two'],
    ['strike', '⟦one⟧ two', 'strike', '⟦~~one~~⟧ two'],
    ['code over bold drops the bold', '**⟦bold⟧**', 'code', '⟦`bold`⟧'],
    ['code over italic drops the italic, strike stays', '~~*⟦both⟧*~~', 'code', '⟦~~`both`~~⟧'],
    ['bold cannot go onto code', '`⟦code⟧`', 'bold', null],
    ['italic cannot go onto bold code read from a file', '**`⟦code⟧`**', 'italic', null],
    ['strike goes onto bold code read from a file', '**`⟦code⟧`**', 'strike', '⟦**~~`code`~~**⟧'],
    ['no marks inside a code block', '```\nco⟦d⟧e\n```', 'bold', null],
    ['a caret stores the mark for typing', 'te‸xt', 'bold', 'te‸xt'],
  ])('%s', (_name, before, action, after) => {
    expect(run(before, action)).toBe(after);
  });
});

describe('blocks', () => {
  test.each<Case>([
    ['heading 2', 'Ti‸tle', 'heading-2', '## Ti‸tle'],
    ['the same level again is a paragraph', '## Ti‸tle', 'heading-2', 'Ti‸tle'],
    ['another level changes it', '## Ti‸tle', 'heading-4', '#### Ti‸tle'],
    ['heading in a list item', '- it‸em', 'heading-1', '- # it‸em'],
    ['no heading inside code', '```\nco‸de\n```', 'heading-1', null],
    ['paragraph from a heading', '### He‸ad', 'paragraph', 'He‸ad'],
    ['a paragraph is already one', 'pl‸ain', 'paragraph', null],
    ['a code block becomes one paragraph per line', '```js\none\ntw‸o\n```', 'paragraph', 'one\n\ntw‸o'],
    ['quote wraps', 'quo‸ted', 'quote', '> quo‸ted'],
    ['quote lifts out again', '> quo‸ted', 'quote', 'quo‸ted'],
    ['code block from a paragraph', 'some ‸code', 'code-block', '```\nsome ‸code\n```'],
    ['code block back to paragraphs', '```\na\n‸b\n```', 'code-block', 'a\n\n‸b'],
    [
      'a selection over blocks joins their selected text into one code block',
      'keep⟦one\n\ntwo\n\nthree⟧rest',
      'code-block',
      'keep\n\n```\none\ntwo\nthree‸\n```\n\nrest',
    ],
    ['a table after the block, caret in the first cell', 'te‸xt\n\nnext', 'table', 'text\n\n| ‸ |   |\n| - | - |\n|   |   |\n\nnext'],
    ['a 1 × 3 table', 'te‸xt', 'table', 'text\n\n| ‸ |   |   |\n| - | - | - |', { table: { rows: 1, columns: 3 } }],
    ['a rule and an empty paragraph after the block', 'te‸xt\n\nnext', 'rule', 'text\n\n***\n\n‸\n\nnext'],
    ['clear removes marks and headings', '## a ⟦**b** *c*⟧', 'clear', 'a ⟦b c⟧'],
    ['clear on plain text does not apply', 'pl‸ain', 'clear', null],
  ])('%s', (_name, before, action, after, options) => {
    expect(run(before, action, options)).toBe(after);
  });
});

describe('lists', () => {
  test.each<Case>([
    ['bullet list wraps', 'it‸em', 'bullet-list', '- it‸em'],
    ['two paragraphs become two items', '⟦one\n\ntwo⟧', 'ordered-list', '1. ⟦one\n2. two⟧'],
    ['the same kind lifts out', '- a\n- b‸\n- c', 'bullet-list', '- a\n\nb‸\n\n- c'],
    ['the other kind changes the list', '- a‸\n- b', 'ordered-list', '1. a‸\n2. b'],
    ['task list on items makes them unchecked tasks', '- a‸\n- [x] b', 'task-list', '- [ ] a‸\n- [x] b'],
    ['task list on all-task items makes them plain', '- [ ] ⟦a\n- [x] b⟧', 'task-list', '- ⟦a\n- b⟧'],
    ['task list on paragraphs and headings', '⟦one\n\n# two⟧', 'task-list', '- [ ] ⟦one\n- [ ] two⟧'],
    ['task list does not apply to a quote', '> quo‸te', 'task-list', null],
  ])('%s', (_name, before, action, after) => {
    expect(run(before, action)).toBe(after);
  });

  test.each([
    ['Tab nests an item into the previous one', '- a\n- b‸', sinkListItem, '- a\n  - b‸'],
    ['an ordered list nests as ordered', '1. a\n2. b‸', sinkListItem, '1. a\n   1. b‸'],
    ['the first item cannot be nested', '- a‸\n- b', sinkListItem, null],
    ['Shift+Tab lifts a nested item one level', '- a\n  - b‸', liftListItem, '- a\n- b‸'],
    ['Shift+Tab on a top item leaves the list', '- a‸', liftListItem, 'a‸'],
    ['no item, no lift', 'pl‸ain', liftListItem, null],
  ])('%s', (_name, before, command, after) => {
    expect(runMarked(before, command)).toBe(after);
  });
});

describe('links', () => {
  const ask = (answer: string | null) => () => answer;
  test.each<Case>([
    ['an address links to itself', 'call ⟦tel:+123⟧ now', 'link', 'call ⟦<tel:+123>⟧ now'],
    ['other text asks for the target', 'a ⟦word⟧', 'link', 'a ⟦[word](https://x.test/)⟧', { ask: ask(' https://x.test/ ') }],
    ['a cancelled prompt changes nothing', 'a ⟦word⟧', 'link', 'a ⟦word⟧', { ask: ask(null) }],
    ['a caret in a link removes the whole link', '[a **b‸c** d](u)', 'link', 'a **b**‸**c** d'],
    ['a caret outside any link does not apply', 'pl‸ain', 'link', null],
  ])('%s', (_name, before, action, after, options) => {
    expect(run(before, action, options)).toBe(after);
  });
});

describe('toolbar states', () => {
  test.each<[string, FormatAction, boolean]>([
    ['**bo‸ld**', 'bold', true],
    ['plain‸', 'bold', false],
    ['## He‸ad', 'heading-2', true],
    ['* [ ] ta‸sk', 'task-list', true],
    ['1. it‸em', 'ordered-list', true],
    ['> quo‸te', 'quote', true],
  ])('%s: %s is %s', (doc, action, active) => {
    expect(formatActive(markedState(doc), action)).toBe(active);
  });
});
