import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';

import { highlightRange, mergeHits } from './sourceMarks';

describe('mergeHits', () => {
  it.each([
    ['empty', [], null, []],
    ['apart', [{ from: 0, to: 2 }, { from: 5, to: 7 }], 1, [{ from: 0, to: 2, active: false }, { from: 5, to: 7, active: true }]],
    ['touching', [{ from: 0, to: 2 }, { from: 2, to: 4 }], 0, [{ from: 0, to: 4, active: true }]],
    ['overlapping, unsorted', [{ from: 6, to: 9 }, { from: 1, to: 3 }, { from: 2, to: 7 }], 0, [{ from: 1, to: 9, active: true }]],
    ['nested', [{ from: 0, to: 10 }, { from: 3, to: 4 }], 1, [{ from: 0, to: 10, active: true }]],
    ['reversed range', [{ from: 4, to: 1 }], null, [{ from: 1, to: 4, active: false }]],
  ])('%s', (_name, hits, active, merged) => {
    expect(mergeHits(hits, active)).toEqual(merged);
  });
});

describe('highlightRange', () => {
  const doc = Text.of(['one', 'two', 'three']);

  it.each([
    [{ first: 2, last: 3 }, { from: 4, to: 8 }],
    [{ first: 3, last: 1 }, { from: 0, to: 8 }],
    [{ first: 0, last: 99 }, { from: 0, to: 8 }],
    [null, null],
  ])('lines %j', (lines, range) => {
    expect(highlightRange(doc, lines)).toEqual(range);
  });
});
