import { describe, expect, test } from 'vitest';

import { fuzzyScore, rankNoteNames, wikiQueryAt } from './wikiSuggest';

describe('note-name suggestions', () => {
  test.each([
    ['see [[Pro', { query: 'Pro', start: 4 }],
    ['[[', { query: '', start: 0 }],
    ['a [[[x', null],
    ['[[a|alias', null],
    ['[[a#part', null],
    ['[[done]] and', null],
  ])('%j → %j', (text, expected) => {
    expect(wikiQueryAt(text)).toEqual(expected);
  });

  test('the fuzzy rule: adjacent letters at a word start score above skipped ones; a longer query never matches', () => {
    expect(fuzzyScore('rd', 'x-rd.md')).toBeCloseTo(11.61, 2);
    expect(fuzzyScore('rd', 'readme.md')).toBeCloseTo(4.67, 2);
    expect(fuzzyScore('readmes', 'readme')).toBeNull();
    expect(fuzzyScore('zq', 'readme')).toBeNull();
  });

  test('at most eight, blanks and duplicates removed, best first', () => {
    const names = ['Project plan', 'project plan', ' ', 'Plans', 'Other', ...Array.from({ length: 10 }, (_, i) => `plan ${i}`), 'Project plan'];
    const ranked = rankNoteNames(names, 'plan');
    expect(ranked).toHaveLength(8);
    expect(new Set(ranked).size).toBe(8);
    expect(ranked).not.toContain('Other');
    expect(rankNoteNames(['b', 'a', 'a'], '')).toEqual(['a', 'b']);
  });
});
