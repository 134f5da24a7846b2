import { describe, expect, test } from 'vitest';

import { fuzzyMatch } from './fuzzyName';

describe('the fuzzy name rule', () => {
  test.each([
    // query, name, score, highlighted ranges
    ['rd', 'x-rd.md', 11.61, [[2, 4]]],
    ['rd', 'readme.md', 4.67, [[0, 1], [3, 4]]],
    ['RD', 'x-rd.md', 11.61, [[2, 4]]],
    [' rd ', 'X-RD.MD', 11.61, [[2, 4]]],
    ['n', 'notes', 6.9, [[0, 1]]],
    ['plan', 'Project plan.md', 4.2, [[0, 1], [9, 12]]],
    ['笔记', '读书笔记.md', 5.61, [[2, 4]]],
  ])('%j in %j scores %d', (query, name, score, ranges) => {
    const match = fuzzyMatch(query, name);
    expect(match?.score).toBeCloseTo(score, 2);
    expect(match?.ranges).toEqual(ranges);
  });

  test.each([
    ['', 'readme.md'],
    ['   ', 'readme.md'],
    ['readmes', 'readme'],
    ['zq', 'readme'],
    ['dr', 'x-rd'],
  ])('%j does not match %j', (query, name) => {
    expect(fuzzyMatch(query, name)).toBeNull();
  });

  test('a letter whose lower case is longer keeps the offsets of the name as given', () => {
    // "İ" lowers to two code units; the match after it must still land on the right letters.
    expect(fuzzyMatch('ab', 'İab')?.ranges).toEqual([[1, 3]]);
  });
});
