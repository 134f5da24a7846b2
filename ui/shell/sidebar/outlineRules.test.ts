import { describe, expect, test } from 'vitest';

import { markdownToDoc } from '../../markdown/index';
import { activeHeading, filterOutline, outlineItems, outlineTree } from './outlineRules';

const DOC = ['# One', '', 'text', '', '## Two', '', '### Three', '', '##', '', '> # quoted', '', '# Four `code`', '', '## Five two'].join('\n');

describe('the outline', () => {
  const items = outlineItems(markdownToDoc(DOC));

  test('lists the top-level headings with level, text and block index (a heading in a quote is not one)', () => {
    expect(items).toEqual([
      { index: 0, level: 1, text: 'One' },
      { index: 2, level: 2, text: 'Two' },
      { index: 3, level: 3, text: 'Three' },
      { index: 4, level: 2, text: '' },
      { index: 6, level: 1, text: 'Four code' },
      { index: 7, level: 2, text: 'Five two' },
    ]);
  });

  test.each([
    // collapsed block indexes, rows shown as depth:text
    [[], ['0:One', '1:Two', '2:Three', '1:', '0:Four code', '1:Five two']],
    [[2], ['0:One', '1:Two', '1:', '0:Four code', '1:Five two']],
    [[0], ['0:One', '0:Four code', '1:Five two']],
    [[0, 2], ['0:One', '0:Four code', '1:Five two']],
  ])('collapsed %j hides the subheadings below', (collapsed, rows) => {
    expect(outlineTree(items, new Set(collapsed)).map((row) => `${row.depth}:${row.item.text}`)).toEqual(rows);
  });

  test('only headings with children have a caret', () => {
    expect(outlineTree(items, new Set()).map((row) => row.hasChildren)).toEqual([true, true, false, false, true, false]);
  });

  test.each([
    // caret block, active heading
    [0, 0],
    [1, 0],
    [4, 4],
    [5, 4],
    [99, 7],
  ])('the caret in block %d makes heading %d active', (block, active) => {
    expect(activeHeading(items, block)).toBe(active);
  });

  test('nothing is active above the first heading', () => {
    expect(activeHeading(outlineItems(markdownToDoc('text\n\n# Later')), 0)).toBeNull();
  });

  test('a query lists matching headings flat, every occurrence marked, ignoring case', () => {
    const rows = filterOutline(items, ' TWO ');
    expect(rows.map((row) => [row.item.text, row.depth, row.hits])).toEqual([
      ['Two', 1, [[0, 3]]],
      ['Five two', 1, [[5, 8]]],
    ]);
    expect(filterOutline(items, 'o').find((row) => row.item.text === 'Four code')?.hits).toEqual([[1, 2], [6, 7]]);
    expect(filterOutline(items, 'nothing')).toEqual([]);
  });
});
