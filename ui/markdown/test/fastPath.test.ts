import { describe, expect, it } from 'vitest';
import type { Nodes, Root } from 'mdast';
import { normalizeIdentifier } from 'micromark-util-normalize-identifier';
import { allExamples } from './examples';
import { generateDelimiterSoup, generateDocuments, generateFuzz } from './generate';
import { parseSyntax, type DefinedLabels } from '../syntax';
import { parseSyntaxFast, fastPathStats } from '../fastParse';

/** The labels a body defines, as the chunked parse hands them to every chunk. */
function labelsOf(md: string): DefinedLabels {
  if (!md.includes(']:')) return { links: [], footnotes: [] };
  const links = new Set<string>();
  const footnotes = new Set<string>();
  const visit = (node: Nodes) => {
    if (node.type === 'definition') links.add(normalizeIdentifier(node.label ?? node.identifier));
    if (node.type === 'footnoteDefinition') footnotes.add(normalizeIdentifier(node.label ?? node.identifier));
    if ('children' in node) for (const child of node.children) visit(child);
  };
  visit(parseSyntax(md));
  return { links: [...links], footnotes: [...footnotes] };
}

/** What a parse of a chunk is used for: its nodes (positions and data included) and its extent. */
const used = (tree: Root) => JSON.stringify([tree.children, tree.position]);

/**
 * The texts whose fast parse differs from micromark's parse of the same
 * text with the same labels made known (what a chunk got before). Other
 * fields of the root are not compared: the task-list transform can leave a
 * stray `checked` there, and nothing reads it.
 */
function differing(texts: string[]): string[] {
  return texts.filter((md) => {
    const labels = labelsOf(md);
    return used(parseSyntaxFast(md, labels)) !== used(parseSyntax(md, labels));
  });
}

/** Share of the characters of `texts` the fast path read. */
function fastShare(texts: string[]): number {
  fastPathStats.fast = 0;
  fastPathStats.slow = 0;
  for (const md of texts) parseSyntaxFast(md, labelsOf(md));
  return fastPathStats.fast / (fastPathStats.fast + fastPathStats.slow);
}

