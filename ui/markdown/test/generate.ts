// Generated Markdown documents for property and differential tests.

// Fragments of the dialect; documents are made of them at random.
export const FRAGMENTS = [
  '# Heading *one*',
  '### Third `level`',
  'Setext heading\n---',
  'A paragraph with *emphasis*, **strong**, `code` and ~~strike~~.',
  'Soft\nbreak and hard  \nbreak and backslash\\\nbreak.',
  'Link [text](https://example.com "Title") and <https://auto.example> and www.example.org.',
  'An image ![alt text](pic.png "Pic") inline.',
  'Escapes: \\*not em\\*, a \\# hash, 1\\. not a list, \\[brackets\\].',
  'Entities &amp; &copy; &#x41; stay.',
  'Math $a+b$ and $$c$$ and \\(d\\) and \\[e\\].',
  '$$\n\\int_0^1 x\\,dx\n$$',
  '\\[\nE = mc^2\n\\]',
  '<u>under</u> and <font color="red">red</font> text.',
  'Inline <span class="x">html</span> and <img src="i.png" alt="i">.',
  '<div>\n<b>block html</b>\n</div>',
  '<!-- a comment -->',
  '- one\n- two\n  - nested\n- three',
  '* star\n* list',
  '+ plus',
  '1. first\n2. second\n3. third',
  '3) three\n4) four',
  '- [ ] todo\n- [x] done',
  '- loose\n\n- list',
  '- item\n\n  with two paragraphs',
  '> A quote\n> over two lines',
  '> Nested\n>\n> > quote',
  '> [!NOTE] Title\n> Callout body',
  '> [!WARNING]-\n> folded',
  ':::tip\nA fenced *callout*\n:::',
  '::::warning[Label]\nfour colons\n::::',
  ':::unknown\nstays raw\n:::',
  '<details><summary>More</summary>\n\nHidden *text*\n\n</details>',
  '```js\nconst a = 1;\n```',
  '~~~\ntilde fence\n~~~',
  '    indented code',
  '| a | b |\n|:--|--:|\n| 1 | 2 |\n| x | `y` |',
  '***',
  '___',
  'Reference [link][ref] and ![image][ref].',
  '[ref]: https://example.com/ref "Ref title"',
  'A footnote[^n] reference.',
  '[^n]: The footnote text.',
  '  Two leading spaces.',
  'Trailing spaces   ',
  'Colons: a:b c: d :e',
  'Dollar sign $5 and 10$ apart.',
  // Cases that were once written otherwise than read, or parsed otherwise in chunks.
  '**2. Return from `headers` export** and *a `*`*',
  '> [!TIP] Use `npm ci` *first*\n> body',
  '> [!NOTE]\n>\n> After a blank quote line.',
  '> [!WARNING]  \n> After a hard break.',
  '  * indented\n  * items',
  '1) one\n2) two',
  '- :::p\n- item after a directive left open',
  ':::tip\n[d]: /in-directive\n:::',
  'A reference to [d] and [x y].',
  '[^x y]: a link definition, not a footnote',
  'x@y._b and www. and [x@y.z and <foo\\+@bar.example.com>',
  '> see [a link\n> over two lines][ref] in a quote',
  '<img src="i.png"\n     alt="an image over two lines">',
];

