import { describe, expect, it } from 'vitest';
import { toMarkdown } from 'mdast-util-to-markdown';
import { gfmToMarkdown } from 'mdast-util-gfm';
import { mathToMarkdown } from 'mdast-util-math';
import { directiveToMarkdown } from 'mdast-util-directive';
import { markdownSchema as s } from '../schema';
import { markdownToDoc, parseMarkdown } from '../parse';
import { docToMarkdown, defaultStyle, inlineMathText, type MarkdownStyle } from '../serialize';
import { buildBaseline, docToMarkdownIncremental, styleFromSource } from '../incremental';
import { normalizeText } from '../codec';
import { sameNode } from '../sameNode';
import { renderHtml } from './examples';
import { PATHOLOGICAL_INPUTS } from './pathological';

const n = s.nodes;
const m = s.marks;
const doc = (...blocks: ReturnType<typeof n.paragraph.create>[]) => n.doc.create(null, blocks);
const p = (...content: ReturnType<typeof s.text>[]) => n.paragraph.create(null, content);
const t = (text: string, ...marks: ReturnType<typeof m.em.create>[]) => s.text(text, marks);
const item = (...content: ReturnType<typeof n.paragraph.create>[]) => n.listItem.create(null, content);
const write = (d: ReturnType<typeof doc>, style: MarkdownStyle = defaultStyle) => docToMarkdown(d, style);

describe('inline runs', () => {
  it.each([
    ['bold ending in a space', p(t('text ', m.strong.create()), t('x')), '**text** x'],
    ['code keeps its blanks', p(t('a'), t(' b ', m.code.create()), t('c')), 'a`  b  `c'],
    ['two adjacent links stay two', p(t('a', m.link.create({ href: 'u' })), t('b', m.link.create({ href: 'v' }))), '[a](u)[b](v)'],
    ['a link that is its URL', p(t('https://x.org', m.link.create({ href: 'https://x.org' }))), '<https://x.org>'],
    ['underline', p(t('u', m.underline.create())), '<u>u</u>'],
    ['font around em', p(t('f', m.font.create({ open: '<font color="red">' }), m.em.create())), '<font color="red">*f*</font>'],
    ['the longer run outermost', p(t('a', m.em.create(), m.strong.create()), t(' b', m.strong.create())), '**_a_ b**'],
    ['emphasis across a hard break', p(t('a', m.em.create()), n.hardBreak.create() as never, t('b', m.em.create())), '*a  \nb*'],
    ['a backslash hard break', p(t('a'), n.hardBreak.create({ style: 'backslash' }) as never, t('b')), 'a\\\nb'],
    ['a first space as a character reference', p(t('  lead')), '&#x20; lead'],
    ['wiki links and embeds with their brackets', p(t('see [[a note|b]] and ![[pic.png]], not [x]')), 'see [[a note|b]] and ![[pic.png]], not \\[x]'],
    ['a wiki link in emphasis', p(t('[[x]]', m.em.create())), '*[[x]]*'],
    ['brackets that would make a link escaped', p(t('[[x]](u) [[y]][z]')), '\\[\\[x]]\\(u) \\[\\[y]]\\[z]'],
    [
      'a bracket beside backslash math as a reference',
      p(t('a [b] '), n.mathInline.create({ value: 'c', style: 'bracket' }) as never),
      'a &#91;b] \\[c\\]',
    ],
  ])('writes %s', (_name, paragraph, expected) => {
    expect(write(doc(paragraph))).toBe(expected + '\n');
  });
});

describe('math', () => {
  it.each([
    ['a$b', 'dollar', 1, '$$a$b$$'],
    ['$x', 'dollar', 1, '$$ $x $$'],
    [' x ', 'dollar', 1, '$  x  $'],
    ['x', 'dollar', 2, '$$x$$'],
    ['a$$b', 'dollar', 2, '$$$a$$b$$$'],
    ['x', 'dollar', Number.NaN, '$x$'],
    ['a\nb', 'dollar', 1, '$a\nb$'],
    ['a\n# b', 'dollar', 1, '$a # b$'],
    ['x', 'paren', 1, '\\(x\\)'],
    ['x', 'bracket', 1, '\\[x\\]'],
  ])('writes inline %j (%s, %d) as %j', (value, style, delimiters, expected) => {
    expect(inlineMathText(value, style, delimiters)).toBe(expected);
  });

  it.each([
    ['x', 'bracket', '\\[x\\]'],
    ['x', 'dollar', '$$\nx\n$$'],
    ['a $$ b', 'dollar', '$$$\na $$ b\n$$$'],
    ['', 'dollar', '$$\n$$'],
  ])('writes block %j (%s)', (value, style, expected) => {
    expect(write(doc(n.mathBlock.create({ value, style }) as never))).toBe(expected + '\n');
  });
});

