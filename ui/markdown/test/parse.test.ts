import { describe, expect, it } from 'vitest';
import { markdownToDoc, markdownToInline, parseMarkdown } from '../parse';
import { markdownSchema, nodeType, markType, formattingExcludes } from '../schema';

/** The first block of a parsed text, as JSON. */
const firstBlock = (md: string) => markdownToDoc(md).firstChild!.toJSON();
/** The inline content of the first block, as JSON. */
const inlines = (md: string) => markdownToDoc(md).firstChild!.content.toJSON() ?? [];

describe('schema', () => {
  it('names the missing type when a lookup fails', () => {
    expect(() => nodeType('nope')).toThrow('markdownSchema 缺少 node type: nope');
    expect(() => markType('nope')).toThrow('markdownSchema 缺少 mark type: nope');
  });

  it('refuses an attribute of the wrong type', () => {
    expect(() => markdownSchema.nodes.heading.create({ level: '2' })).toThrow(RangeError);
  });

  it('holds code together with the other marks, which formatting commands keep apart from strong and em', () => {
    const { code, strong, em, strike, link } = markdownSchema.marks;
    expect(code.create().addToSet(em.create().addToSet([strong.create()])).map((m) => m.type.name)).toEqual(['em', 'strong', 'code']);
    expect(formattingExcludes(code, strong)).toBe(true);
    expect(formattingExcludes(code, em)).toBe(true);
    expect(formattingExcludes(strong, code)).toBe(false);
    expect(formattingExcludes(code, strike)).toBe(false);
    expect(formattingExcludes(link, link)).toBe(true);
  });

  it('gives an empty body one empty paragraph', () => {
    expect(markdownToDoc('').toJSON()).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
    expect(markdownToDoc('  \n\n').toJSON()).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
  });
});

describe('fix-up passes', () => {
  it.each([
    ['two leading spaces at top level', '  Hello', [{ type: 'text', text: '  Hello' }]],
    ['leading spaces before a link', '   [a](u)', [{ type: 'text', text: '   ' }, { type: 'text', text: 'a', marks: [{ type: 'link', attrs: { href: 'u', title: null } }] }]],
  ])('restores %s', (_name, md, expected) => {
    expect(inlines(md)).toEqual(expected);
  });

  it('drops leading spaces inside a block quote', () => {
    expect(firstBlock('>   Hello').content[0].content).toEqual([{ type: 'text', text: 'Hello' }]);
  });

  it.each([
    ['\\[x^2\\]', { type: 'mathBlock', attrs: { value: 'x^2', style: 'bracket' } }],
    ['\\[a\nb\\]', { type: 'mathBlock', attrs: { value: 'a\nb', style: 'bracket' } }],
    ['$$\nx\n$$', { type: 'mathBlock', attrs: { value: 'x', style: 'dollar' } }],
  ])('reads block math %j', (md, expected) => {
    expect(firstBlock(md)).toEqual(expected);
  });

  it('lifts bracket math nested in a block quote, prefixes removed', () => {
    expect(firstBlock('> \\[a\n> b\\]').content[0]).toEqual({ type: 'mathBlock', attrs: { value: 'a\nb', style: 'bracket' } });
  });

  it.each([
    ['\\[\\]', [{ type: 'text', text: '[]' }]],
    ['\\(x\\]', [{ type: 'text', text: '(x]' }]],
    [
      'a \\(x\\) b',
      [
        { type: 'text', text: 'a ' },
        { type: 'mathInline', attrs: { value: 'x', delimiters: 1, style: 'paren' } },
        { type: 'text', text: ' b' },
      ],
    ],
    [
      'p \\[y\\] q',
      [
        { type: 'text', text: 'p ' },
        { type: 'mathInline', attrs: { value: 'y', delimiters: 1, style: 'bracket' } },
        { type: 'text', text: ' q' },
      ],
    ],
    ['a &amp; \\(x\\)', [{ type: 'text', text: 'a & (x)' }]],
    ['$x$', [{ type: 'mathInline', attrs: { value: 'x', delimiters: 1, style: 'dollar' } }]],
    ['a $$x$$ b', [{ type: 'text', text: 'a ' }, { type: 'mathInline', attrs: { value: 'x', delimiters: 2, style: 'dollar' } }, { type: 'text', text: ' b' }]],
  ])('reads inline math in %j', (md, expected) => {
    expect(inlines(md)).toEqual(expected);
  });

  it('groups a details block and keeps an unclosed one raw', () => {
    const grouped = markdownToDoc('<details open><summary>More</summary>\n\npara\n\n</details>').toJSON();
    expect(grouped.content).toEqual([
      {
        type: 'detailsBlock',
        attrs: { head: '<details open><summary>More</summary>', close: '</details>', summary: 'More', open: true },
        content: [{ type: 'paragraph', content: [{ type: 'text', text: 'para' }] }],
      },
    ]);
    const open = markdownToDoc('<details><summary>More</summary>\n\npara').toJSON();
    expect(open.content.map((b: { type: string }) => b.type)).toEqual(['rawBlock', 'paragraph']);
  });

  it('groups nested details blocks, and the tree carries only the root group', () => {
    const md = '<details>\n\n- <details>\n\n  inner\n\n  </details>\n\n</details>';
    const item = markdownToDoc(md).firstChild!.firstChild!.firstChild!;
    expect(item.firstChild!.type.name).toBe('detailsBlock');
    const tree = parseMarkdown(md);
    expect(tree.children.map((c) => c.type)).toEqual(['detailsGroup']);
  });
});

