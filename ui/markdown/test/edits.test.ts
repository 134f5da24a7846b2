import { describe, expect, it } from 'vitest';
import { EditorState, type Transaction } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as s } from '../schema';
import { markdownToDoc } from '../parse';
import { buildBaseline, docToMarkdownIncremental, styleFromSource, blockText } from '../incremental';

/** Position of the first occurrence of `text` inside a text node. */
function find(doc: PMNode, text: string): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found >= 0) return false;
    const at = node.isText ? node.text!.indexOf(text) : -1;
    if (at >= 0) found = pos + at;
    return true;
  });
  if (found < 0) throw new Error('not in document: ' + text);
  return found;
}

/** Start of the top-level block with this index. */
function blockStart(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

type Edit = (state: EditorState) => Transaction;

const typeAfter = (anchor: string, text: string): Edit => (state) => {
  const at = find(state.doc, anchor) + anchor.length;
  return state.tr.insertText(text, at);
};
const replaceText = (from: string, to: string): Edit => (state) => {
  const at = find(state.doc, from);
  return state.tr.insertText(to, at, at + from.length);
};
const deleteBlock = (index: number): Edit => (state) => {
  const from = blockStart(state.doc, index);
  return state.tr.delete(from, from + state.doc.child(index).nodeSize);
};
const insertBlock = (index: number, block: () => PMNode): Edit => (state) =>
  state.tr.insert(blockStart(state.doc, index), block());
const moveBlock = (index: number, to: number): Edit => (state) => {
  const node = state.doc.child(index);
  const from = blockStart(state.doc, index);
  const tr = state.tr.delete(from, from + node.nodeSize);
  return tr.insert(blockStart(tr.doc, to), node);
};

const n = s.nodes;
const para = (text: string) => () => n.paragraph.create(null, s.text(text));
const bulletList = (text: string) => () =>
  n.list.create({ spread: false }, n.listItem.create(null, n.paragraph.create(null, s.text(text))));

/** Parse, apply the edit as a transaction, save against the baseline. */
function save(md: string, edit: Edit): string {
  const state = EditorState.create({ doc: markdownToDoc(md) });
  const doc = state.apply(edit(state)).doc;
  return docToMarkdownIncremental(doc, buildBaseline(md), styleFromSource(md));
}

const references = [
  'Intro with a [ref link][r] and a note[^1].',
  '',
  '[r]: https://example.com  "Title"',
  '',
  'Middle paragraph __strong__ here.',
  '',
  '[^1]: The  note,',
  '    continued.',
  '',
  '* a list',
  '* with stars',
  '',
  '| a | b |',
  '|-|-|',
  '| 1 | 2 |',
  '',
].join('\n');

describe('saving after an edit changes only the edited block', () => {
  it.each<[string, string, Edit, string]>([
    ['the second of three paragraphs', 'one\n\ntwo\n\nthree\n', typeAfter('two', '!'), 'one\n\ntwo!\n\nthree\n'],
    [
      'the middle of a CRLF document',
      'one _a_\r\n\r\ntwo\r\nlines\r\n\r\nthree  *b*\r\n',
      typeAfter('two', '!'),
      'one _a_\r\n\r\ntwo!\r\nlines\r\n\r\nthree  *b*\r\n',
    ],
    [
      'a paragraph of a document with references and footnotes',
      references,
      typeAfter('Middle', ' edited'),
      references.replace('Middle paragraph __strong__ here.', 'Middle edited paragraph **strong** here.'),
    ],
    [
      'a paragraph next to blank lines that hold blanks',
      'a\n  \t\n\nb\n \nc\n',
      typeAfter('c', 'c'),
      'a\n  \t\n\nb\n \ncc\n',
    ],
    ['a table cell (only the table is re-padded)', 'x\n\n|a|b|\n|-|-|\n|1|2|\n\ny\n', typeAfter('1', '0'), 'x\n\n| a  | b |\n| -- | - |\n| 10 | 2 |\n\ny\n'],
    ['a new paragraph between two blocks', 'a\n\n\n\nb\n', insertBlock(1, para('new')), 'a\n\nnew\n\nb\n'],
    ['a deleted block', 'a\n\nb\n\nc\n', deleteBlock(1), 'a\n\nc\n'],
    ['two blocks swapped', '# A\n\npara\n\n# B\n', moveBlock(0, 1), 'para\n\n# A\n\n# B\n'],
    ['a new list in a starred document', '* a\n\ntext\n', insertBlock(2, bulletList('new')), '* a\n\ntext\n\n* new\n'],
    ['a word in a loose list item (the other item keeps its bytes)', '- a\n\n- b  \n\nend\n', replaceText('a', 'A'), '- A\n\n- b  \n\nend\n'],
    ['text before leading spaces', 'x\n\n   indented\n', typeAfter('indented', '!'), 'x\n\n&#x20;  indented!\n'],
  ])('%s', (_name, md, edit, expected) => {
    expect(save(md, edit)).toBe(expected);
  });

  it.each([
    ['bullets', (i: number) => `* item ${i}${i % 7 ? '' : '  '}`, (i: number) => (i === 40 ? '* item 40!' : null)],
    ['ordered items', (i: number) => `${i + 1}. item ${i}`, (i: number) => (i === 40 ? '41. item 40!' : null)],
  ])('writes only the edited item of a long list of %s', (_name, line, edited) => {
    const md = Array.from({ length: 100 }, (_, i) => line(i)).join('\n') + '\n\nafter\n';
    const expected = Array.from({ length: 100 }, (_, i) => edited(i) ?? line(i)).join('\n') + '\n\nafter\n';
    expect(save(md, typeAfter('item 40', '!'))).toBe(expected);
  });

  it('keeps the line endings of untouched items in a file with mixed endings', () => {
    const md = Array.from({ length: 70 }, (_, i) => `- item ${i}` + (i % 2 ? '\r\n' : '\n')).join('') + '\nend\n';
    const saved = save(md, typeAfter('item 3', '!'));
    expect(saved).toBe(md.replace('item 3\r\n', 'item 3!\r\n'));
  });

  it('copies every block when nothing changed, reparsed or not', () => {
    expect(docToMarkdownIncremental(markdownToDoc(references), buildBaseline(references))).toBe(references);
    const baseline = buildBaseline(references);
    expect(docToMarkdownIncremental(EditorState.create({ doc: markdownToDoc(references) }).doc, baseline)).toBe(references);
  });

  it('reuses block texts per block object and recomputes them for another style', () => {
    const list = bulletList('a')();
    expect(blockText(list)).toBe('- a');
    expect(blockText(list, { bullet: '+', emphasis: '*', strong: '*' })).toBe('+ a');
    // A list read from a file keeps its own marker.
    expect(blockText(markdownToDoc('* a').firstChild!, { bullet: '+', emphasis: '*', strong: '*' })).toBe('* a');
  });

  it('falls back to the full serialisation for a document emptied by the edit', () => {
    expect(save('a\n\nb\n', (state) => state.tr.replaceWith(0, state.doc.content.size, n.paragraph.create()))).toBe('');
  });

  it('keeps a body of blank lines as it was when nothing changed', () => {
    expect(docToMarkdownIncremental(markdownToDoc(' \n\n'), buildBaseline(' \n\n'))).toBe(' \n\n');
  });
});
