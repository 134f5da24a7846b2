import { describe, expect, it } from 'vitest';

import { markdownToDoc } from '../markdown/index';
import { findAnchorHeading, headingSlug } from './anchors';
import { blockLinePosition } from './caretPlacement';

/** The text from the block's start to `pos`, to see where a position lands. */
function textBefore(md: string, lineInBlock: number, column: number, lineText: string): string {
  const doc = markdownToDoc(md);
  const block = doc.firstChild!;
  const pos = blockLinePosition(block, 0, lineInBlock, column, lineText);
  return doc.textBetween(1, pos, '|', '/');
}

describe('caret placement in a block', () => {
  it.each([
    ['a code line and column', '```\none\ntwo lines\n```\n', 1, 3, '', 'one\ntwo'],
    ['a table row plus the column', '| a | b |\n| - | - |\n| cell | x |\n', 1, 2, '', 'a|b|ce'],
    ['a text line after a hard break', 'first\\\nsecond line\n', 1, 3, 'second', 'first/sec'],
    ['a list item chosen by its text', '- alpha\n- beta gamma\n', 0, 4, 'beta gamma', 'alpha|beta'],
    ['a column past the end clamped', 'short\n', 0, 99, '', 'short'],
    ['a paragraph written over several source lines', 'alpha beta\ngamma *delta*\nthird line\n', 1, 3, 'gamma *delta*', 'alpha beta\ngam'],
    ['its last source line, column clamped to that line', 'alpha beta\ngamma\nthird\n', 2, 99, 'third', 'alpha beta\ngamma\nthird'],
    ['a wrapped list item found by its text', '- item one\n  continued here\n', 0, 4, 'continued here', 'item one\ncont'],
  ])('%s', (_name, md, line, column, lineText, before) => {
    expect(textBefore(md, line, column, lineText)).toBe(before);
  });
});

describe('anchors', () => {
  it('slugs headings and finds the first match', () => {
    expect(headingSlug('  Hello, World: Part 2!  ')).toBe('hello-world-part-2');
    expect(headingSlug('中文 标题')).toBe('中文-标题');
    const doc = markdownToDoc('# Intro\n\ntext\n\n## Hello World\n\n> ## Hello World\n');
    expect(findAnchorHeading(doc, '#hello-world')).toBe(doc.child(0).nodeSize + doc.child(1).nodeSize);
    expect(findAnchorHeading(doc, '#Hello%20World')).not.toBeNull();
    expect(findAnchorHeading(doc, '#')).toBeNull();
    expect(findAnchorHeading(doc, '#missing')).toBeNull();
  });
});