describe('callouts and details', () => {
  it('writes an empty fenced callout as two lines', () => {
    expect(write(doc(n.callout.create({ open: ':::tip', close: ':::' }, p()) as never))).toBe(':::tip\n:::\n');
  });

  it('writes ">" alone for the empty lines of a quote callout', () => {
    const callout = n.callout.create({ syntax: 'quote', open: '[!NOTE] Hi' }, [p(t('a')), p(t('b'))]);
    expect(write(doc(callout as never))).toBe('> [!NOTE] Hi\n> a\n>\n> b\n');
  });

  it('writes a details block with blank lines around its content', () => {
    expect(write(doc(n.detailsBlock.create({ head: '<details><summary>S</summary>' }, p(t('x'))) as never))).toBe(
      '<details><summary>S</summary>\n\nx\n\n</details>\n',
    );
  });
});

describe('lists', () => {
  const list = (attrs: Record<string, unknown>, ...items: ReturnType<typeof item>[]) => n.list.create(attrs, items);

  it.each([
    ['ordered from 3', list({ kind: 'ordered', start: 3, spread: false }, item(p(t('a'))), item(p(t('b')))), '3. a\n4. b'],
    ['a negative start as 1', list({ kind: 'ordered', start: -4, spread: false }, item(p(t('a')))), '1. a'],
    ['unknown looseness with blank lines', list({}, item(p(t('a'))), item(p(t('b')))), '- a\n\n- b'],
    ['task items', list({ spread: false }, n.listItem.create({ checked: true }, p(t('a'))), n.listItem.create({ checked: false }, p(t('b')))), '- [x] a\n- [ ] b'],
    [
      'an aligned block under "10." indented four spaces, not counted',
      list({ kind: 'ordered', start: 10, spread: false }, item(p(t('a'))), n.listItem.create({ aligned: true }, p(t('more'))), item(p(t('b')))),
      '10. a\n    more\n11. b',
    ],
    ['an empty aligned item dropped', list({ spread: false }, item(p(t('a'))), n.listItem.create({ aligned: true }, p())), '- a'],
    ['a tight item with a nested list', list({ spread: false }, item(p(t('a')), list({ spread: false }, item(p(t('b')))) as never)), '- a\n  - b'],
  ])('writes %s', (_name, block, expected) => {
    expect(write(doc(block as never))).toBe(expected + '\n');
  });

  it('writes a new list with the bullet of the style, and the other one next to a list', () => {
    const two = doc(list({ spread: false }, item(p(t('a')))) as never, list({ spread: false }, item(p(t('b')))) as never);
    expect(write(two, { ...defaultStyle, bullet: '*' })).toBe('* a\n\n- b\n');
    expect(write(two)).toBe('- a\n\n* b\n');
  });
});

describe('style from source', () => {
  it.each([
    ['* a', '*'],
    ['+ a\n- b\n- c\n- d', '+'],
    ['  - a\n  * b\n  * c', '*'],
    ['  + a\n  + b\n  - c\n  - d', '-'],
    ['  + a\n  + b\n  - c', '+'],
    ['no list', '-'],
  ])('reads %j as bullet %s', (text, bullet) => {
    expect(styleFromSource(text).bullet).toBe(bullet);
  });
});

describe('the writer alone versus the engine', () => {
  // What mdast-util-to-markdown makes of the parse tree without our
  // handlers and the incremental layer, against what the engine writes.
  const plainWriter = (md: string) =>
    toMarkdown(parseMarkdown(md) as never, { extensions: [gfmToMarkdown(), mathToMarkdown(), directiveToMarkdown()] });

  it.each([
    ['a table', '| a | b |\n|-|-|\n| 1 | 2 |\n'],
    ['a list marker', '+ a\n+ b\n'],
    ['underscore emphasis', '_a_ and __b__\n'],
    ['a callout', ':::tip\nsee:this\n:::\n'],
    ['backslash math', 'a \\(x\\) b\n'],
  ])('differs from the source on %s, while normalising keeps what the model records', (_name, md) => {
    expect(plainWriter(md)).not.toBe(md);
    // The engine's full serialisation keeps callouts, math spellings and the bullet.
    const normalised = normalizeText(md);
    if (md.startsWith(':::') || md.includes('\\(') || md.startsWith('+')) expect(normalised).toBe(md);
  });
});

