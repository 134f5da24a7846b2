import { describe, expect, it, beforeAll, afterAll, afterEach } from 'vitest';
import { roundtripText, normalizeText } from '../codec';
import { markdownToDoc, parseMarkdown } from '../parse';
import { setChunkSizes, splitChunks, splitChunksFresh } from '../chunks';
import { parseSyntax } from '../syntax';
import { repairOverlappingStarts, restoreParagraphIndent, liftBackslashMath, countDollars, groupDetailsNodes } from '../fixups';
import { renderHtml } from './examples';

// Fragments of the dialect; documents are made of them at random.
const FRAGMENTS = [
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
];

/** A small deterministic generator (mulberry32). */
function random(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generateDocuments(count: number, seed: number): string[] {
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

const documents = generateDocuments(400, 20240611);
const withoutFinalBreaks = (text: string) => text.replace(/[\r\n]*$/, '');

function failing(holds: (md: string) => boolean): string[] {
  return documents.filter((md) => !holds(md));
}

describe('generated documents', () => {
  it('parse without throwing', () => {
    expect(failing((md) => markdownToDoc(md).childCount > 0)).toEqual([]);
  });

  it('come back unchanged from the unchanged round trip', () => {
    expect(failing((md) => withoutFinalBreaks(roundtripText(md)) === withoutFinalBreaks(md))).toEqual([]);
  });

  it('normalise idempotently', () => {
    expect(failing((md) => normalizeText(normalizeText(md)) === normalizeText(md))).toEqual([]);
  });

  it('render the same HTML after normalising', () => {
    expect(failing((md) => renderHtml(normalizeText(md)) === renderHtml(md))).toEqual([]);
  });

  it('come back unchanged in CRLF form', () => {
    expect(failing((md) => {
      const crlf = md.replace(/\n/g, '\r\n');
      return withoutFinalBreaks(roundtripText(crlf)) === withoutFinalBreaks(crlf);
    })).toEqual([]);
  });

  describe('cut into chunks at every chance', () => {
    beforeAll(() => setChunkSizes({ min: 0, max: 0, oneIn: 1 }));
    afterAll(() => setChunkSizes());
    afterEach(() => setChunkSizes({ min: 0, max: 0, oneIn: 1 }));

    it('parse to the tree of a whole-body parse', () => {
      const whole = (body: string) => {
        const tree = parseSyntax(body);
        repairOverlappingStarts(tree, body);
        restoreParagraphIndent(tree, body);
        liftBackslashMath(tree, body);
        countDollars(tree, body);
        return JSON.stringify(groupDetailsNodes(tree.children));
      };
      expect(failing((md) => JSON.stringify(parseMarkdown(md).children) === whole(md))).toEqual([]);
    });

    it('come back unchanged from the round trip and give the documents of an uncut parse', () => {
      const docs = new Map(documents.map((md) => [md, JSON.stringify(markdownToDoc(md).toJSON())]));
      setChunkSizes({ min: 0, max: 0, oneIn: 1 });
      expect(failing((md) => withoutFinalBreaks(roundtripText(md)) === withoutFinalBreaks(md))).toEqual([]);
      expect(failing((md) => JSON.stringify(markdownToDoc(md).toJSON()) === docs.get(md))).toEqual([]);
    });

    it('re-cut after an edit as they are cut afresh', () => {
      const next = random(7);
      const big = documents.slice(0, 60).join('\n\n');
      let text = big;
      for (let i = 0; i < 200; i++) {
        splitChunks(text);
        const at = Math.floor(next() * text.length);
        const cut = Math.floor(next() * 40);
        const insert = FRAGMENTS[Math.floor(next() * FRAGMENTS.length)].slice(0, Math.floor(next() * 30));
        text = text.slice(0, at) + insert + text.slice(at + cut);
        expect(JSON.stringify(splitChunks(text))).toBe(JSON.stringify(splitChunksFresh(text)));
      }
    });
  });
});
