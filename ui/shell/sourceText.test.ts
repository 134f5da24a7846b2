import { ChangeSet, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';

import {
  applyChangesToReported,
  caretReport,
  editorTextOf,
  normalizeInsertedText,
  offsetOfPosition,
  reportedText,
  toEditorOffset,
  toGivenOffset,
} from './sourceText';

const docOf = (text: string) => Text.of(text.split('\n'));

describe('line endings', () => {
  it.each([
    ['LF', 'a\nb\n', 'a\nb\n', false],
    ['CRLF', 'a\r\nb\r\n', 'a\nb\n', true],
    ['lone CR kept', 'a\rb\r\nc', 'a\rb\nc', true],
    ['none', 'abc', 'abc', false],
  ])('%s round-trips', (_name, value, text, crlf) => {
    expect(editorTextOf(value)).toEqual({ text, crlf });
    expect(reportedText(text, crlf)).toBe(value);
  });

  it('normalises inserted line breaks', () => {
    expect(normalizeInsertedText('a\r\nb\rc\nd')).toBe('a\nb\nc\nd');
  });

  it('converts offsets between the two forms', () => {
    const given = 'ab\r\ncd\r\n\r\nef';
    const doc = docOf(editorTextOf(given).text);
    for (let pos = 0; pos <= doc.length; pos += 1) {
      const offset = toGivenOffset(doc, pos, true);
      expect(given.slice(0, offset).replace(/\r\n/g, '\n')).toBe(doc.sliceString(0, pos));
      expect(toEditorOffset(doc, offset, true)).toBe(pos);
    }
    expect(toEditorOffset(doc, 3, true)).toBe(2);
    expect(toEditorOffset(doc, 999, true)).toBe(doc.length);
    expect(toEditorOffset(doc, -4, true)).toBe(0);
    expect(toGivenOffset(doc, 4, false)).toBe(4);
  });
});

describe('applyChangesToReported', () => {
  /** A small deterministic generator, so that a failure can be replayed. */
  function random(seed: number) {
    let state = seed;
    return (n: number) => {
      state = (state * 1103515245 + 12345) & 0x7fffffff;
      return state % n;
    };
  }

  it.each([
    ['LF', 'ab\ncd\n\nef', false],
    ['CRLF', 'ab\r\ncd\r\n\r\nef\rg', true],
  ])('follows random multi-range edits of a %s text', (_name, given, crlf) => {
    const next = random(7);
    const pieces = ['', 'x', '\n', 'yz\n', '\r', '\n\n'];
    let doc = docOf(editorTextOf(given).text);
    let reported = given;
    for (let round = 0; round < 300; round += 1) {
      const specs = [];
      let at = 0;
      for (let k = 0; k < 1 + next(3) && at <= doc.length; k += 1) {
        const from = at + next(Math.max(1, doc.length - at + 1));
        const to = Math.min(doc.length, from + next(4));
        specs.push({ from, to, insert: pieces[next(pieces.length)]! });
        at = to + 1;
      }
      const changes = ChangeSet.of(specs, doc.length, '\n');
      reported = applyChangesToReported(reported, changes, doc, crlf);
      doc = changes.apply(doc);
      expect(reported).toBe(reportedText(doc.toString(), crlf));
    }
  });
});

describe('caret positions', () => {
  const doc = docOf('first\nx😀y\ncr\r\n\nlast');

  it.each([
    [0, { line: 1, column: 1, lines: 5 }],
    [5, { line: 1, column: 6, lines: 5 }],
    [9, { line: 2, column: 3, lines: 5 }],
    [13, { line: 3, column: 3, lines: 5 }],
    [14, { line: 3, column: 3, lines: 5 }],
    [15, { line: 4, column: 1, lines: 5 }],
  ])('caret at %d', (head, report) => {
    expect(caretReport(doc, head)).toEqual(report);
  });

  it.each([
    [{ line: 1, column: 1 }, 0],
    [{ line: 1, column: 99 }, 5],
    [{ line: 2, column: 3 }, 9],
    [{ line: 3, column: 9 }, 13],
    [{ line: 0, column: 0 }, 0],
    [{ line: 99, column: 2 }, 17],
    [{ line: 4, column: 5 }, 15],
  ])('position %j', (position, offset) => {
    expect(offsetOfPosition(doc, position)).toBe(offset);
  });
});
