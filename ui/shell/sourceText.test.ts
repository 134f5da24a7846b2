import { ChangeSet, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';

import { caretReport, LineBreaks, normalizeInsertedText, offsetOfPosition } from './sourceText';

const docOf = (text: string) => Text.of(text.split('\n'));

/** Texts breaking their lines each way, and mixed. */
const TEXTS: [string, string, string][] = [
  ['LF', 'ab\ncd\n\nef', 'ab\ncd\n\nef'],
  ['CRLF', 'ab\r\ncd\r\n\r\nef', 'ab\ncd\n\nef'],
  ['CR', 'ab\rcd\r\ref\r', 'ab\ncd\n\nef\n'],
  ['none', 'abc', 'abc'],
  ['a lone CR among CRLF', 'a\rb\r\nc\r\n', 'a\nb\nc\n'],
  ['CRLF and LF among CR', 'a\rb\r\nc\nd\re\r', 'a\nb\nc\nd\ne\n'],
];

describe('line breaks', () => {
  it.each(TEXTS)('%s: the editor holds "\\n" breaks and the text comes back as given', (_name, given, text) => {
    const { text: held, breaks } = LineBreaks.of(given);
    expect(held).toBe(text);
    expect(breaks.given(held)).toBe(given);
  });

  it.each(TEXTS)('%s: offsets convert both ways', (_name, given) => {
    const { text, breaks } = LineBreaks.of(given);
    const doc = docOf(text);
    for (let pos = 0; pos <= doc.length; pos += 1) {
      const offset = breaks.toGiven(doc, pos);
      expect(given.slice(0, offset).replace(/\r\n?/g, '\n')).toBe(doc.sliceString(0, pos));
      expect(breaks.toEditor(doc, offset)).toBe(pos);
    }
    expect(breaks.toEditor(doc, given.length + 9)).toBe(doc.length);
    expect(breaks.toEditor(doc, -4)).toBe(0);
  });

  it('puts an offset between a CR and its LF at the end of its line', () => {
    const { text, breaks } = LineBreaks.of('ab\r\ncd');
    expect(breaks.toEditor(docOf(text), 3)).toBe(2);
  });

  it('normalises inserted line breaks', () => {
    expect(normalizeInsertedText('a\r\nb\rc\nd')).toBe('a\nb\nc\nd');
  });
});

describe('edits carried into the given text', () => {
  /** A small deterministic generator, so that a failure can be replayed. */
  function random(seed: number) {
    let state = seed;
    return (n: number) => {
      state = (state * 1103515245 + 12345) & 0x7fffffff;
      return state % n;
    };
  }

  it.each(TEXTS)('%s: random multi-range edits keep the breaks not touched', (name, given) => {
    const next = random(7);
    const pieces = ['', 'x', '\n', 'yz\n', '\n\n'];
    let { text, breaks } = LineBreaks.of(given);
    let doc = docOf(text);
    let reported = given;
    const uniform = !name.includes(' ');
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
      ({ text: reported, breaks } = breaks.apply(reported, changes, doc));
      doc = changes.apply(doc);
      expect(reported).toBe(breaks.given(doc.toString()));
      // Offsets still agree with the text as it is now.
      expect(breaks.toGiven(doc, doc.length)).toBe(reported.length);
      if (uniform) expect(LineBreaks.of(reported).text).toBe(doc.toString());
    }
  });

  it.each([
    ['a character typed on a line', 'one\rtwo\rthree\r', { from: 4, insert: 'X' }, 'one\rXtwo\rthree\r'],
    ['a new line in a CR text', 'one\rtwo\r', { from: 3, insert: '\n' }, 'one\r\rtwo\r'],
    ['a new line in a CRLF text with a lone CR', 'a\rb\r\nc\r\n', { from: 3, insert: '\n' }, 'a\rb\r\n\r\nc\r\n'],
    ['a break written otherwise removed', 'a\rb\r\nc\r\n', { from: 1, to: 2 }, 'ab\r\nc\r\n'],
    ['text before a break written otherwise', 'a\rb\nc\nd\n', { from: 0, insert: 'zz' }, 'zza\rb\nc\nd\n'],
  ])('%s changes only that', (_name, given, change, expected) => {
    const { text, breaks } = LineBreaks.of(given);
    const doc = docOf(text);
    expect(breaks.apply(given, ChangeSet.of([change], doc.length, '\n'), doc).text).toBe(expected);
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
