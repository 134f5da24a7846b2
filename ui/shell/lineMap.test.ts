import { describe, expect, it } from 'vitest';

import {
  blockIndexAtLine,
  blockLinesCache,
  blocksForSourceLines,
  buildSourceLineMap,
  mapEntries,
  caretToSourcePosition,
  codePointLength,
  countLines,
  frontMatterLineCount,
  lineAtScrollTop,
  lineMetricsFrom,
  markerPrefix,
  matchLineByText,
  normalizeForMatch,
  richScrollTarget,
  ScrollEchoGuard,
  scrollTopForLine,
  sourceLinesForBlocks,
  sourceScrollTarget,
  sourceToRichTarget,
  splitBlockLines,
  totalLineCount,
  type BlockLines,
} from './lineMap';

/**
 * A small document after a three-line front matter:
 *   4 # Title            block 0
 *   6 - one              block 1
 *   7 - **two** words
 *   8   - [x] nested task
 *  10 ```js              block 2
 *  11     indented code
 *  12 # not a heading
 *  13 ```
 *  15 | a | b |          block 3
 *  16 | - | - |
 *  17 | c | d |
 *  19 > quoted **text**  block 4
 */
const blocks: BlockLines[] = [
  { kind: 'other', lines: ['# Title'] },
  { kind: 'other', lines: ['- one', '- **two** words', '  - [x] nested task'] },
  { kind: 'codeBlock', lines: ['```js', '    indented code', '# not a heading', '```'] },
  { kind: 'table', lines: ['| a | b |', '| - | - |', '| c | d |'] },
  { kind: 'other', lines: ['> quoted **text**'] },
];
const FM = 3;
const map = buildSourceLineMap(blocks, FM);
const EMPTY = buildSourceLineMap([], 0);

describe('markerPrefix', () => {
  it.each([
    ['plain text', ''],
    ['# Heading', '# '],
    ['###### six', '###### '],
    ['####### seven', ''],
    ['#nospace', ''],
    ['> quote', '> '],
    ['>>> deep', '>>> '],
    ['> > two', '> > '],
    ['- item', '- '],
    ['* item', '* '],
    ['+ item', '+ '],
    ['12. item', '12. '],
    ['3) item', '3) '],
    ['1234567890. too long', ''],
    ['- [ ] todo', '- [ ] '],
    ['- [X] done', '- [X] '],
    ['  - [x] nested', '  - [x] '],
    ['\t- tabbed', '\t- '],
    ['> - quoted item', '> - '],
    ['        eight spaces', '        '],
    ['| a | b |', '| '],
    ['|a|', '|'],
    ['---', ''],
    ['-not a list', ''],
  ])('%j', (line, prefix) => {
    expect(markerPrefix(line)).toBe(prefix);
  });
});

describe('text helpers', () => {
  it('counts code points, not UTF-16 units', () => {
    expect(codePointLength('a😀b')).toBe(3);
    expect(codePointLength('汉字')).toBe(2);
    expect(codePointLength('\ud800')).toBe(1);
  });

  it('normalises away blanks and markup punctuation', () => {
    expect(normalizeForMatch(' **Bold** [link](http://x.y/z) `c` #1 > a|b \\ ~ _ - : . ')).toBe('Boldlinkhttpxyzc1ab');
  });

  it.each([
    ['forward from the guess', ['one', 'two words', 'three words'], 1, 'three w', 2],
    ['backward when nothing follows', ['one', 'alpha beta', 'three'], 2, 'alpha', 1],
    ['line shorter than the caret text', ['- abc', 'other'], 0, 'abcdef', 0],
    ['marker prefix ignored', ['text', '- [x] done item'], 0, 'done it', 1],
    ['too short to tell', ['ab', 'ab'], 1, 'ab', null],
    ['no match', ['alpha', 'beta'], 0, 'gamma', null],
    ['markup-only lines never match', ['> ', '---', 'real text'], 0, 'real', 2],
  ])('matchLineByText: %s', (_name, lines, from, text, expected) => {
    expect(matchLineByText(lines, from, text)).toBe(expected);
  });

  it('splits blocks at every line break the engine reads, without trailing breaks', () => {
    expect(splitBlockLines('a\r\nb\n\n')).toEqual(['a', 'b']);
    expect(splitBlockLines('a\rb\r\r')).toEqual(['a', 'b']);
    expect(splitBlockLines('a\r\rb\nc')).toEqual(['a', '', 'b', 'c']);
    expect(splitBlockLines('')).toEqual(['']);
  });

  it.each([
    ['', 1],
    ['a\nb', 2],
    ['a\r\nb\r\n', 3],
    ['a\rb\r', 3],
    ['a\r\rb\r\nc\nd', 5],
  ])('%j has %d lines', (text, count) => {
    expect(countLines(text)).toBe(count);
  });

  it('caches block lines per block object', () => {
    let calls = 0;
    const lines = blockLinesCache((block: { md: string }) => {
      calls += 1;
      return block.md;
    });
    const a = { md: 'x\ny\n' };
    expect(lines(a)).toEqual(['x', 'y']);
    expect(lines(a)).toBe(lines(a));
    expect(lines({ md: 'x\ny\n' })).toEqual(['x', 'y']);
    expect(calls).toBe(2);
  });
});