describe('callouts', () => {
  it.each([
    [':::tip\nx\n:::', { name: 'tip', syntax: 'fence', open: ':::tip', close: ':::', title: null, fold: 'none', separate: false }],
    ['::::warning\nx\n::::', { name: 'warning', syntax: 'fence', open: '::::warning', close: '::::', title: null, fold: 'none', separate: false }],
    [':::Note{#id}\nx\n:::', { name: 'note', syntax: 'fence', open: ':::Note{#id}', close: ':::', title: null, fold: 'none', separate: false }],
    ['> [!WARNING]+ Careful\n> x', { name: 'warning', syntax: 'quote', open: '[!WARNING]+ Careful', close: '', title: 'Careful', fold: 'open', separate: false }],
    ['> [!note]-\n> x', { name: 'note', syntax: 'quote', open: '[!note]-', close: '', title: null, fold: 'closed', separate: false }],
    ['> [!IMPORTANT]\n> x', { name: 'important', syntax: 'quote', open: '[!IMPORTANT]', close: '', title: null, fold: 'none', separate: false }],
    ['> [!NOTE]\n>\n> x', { name: 'note', syntax: 'quote', open: '[!NOTE]', close: '', title: null, fold: 'none', separate: true }],
    ['> [!TIP]  \n> x', { name: 'tip', syntax: 'quote', open: '[!TIP]  ', close: '', title: null, fold: 'none', separate: false }],
    ['> [!TIP] Use `npm ci` *first*\n> x', { name: 'tip', syntax: 'quote', open: '[!TIP] Use `npm ci` *first*', close: '', title: 'Use npm ci first', fold: 'none', separate: false }],
  ])('reads %j', (md, attrs) => {
    const block = firstBlock(md);
    expect(block.type).toBe('callout');
    expect(block.attrs).toEqual(attrs);
    expect(block.content).toEqual([{ type: 'paragraph', content: [{ type: 'text', text: 'x' }] }]);
  });

  it.each([
    [':::foo\nx\n:::', 'rawBlock'],
    [':::tip\nx', 'rawBlock'],
    ['> [!FOO]\n> x', 'blockquote'],
    ['> [!important]', 'callout'],
    // A marker line that cannot be cut from what follows it.
    ['> [!NOTE] *a\n> b*', 'blockquote'],
  ])('reads %j as a %s', (md, type) => {
    expect(firstBlock(md).type).toBe(type);
  });

  it('keeps a bracketed label on the opening line only', () => {
    const block = firstBlock(':::info[Read me]\nbody\n:::');
    expect(block.attrs.open).toBe(':::info[Read me]');
    expect(block.content).toEqual([{ type: 'paragraph', content: [{ type: 'text', text: 'body' }] }]);
  });

  it('gives a marker-only quote callout one empty paragraph', () => {
    expect(firstBlock('> [!TIP] Title').content).toEqual([{ type: 'paragraph' }]);
  });
});

describe('inline HTML pairs', () => {
  it.each([
    ['a <u>b</u> c', [{ type: 'text', text: 'a ' }, { type: 'text', text: 'b', marks: [{ type: 'underline' }] }, { type: 'text', text: ' c' }]],
    ['<U>b</U>', [{ type: 'text', text: 'b', marks: [{ type: 'underline' }] }]],
    [
      '<font color="red" size="5">x</font>',
      [{ type: 'text', text: 'x', marks: [{ type: 'font', attrs: { open: '<font color="red" size="5">', style: 'color: red; font-size: x-large' } }] }],
    ],
    [
      "<font face='Noto Sans' style=\"color: blue; background: url(x)\">x</font>",
      [{ type: 'text', text: 'x', marks: [{ type: 'font', attrs: { open: "<font face='Noto Sans' style=\"color: blue; background: url(x)\">", style: 'font-family: Noto Sans; color: blue' } }] }],
    ],
  ])('resolves %j', (md, expected) => {
    expect(inlines(md)).toEqual(expected);
  });

  it.each([
    ['a <u>b c', 3],
    ['<u><font>x</u></font>', 5],
    ['<u>a <u>b</u></u>', 6],
    ['<font>a<font>b</font></font>', 6],
  ])('leaves unbalanced or crossed tags raw in %j', (md, parts) => {
    const content = inlines(md);
    expect(content).toHaveLength(parts);
    expect(content.some((n: { type: string }) => n.type === 'rawInline')).toBe(true);
    expect(content.every((n: { marks?: unknown[] }) => !n.marks)).toBe(true);
  });

  it('keeps a self-closing font tag as raw HTML and still pairs the rest', () => {
    expect(inlines('<font/><u>x</u>')).toEqual([
      { type: 'rawInline', attrs: { value: '<font/>', preview: null } },
      { type: 'text', text: 'x', marks: [{ type: 'underline' }] },
    ]);
  });
});