describe('fast path', () => {
  it('gives micromark’s tree for every CommonMark and GFM example, alone and run together', { timeout: 120_000 }, () => {
    // A byte order mark at the start is dropped by micromark, positions and all.
    const texts = [...allExamples.map((e) => e.markdown), '\ufeff# A\n\ntext\n'];
    const joined: string[] = [];
    for (let i = 0; i < texts.length; i += 5) joined.push(texts.slice(i, i + 8).join('\n\n'), texts.slice(i, i + 8).join('\n'));
    expect(differing(texts)).toEqual([]);
    expect(differing(joined)).toEqual([]);
  });

  it('gives micromark’s tree for generated documents', { timeout: 120_000 }, () => {
    expect(differing(generateDocuments(400, 20240611))).toEqual([]);
  });

  it('gives micromark’s tree for random inline soup', { timeout: 60_000 }, () => {
    expect(differing(generateFuzz(1000, 1))).toEqual([]);
    const plain = generateFuzz(1500, 2, true);
    expect(differing(plain)).toEqual([]);
    // The soup of plain constructs must take the fast path often, or this proves little.
    expect(fastShare(plain)).toBeGreaterThan(0.15);
  });

  it('gives micromark’s tree with CR LF line endings', { timeout: 60_000 }, () => {
    const crlf = (md: string) => md.replace(/\n/g, '\r\n');
    const texts = [...allExamples.map((e) => e.markdown), ...generateDocuments(400, 20240611), ...generateFuzz(800, 4, true)].map(crlf);
    expect(differing(texts)).toEqual([]);
    expect(fastShare([crlf('# A\n\nText  \nmore\\\nend *x*\n\n- a\n  - b\n\n```\nc\n```\n')])).toBe(1);
  });

  it('gives micromark’s tree for short lines dense with delimiters', { timeout: 60_000 }, () => {
    const soup = generateDelimiterSoup(8000, 3);
    expect(differing(soup)).toEqual([]);
    expect(fastShare(soup)).toBeGreaterThan(0.5);
  });

  it('reads shortcut references and footnote uses in a chunk whose labels are all known', () => {
    const labels = { links: ['r1', 'Some  Ref'].map(normalizeIdentifier), footnotes: ['n1', 'Long_Label'].map(normalizeIdentifier) };
    const uses =
      'See [^n1], *[^N1]* and [^Long_Label]; ' + 'then [^n1] [r1] '.repeat(50) + 'and [x] is text, [some ref](x(y z and [*R1*] not a link.\n\n- [^n1] in an item, [R1]\n';
    fastPathStats.fast = 0;
    fastPathStats.slow = 0;
    const fast = JSON.stringify(parseSyntaxFast(uses, labels).children);
    expect(fastPathStats.slow).toBe(0);
    expect(fast).toBe(JSON.stringify(parseSyntax(uses, labels).children));
    expect(fast).toContain('footnoteReference');
    expect(fast).toContain('"referenceType":"shortcut"');
    for (const md of ['a [r1][] b', 'a [r1][x] b', '![r1] b', '[a [r1]](u)', '[r1\\]] b', '[r\n1] b', '[[r1]] b', 'a [^n2] b', 'a [^long label] b', 'a [^n1](u) b', 'a [^n1][x] b', '[a [^n1]](u)', 'a [^n 1] b', '![^n1]', 'a [^x\\]] b']) {
      expect(used(parseSyntaxFast(md, labels))).toBe(used(parseSyntax(md, labels)));
    }
  });

  it('reads collapsed and full references in a chunk whose labels are all known', () => {
    const labels = { links: ['a', 'b c'].map(normalizeIdentifier), footnotes: [] };
    const md = 'See [a][], [text][B  C] and [*e*][a]; [q][], [q][zz] and [a][zz] are text.\n';
    fastPathStats.fast = 0;
    fastPathStats.slow = 0;
    expect(used(parseSyntaxFast(md, labels))).toBe(used(parseSyntax(md, labels)));
    expect(fastPathStats.slow).toBe(0);
    for (const other of ['[a][\\]] b', '[a][b\nc] d', '![a][] b', '[a][&amp;] b']) {
      expect(used(parseSyntaxFast(other, labels))).toBe(used(parseSyntax(other, labels)));
    }
  });

  it('leaves to micromark the definitions it does not read, and gives its tree', () => {
    const texts = [
      '[a]: /u\n"title on the next line"\n',
      '[a]: /u\n(title)\n',
      '[a]:\n/u\n',
      '[a]: <u v>\n',
      '[a]: /u \'t\'\n',
      '[a]: /u "t" x\n',
      '[a]: /u\\v\n',
      '[a]: /u&amp;\n',
      '[a b\nc]: /u\n',
      '  [a]: /u\n',
      'para\n[a]: /u\n',
      '[a]: /u\npara [a]\n',
      '[a]: /u\n===\n',
      '[^n]: note\nlazy line\n',
      '[^n]: note\n    indented\n',
      '[^n]: > quote\n',
      '[^x y]: as a link\n',
      '[^n]: text [a]: b\n',
      '- [a]: /u\n',
      '> [a]: /u\n',
      '[a]: /u\n[a]: /v\n\n[A]: /w\n',
    ];
    expect(differing(texts)).toEqual([]);
  });

  it.each([
    ['headings and a paragraph', '# One *a*\n\n## Two\nText with **strong**, `code`, $x^2$, ~~gone~~ and _em_.\nSecond line  \nafter a break\\\nand a backslash break.\n'],
    ['links', 'A [link](https://example.com/1 "Title") and [*bare*](u) and <https://example.org/x>.\n'],
    ['lists', '- one\n- two\n  - nested *x*\n  - more\n- three\n\n1. first\n2. second\n\n3) third\n'],
    ['a quote and a table', '> A quote\n> over two lines.\n>\n> Second paragraph.\n\n| a | b |\n| :- | -: |\n| 1 | `2` |\n|  | x |\n'],
    ['fenced blocks', '```ts x\nconst a = 1;\n\nconst b = 2;\n```\n\n$$\n\\sum_k k\n$$\n\n***\n'],
    ['a quote callout and bracketed text with nothing defined', '> [!NOTE] Title\n> Body [1] and [x][y] and ![z].\n'],
    ['tasks, images, references and a lone ampersand', '- [ ] to do\n- [x] done ![a b](c.png "t")\n\n&#x20;Q&A #tag &amp; &copy; &#169;\n'],
    ['labels before a "(" that starts no resource', '[a]([a](b(c d)) and [d](e(f g) and [h]( \n\n[i](' + '('.repeat(33) + 'j\n\n[k](\n'],
    ['long runs of labels and attention', '['.repeat(300) + ' ' + ']'.repeat(300) + '\n\n' + '**a'.repeat(200) + ' ' + 'a** '.repeat(200) + '~a~~ '.repeat(100) + '\n'],
    ['e-mail and "www." addresses', 'Mail a.b+c@d-e.f.com or x@y.co.uk, see www.a1.com/p/q. and www.b.org\nor a@b.c_d on a new line.\n'],
    ['plain reference definitions', '[r1]: /u1 "Title one"\n[Some Ref]: https://x.org/a?b=1#c\n[r.2]: u2\n\nText.\n\n[last]: /z\n'],
    ['plain footnote definitions', '[^n1]: A note with *emphasis* and `code`.\n\n[^Long_Label]: Another.\n\n[^3]: x\n'],
  ])('reads %s by itself', (_name, md) => {
    expect(fastShare([md])).toBe(1);
    expect(differing([md])).toEqual([]);
  });
});