describe('building the map', () => {
  it('starts after the front matter and leaves one blank line between blocks', () => {
    expect(mapEntries(map).map((e) => e.startLine)).toEqual([4, 6, 10, 15, 19]);
  });

  it.each([
    [null, 0],
    ['', 0],
    ['---\ntitle: x\n---\n', 3],
    ['---\r\ntitle: x\r\n---\r\n', 3],
    ['---\rtitle: x\r---\r', 3],
    ['---\na: 1\n\n---\n\n', 5],
    ['+++\n+++', 2],
  ])('front matter %j has %d lines', (raw, count) => {
    expect(frontMatterLineCount(raw)).toBe(count);
  });

  it.each([
    ['dirty: from the map', map, true, 'ignored', 3, 19],
    ['dirty and empty', EMPTY, true, '', 3, 4],
    ['clean: from the body', map, false, 'a\nb\n', 3, 6],
    ['clean, empty, no front matter', EMPTY, false, '', 0, 1],
  ])('total lines, %s', (_name, m, dirty, body, fm, total) => {
    expect(totalLineCount(m, { dirty, body, frontMatterLines: fm })).toBe(total);
  });

  it('finds the block at a line', () => {
    expect([1, 4, 5, 6, 9, 10, 14, 19, 99].map((l) => blockIndexAtLine(map, l))).toEqual([-1, 0, 0, 1, 1, 2, 2, 4, 4]);
    expect(blockIndexAtLine(EMPTY, 5)).toBe(-1);
  });
});

describe('caretToSourcePosition', () => {
  it.each([
    ['heading', { blockIndex: 0, lineInBlock: 0, colInBlock: 3, lineText: 'Tit' }, { line: 4, column: 6 }],
    ['heading, column past the end', { blockIndex: 0, lineInBlock: 0, colInBlock: 40, lineText: 'Title' }, { line: 4, column: 8 }],
    ['list item by text', { blockIndex: 1, lineInBlock: 1, colInBlock: 3, lineText: 'two' }, { line: 7, column: 6 }],
    ['nested task by text', { blockIndex: 1, lineInBlock: 0, colInBlock: 6, lineText: 'nested' }, { line: 8, column: 15 }],
    ['short text: visual line', { blockIndex: 1, lineInBlock: 1, colInBlock: 1, lineText: 't' }, { line: 7, column: 4 }],
    ['code: after the fence, own indentation kept', { blockIndex: 2, lineInBlock: 0, colInBlock: 6, lineText: '    in' }, { line: 11, column: 7 }],
    ['code: "#" is code', { blockIndex: 2, lineInBlock: 1, colInBlock: 2, lineText: '# ' }, { line: 12, column: 3 }],
    ['code: capped at the last line', { blockIndex: 2, lineInBlock: 9, colInBlock: 0, lineText: '' }, { line: 13, column: 1 }],
    ['table header', { blockIndex: 3, lineInBlock: 0, colInBlock: 1, lineText: 'a' }, { line: 15, column: 4 }],
    ['table body row skips the delimiter', { blockIndex: 3, lineInBlock: 1, colInBlock: 0, lineText: '' }, { line: 17, column: 3 }],
    ['quote', { blockIndex: 4, lineInBlock: 0, colInBlock: 6, lineText: 'quoted' }, { line: 19, column: 9 }],
  ])('%s', (_name, anchor, position) => {
    expect(caretToSourcePosition(map, anchor)).toEqual(position);
  });

  it('has no position for a block outside the map', () => {
    expect(caretToSourcePosition(map, { blockIndex: 5, lineInBlock: 0, colInBlock: 0, lineText: '' })).toBeNull();
  });

  it('counts columns in code points', () => {
    const m = buildSourceLineMap([{ kind: 'other', lines: ['# 😀😀x'] }], 0);
    expect(caretToSourcePosition(m, { blockIndex: 0, lineInBlock: 0, colInBlock: 2, lineText: '😀😀' })).toEqual({ line: 1, column: 5 });
  });

  it('handles an indented code block', () => {
    const m = buildSourceLineMap([{ kind: 'codeBlock', lines: ['    a', '        b'] }], 0);
    // No fence line to skip; only the four-space block indentation is markup.
    expect(caretToSourcePosition(m, { blockIndex: 0, lineInBlock: 1, colInBlock: 4, lineText: '    ' })).toEqual({ line: 2, column: 9 });
    expect(sourceToRichTarget(m, { line: 2, column: 9 })).toEqual({ blockIndex: 0, lineInBlock: 1, colInBlock: 4, lineText: '    b' });
  });
});