describe('inline mapping', () => {
  it.each([
    ['a  \nb', 'space'],
    ['a\\\nb', 'backslash'],
    ['a   \r\nb', 'space'],
    ['a\\\r\nb', 'backslash'],
  ])('reads the hard break style of %j', (md, style) => {
    expect(inlines(md)[1]).toEqual({ type: 'hardBreak', attrs: { style } });
  });

  it.each([
    ['~~`x`~~', ['code', 'strike']],
    ['**`x`**', ['strong', 'code']],
    ['*a `x`*', ['em', 'code']],
    ['<u>`x`</u>', ['code', 'underline']],
    ['[`x`](u)', ['code', 'link']],
  ])('keeps the marks around inline code in %j', (md, types) => {
    const code = inlines(md).find((node: { marks?: Array<{ type: string }> }) => node.marks?.some((m) => m.type === 'code'));
    expect(code.marks.map((m: { type: string }) => m.type)).toEqual(types);
  });

  it('keeps an undefined reference as text and a defined one raw with a preview', () => {
    expect(inlines('[a][ref]')).toEqual([{ type: 'text', text: '[a][ref]' }]);
    expect(inlines('[a][ref]\n\n[ref]: /u "T"')).toEqual([
      { type: 'rawInline', attrs: { value: '[a][ref]', preview: { kind: 'link', href: '/u', title: 'T', text: 'a' } } },
    ]);
    expect(inlines('![alt][ref]\n\n[ref]: /i.png')).toEqual([
      { type: 'rawInline', attrs: { value: '![alt][ref]', preview: { kind: 'image', src: '/i.png', alt: 'alt', title: null } } },
    ]);
  });

  it('numbers top-level footnote definitions in order, not nested ones', () => {
    const doc = markdownToDoc('a[^x] b[^y]\n\n[^y]: why\n\n[^x]: ex\n\n- [^z]: zed').toJSON();
    expect(doc.content[0].content[1].attrs.preview).toEqual({ kind: 'footnote', label: 'x', number: 2 });
    expect(doc.content[1].attrs.preview).toEqual({ kind: 'footnote-definition', label: 'y', number: 1, text: 'why' });
    expect(doc.content[3].content[0].content[0].attrs.preview).toMatchObject({ kind: 'footnote-definition', number: null });
  });

  it('previews a lone img tag as an image and a safe HTML block as HTML', () => {
    expect(inlines('a <img src="x.png" alt="A">')[1].attrs.preview).toEqual({ kind: 'image', src: 'x.png', alt: 'A', title: null });
    expect(firstBlock('<div><b>x</b></div>').attrs.preview).toEqual({ kind: 'html', html: '<div><b>x</b></div>' });
    expect(firstBlock('<div onclick="x()">y</div>').attrs.preview).toEqual({ kind: 'html', html: '<div>y</div>' });
    expect(firstBlock('<script>x</script>').attrs.preview).toBeNull();
  });

  it('turns a paragraph that is one model viewer into a raw block with a preview', () => {
    const block = firstBlock('<model-viewer src="a.glb" camera-controls></model-viewer>');
    expect(block.type).toBe('rawBlock');
    expect(block.attrs.preview).toEqual({ kind: 'html', html: '<model-viewer src="a.glb" camera-controls></model-viewer>' });
  });

  it('turns inline Markdown into inline content', () => {
    expect(markdownToInline('*a* b').map((n) => n.toJSON())).toEqual([
      { type: 'text', text: 'a', marks: [{ type: 'em' }] },
      { type: 'text', text: ' b' },
    ]);
    expect(markdownToInline('# heading')).toEqual([]);
    expect(markdownToInline('  ')).toEqual([]);
  });

  it('lets a list item hold any block its Markdown held', () => {
    const item = firstBlock('- ```\n  code\n  ```').content[0];
    expect(item.content[0].type).toBe('codeBlock');
  });
});