/** Normalising `md` gives `expected` (null: `md` itself), which reads as `md` and normalises to itself. */
function writesOnceAndForAll(md: string, expected: string | null): void {
  const once = normalizeText(md);
  expect(once).toBe((expected ?? md) + '\n');
  expect(normalizeText(once)).toBe(once);
  expect(sameNode(markdownToDoc(once), markdownToDoc(md))).toBe(true);
}

describe('the full serialisation writes what reads back as the document, once and for all', () => {
  // Each case was once written otherwise than it read, or changed again on a second pass.
  it.each([
    ['a link whose text spans two quoted lines', '> see [a link\n> over two lines](u) here', null],
    ['strong around inline code', '**2. Return from `headers` export**', null],
    ['a soft break in emphasis that holds code', '*a `b`\nc*', null],
    ['emphasis around a code span of its own marker', '*a `*`*', null],
    ['an ordered list with ")"', '1) a\n2) b', null],
    ['a hard break right after a callout marker', '> [!WARNING]  \n> After a hard break.', null],
    ['a callout marker followed by a blank quote line', '> [!NOTE]\n>\n> After a blank quote line.', null],
    ['a callout title with inline markup', '> [!TIP] Use `npm ci` *first*\n> body', null],
    ['an autolink-like text with an escape', '<foo\\+@bar.example.com>', '\\<foo+\\@bar.example.com>'],
    ['an address the tokeniser does not link', 'x@y._b', 'x\\@y.\\_b'],
    ['a bare "www."', 'www.', 'www\\.'],
    ['a bracket before an address', '[x@y.z', '\\[x\\@y.z'],
    ['a literal "www." link', 'a www.x.com b', 'a [www.x.com](http://www.x.com) b'],
    ['lists of different markers that meet', '-\n+ ', '-\n\n+'],
  ])('%s', (_name, md, expected) => writesOnceAndForAll(md, expected));
});

describe('a tight list stays tight next to what follows it', () => {
  // A blank line after an item left open (a directive without its fence, HTML without its end
  // marker) would go into it; in a quote, one before a quote or list makes the list loose.
  it.each([
    ['a callout opener in an item, a quote line under it', '- :::p\n>', null],
    ['the same after another item', '- a\n- :::p\n> a', null],
    ['the same in a quote, a paragraph under it', '> - :::info\n> b', null],
    ['a nested opener left open, a list under it', '- ::::p\n  :::\n* c', null],
    ['a comment left open in an item', '- <!--\n>', null],
    ['a pre left open in an item, a paragraph under it', '- <pre>\nb', null],
    ['a tight list and a quote in a quote', '> - a\n> > b', null],
    ['math left open in a quoted item', '> - $$\n> * c', '> - $$\n>   $$\n> * c'],
    ['a loose list and a quote in a quote', '> - a\n>\n> > b', null],
    ['a tight list and a paragraph in a quote', '> - a\n>\n> b', null],
  ])('%s', (_name, md, expected) => {
    writesOnceAndForAll(md, expected);
    expect(renderHtml(normalizeText(md))).toBe(renderHtml(md));
  });
});

describe('inputs that were slow to read or write', () => {
  // Definitions by the thousand, long paragraphs of references and addresses, runs of delimiters.
  it.each(Object.entries(PATHOLOGICAL_INPUTS))('%s come back byte for byte and render alike once written afresh', (_name, make) => {
    const md = make(6000);
    expect(docToMarkdownIncremental(markdownToDoc(md), buildBaseline(md)) === md).toBe(true);
    const once = normalizeText(md);
    expect(normalizeText(once) === once).toBe(true);
    expect(sameNode(markdownToDoc(once), markdownToDoc(md))).toBe(true);
    expect(renderHtml(once) === renderHtml(md)).toBe(true);
  });
});

describe('round trip of edited documents', () => {
  it('writes every node type back to a text that parses to the same document', () => {
    const md = [
      '# Title',
      'Text *em* **strong** `code` ~~del~~ <u>u</u> [link](http://x "T") $x$ \\(y\\) ![i](a.png "t")',
      '- a\n- [x] b\n  1. c',
      '> quote',
      '> [!TIP] Hint\n> body',
      ':::warning\nbody\n:::',
      '<details><summary>S</summary>\n\nbody\n\n</details>',
      '```js\nlet a;\n```',
      '| a | b |\n| :- | -: |\n| 1 | 2 |',
      '$$\nE\n$$',
      '\\[F\\]',
      '***',
      '<div>x</div>',
      '[^n]: note',
    ].join('\n\n');
    const once = markdownToDoc(md);
    expect(markdownToDoc(docToMarkdown(once)).toJSON()).toEqual(once.toJSON());
  });
});