describe('sourceToRichTarget', () => {
  it.each([
    ['heading', { line: 4, column: 6 }, { blockIndex: 0, lineInBlock: 0, colInBlock: 3, lineText: 'Title' }],
    ['inside the marker', { line: 4, column: 1 }, { blockIndex: 0, lineInBlock: 0, colInBlock: 0, lineText: 'Title' }],
    ['blank line after a block', { line: 5, column: 1 }, { blockIndex: 0, lineInBlock: 0, colInBlock: 0, lineText: 'Title' }],
    ['front matter line: first block', { line: 2, column: 3 }, { blockIndex: 0, lineInBlock: 0, colInBlock: 0, lineText: 'Title' }],
    ['nested task', { line: 8, column: 15 }, { blockIndex: 1, lineInBlock: 2, colInBlock: 6, lineText: 'nested task' }],
    ['code line', { line: 11, column: 7 }, { blockIndex: 2, lineInBlock: 0, colInBlock: 6, lineText: '    indented code' }],
    ['code fence', { line: 10, column: 4 }, { blockIndex: 2, lineInBlock: 0, colInBlock: 3, lineText: '```js' }],
    ['table header', { line: 15, column: 4 }, { blockIndex: 3, lineInBlock: 0, colInBlock: 1, lineText: 'a | b |' }],
    ['table delimiter', { line: 16, column: 3 }, { blockIndex: 3, lineInBlock: 0, colInBlock: 0, lineText: '- | - |' }],
    ['table body', { line: 17, column: 99 }, { blockIndex: 3, lineInBlock: 1, colInBlock: 7, lineText: 'c | d |' }],
    ['beyond the end', { line: 40, column: 2 }, { blockIndex: 4, lineInBlock: 0, colInBlock: 0, lineText: 'quoted **text**' }],
  ])('%s', (_name, position, target) => {
    expect(sourceToRichTarget(map, position)).toEqual(target);
  });

  it('round-trips a caret through both directions', () => {
    const target = sourceToRichTarget(map, { line: 7, column: 8 })!;
    const back = caretToSourcePosition(map, {
      blockIndex: target.blockIndex,
      lineInBlock: target.lineInBlock,
      colInBlock: target.colInBlock,
      lineText: target.lineText.slice(0, target.colInBlock),
    });
    expect(back).toEqual({ line: 7, column: 8 });
  });

  it('has no target without blocks', () => {
    expect(sourceToRichTarget(EMPTY, { line: 1, column: 1 })).toBeNull();
  });
});

describe('selection mirroring', () => {
  it.each([
    [{ first: 1, last: 1 }, { first: 0, last: 0 }],
    [{ first: 3, last: 5 }, { first: 1, last: 1 }],
    [{ first: 5, last: 12 }, { first: 1, last: 3 }],
    [{ first: 20, last: 2 }, { first: 0, last: 4 }],
  ])('source lines %j are blocks %j', (lines, span) => {
    expect(blocksForSourceLines(map, lines, FM)).toEqual(span);
  });

  it.each([
    [{ first: 0, last: 0 }, { first: 1, last: 1 }],
    [{ first: 1, last: 2 }, { first: 3, last: 10 }],
    [{ first: 3, last: 1 }, { first: 3, last: 14 }],
  ])('blocks %j are source lines %j', (span, lines) => {
    expect(sourceLinesForBlocks(map, span, FM)).toEqual(lines);
  });

  it('has no range outside the map', () => {
    expect(blocksForSourceLines(EMPTY, { first: 1, last: 1 }, 0)).toBeNull();
    expect(sourceLinesForBlocks(map, { first: 0, last: 9 }, FM)).toBeNull();
  });
});