/** A small deterministic generator (mulberry32). */
export function random(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function generateDocuments(count: number, seed: number): string[] {
  const next = random(seed);
  const docs: string[] = [];
  for (let d = 0; d < count; d++) {
    const parts: string[] = [];
    const length = 1 + Math.floor(next() * 12);
    for (let i = 0; i < length; i++) {
      parts.push(FRAGMENTS[Math.floor(next() * FRAGMENTS.length)]);
      const r = next();
      parts.push(r < 0.7 ? '\n\n' : r < 0.85 ? '\n' : r < 0.95 ? '\n\n\n' : '\n \t\n');
    }
    docs.push(parts.join(''));
  }
  return docs;
}

// Pieces of inline syntax, run together at random so that delimiters meet
// in every order: flanking, nesting, crossing, unclosed and escaped forms.
const INLINE_PIECES = [
  'word', 'two words', 'a', ' ', ' ', '  ', '.', ',', '!', '?', '(', ')', '"', "'", '-', ':', 'é', '中文', '—', '1',
  '*', '**', '***', '_', '__', '___', '~', '~~', '~~~', '`', '``', '$', '$$', '\\', '\\*', '\\_', '\\`', '\\$', '\\[',
  '[', ']', '](u)', '](https://e.com/p "T")', '](u "t" )', '](<u>)', '](u \'t\')', '[a](b)', '![i](p)', '[r]', '[^n]',
  '<https://e.org>', '<a@b.c>', '<b>', '&amp;', '&#x41;', 'www.e.com', 'http://e.com', 'x@y.z', '|', '\t',
  '\n', '\n', '  \n', '\\\n', '\n  ', '\n# ', '\n- ', '\n1. ', '\n> ', '\n---', '\n===', '\n```',
];

// Block openings put in front of inline soup.
const LINE_STARTS = ['', '', '', '', '# ', '## ', '###### ', '- ', '* ', '+ ', '1. ', '2) ', '  - ', '    ', '> ', '   ', '```', '$$', ':::tip', '| '];

// The same for the constructs the fast path reads, so that most of these
// documents take it and meet its edges.
const PLAIN_PIECES = [
  'word', 'two words', 'a', ' ', ' ', '  ', '.', ',', '!', '(', ')', '"', '-', ':', 'é', '—', '1', '#',
  '*', '**', '***', '_', '__', '~', '~~', '`', '``', '$', '$$', '\\', '\\*', '\\`',
  '[', ']', '](u)', '](https://e.com/p "T")', '[a](b)', '[*a*](b "t")', '<https://e.org>', '![alt](p.png)', '![a *b*](c "t")', '\n- [ ] ', '\n- [x] t',
  'https://e.com', ' http://a.b/c ', 'https://x.y/a.b', 'https://x.y/a.,b', '(https://x.y/z)', 'https://x.y/(z)', 'https://x_y.z',
  'https://a.b-', 'https://1.2.3.4', 'https://x.y?q=1', 'xhttps://a.b', '*https://q.r*', 'https://a.b.', 'https://a.b:', 'https://a.b&amp;',
  'https://localhost', ' https://a.b/c#d', 'https://a.b/c/', 'https://a.b~', 'https://a-b.c/d-e', 'https://a.b/%20', 'h', 'http',
  '[r]', '[x] y', '[a][b]', '![n]', '[]', '[!NOTE]', '](', '[a](b', '[![i](p)](q)',
  '<u>', '</u>', '<br/>', '<font color="red" size=5>', '</font>', '<span class=x>', '<b', '</ b>', '<a href="x>y">', '<i\n>',
  '#tag', ' & ', 'Q&A', '&x;', '&amp;', '&#1;', '&#x20;', '&copy;', '&#64;', '&#0;', '&#xZ;', '&nbsp;*', '*&lt;', '\n#h', '\n=', '\n==', '\n-x', '\n--', '\n:x', '\n+x',
  '\n', '\n', '  \n', '\\\n', '\n  ', '\n- ', '\n  - ', '\n1. ', '\n> ', '\n>', '\n| x | y |',
];
const PLAIN_STARTS = ['', '', '', '> [!NOTE] ', '# ', '## ', '- ', '* ', '1. ', '3) ', '> ', '>', '| a | b |\n| :- | -: |\n| ', '```\n', '$$\n', '***\n'];

/** Documents of random inline soup under random block openings. */
export function generateFuzz(count: number, seed: number, plain = false): string[] {
  const pieces = plain ? PLAIN_PIECES : INLINE_PIECES;
  const starts = plain ? PLAIN_STARTS : LINE_STARTS;
  const next = random(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)];
  const docs: string[] = [];
  for (let d = 0; d < count; d++) {
    const blocks: string[] = [];
    const blockCount = 1 + Math.floor(next() * 6);
    for (let b = 0; b < blockCount; b++) {
      if (next() < 0.25) {
        blocks.push(pick(FRAGMENTS));
      } else {
        let text = pick(starts);
        const length = 1 + Math.floor(next() * 14);
        for (let i = 0; i < length; i++) text += pick(pieces);
        if (text.startsWith('| ')) text += ' |';
        if (text.startsWith('```') || text.startsWith('$$')) text += '\n' + text.slice(0, text.indexOf('\n'));
        blocks.push(text);
      }
      blocks.push(pick(['\n\n', '\n\n', '\n', '\n\n\n']));
    }
    docs.push(blocks.join(''));
  }
  return docs;
}

const DENSE_PIECES = ['[r]', ']', '![', '*', '**', '***', '_', '__', '~', '~~', 'a', 'b', ' ', '.', '(', ')', '`', '[', '](u)', '$', '\\', '\n', '  \n', '<u>', '&', '!', '1'];

/** Short lines dense with delimiters, under a few block openings: the emphasis rules' corners. */
export function generateDelimiterSoup(count: number, seed: number): string[] {
  const next = random(seed);
  const docs: string[] = [];
  for (let d = 0; d < count; d++) {
    let text = ['', '- ', '> ', '# ', '| '][Math.floor(next() * 5)];
    const length = 1 + Math.floor(next() * 10);
    for (let i = 0; i < length; i++) text += DENSE_PIECES[Math.floor(next() * DENSE_PIECES.length)];
    if (text.startsWith('| ')) text += ' |\n| - |';
    docs.push(text);
  }
  return docs;
}