describe('scroll sync arithmetic', () => {
  const metrics = { lineHeight: 20, paddingTop: 18 };

  it('reads metrics with fallbacks', () => {
    expect(lineMetricsFrom('22.1px', '18px')).toEqual({ lineHeight: 22.1, paddingTop: 18 });
    expect(lineMetricsFrom('normal', '')).toEqual({ lineHeight: 22, paddingTop: 0 });
  });

  it('converts between scroll offsets and editor lines', () => {
    expect(lineAtScrollTop(0, metrics)).toBe(1);
    expect(lineAtScrollTop(118, metrics)).toBe(6);
    expect(scrollTopForLine(6, metrics)).toBe(118);
    expect(scrollTopForLine(0.2, metrics)).toBe(18);
  });

  const boxes = [
    { top: 0, height: 40 },
    { top: 50, height: 90 },
    { top: 150, height: 120 },
    { top: 280, height: 80 },
    { top: 370, height: 30 },
  ];
  const blockBox = (i: number) => boxes[i] ?? null;

  it.each([
    ['inside block 1', 4, { scrollTop: 0, range: 1000 }, 50 + (1 / 3) * 90],
    ['block start', 7, { scrollTop: 0, range: 1000 }, 150],
    ['in the front matter: proportional', -5, { scrollTop: 0, range: 1000 }, null],
    ['clamped to the rich range', 16, { scrollTop: 0, range: 300 }, 300],
  ])('source to rich: %s', (_name, editorLine, rich, target) => {
    const got = richScrollTarget({ map, frontMatterLines: FM, source: { scrollTop: 0, range: 0 }, sourceTopLine: editorLine, rich, blockBox });
    expect(got).toBe(target);
  });

  it('source to rich without blocks is proportional, and small moves are dropped', () => {
    const input = { map: buildSourceLineMap([], 0), frontMatterLines: 0, sourceTopLine: 1, blockBox };
    expect(richScrollTarget({ ...input, source: { scrollTop: 250, range: 1000 }, rich: { scrollTop: 0, range: 400 } })).toBe(100);
    expect(richScrollTarget({ ...input, source: { scrollTop: 250, range: 1000 }, rich: { scrollTop: 99.6, range: 400 } })).toBeNull();
    expect(richScrollTarget({ ...input, source: { scrollTop: 250, range: 0 }, rich: { scrollTop: 30, range: 400 } })).toBe(0);
  });

  it.each([
    ['start of block 2', 2, 150, (10 - FM - 1) * 20 + 18],
    ['half way through block 2', 2, 210, (10 + 2 - FM - 1) * 20 + 18],
    ['before block 0', 0, 0, 18],
  ])('rich to source: %s', (_name, first, richTop, target) => {
    const got = sourceScrollTarget({
      map,
      frontMatterLines: FM,
      rich: { scrollTop: richTop, range: 1000 },
      firstVisibleBlock: first,
      blockBox,
      source: { scrollTop: 0, range: 5000 },
      scrollTopFor: (line) => scrollTopForLine(line, metrics),
    });
    expect(got).toBeCloseTo(target, 6);
  });

  it('rich to source without a visible block is proportional', () => {
    const got = sourceScrollTarget({
      map,
      frontMatterLines: FM,
      rich: { scrollTop: 100, range: 400 },
      firstVisibleBlock: null,
      blockBox,
      source: { scrollTop: 0, range: 2000 },
      scrollTopFor: () => 0,
    });
    expect(got).toBe(500);
  });

  it('swallows only a recent echo of the applied offset, once', () => {
    const guard = new ScrollEchoGuard();
    guard.remember(100, 1000);
    expect(guard.isEcho(100.8, 1100)).toBe(true);
    expect(guard.isEcho(100.8, 1100)).toBe(false);
    guard.remember(100, 1000);
    expect(guard.isEcho(102, 1010)).toBe(false);
    guard.remember(100, 1000);
    expect(guard.isEcho(100, 1250)).toBe(false);
    expect(new ScrollEchoGuard().isEcho(0, 0)).toBe(false);
  });
});
