import { describe, expect, it, beforeAll, afterAll, afterEach } from 'vitest';
import { roundtripText, normalizeText } from '../codec';
import { markdownToDoc, parseMarkdown } from '../parse';
import { setChunkSizes, splitChunks, splitChunksFresh } from '../chunks';
import { parseSyntax } from '../syntax';
import { repairOverlappingStarts, restoreParagraphIndent, liftBackslashMath, countDollars, groupDetailsNodes } from '../fixups';
import { renderHtml } from './examples';
import { FRAGMENTS, random, generateDocuments } from './generate';

const documents = generateDocuments(400, 20240611);
const withoutFinalBreaks = (text: string) => text.replace(/[\r\n]*$/, '');

/** The tree of a body parsed in one piece, after the same fix-ups. */
function whole(body: string): string {
  const tree = parseSyntax(body);
  repairOverlappingStarts(tree, body);
  restoreParagraphIndent(tree, body);
  liftBackslashMath(tree, body);
  countDollars(tree, body);
  return JSON.stringify(groupDetailsNodes(tree.children));
}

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
      expect(failing((md) => JSON.stringify(parseMarkdown(md).children) === whole(md))).toEqual([]);
    });

    // A label defined inside a directive is known to top-level text only after the directive,
    // and one two directives deep not at all; elsewhere in a container it is known everywhere.
    it.each([
      ['a label in a callout, used before and after', 'See [d].\n\n:::info\n[d]: /u\n:::\n\nAfter [d] and [d][] and [x][d].\n'],
      ['a footnote in a callout, used before and after', 'See [^d].\n\n:::info\n[^d]: note\n:::\n\nAfter [^d].\n'],
      ['a label two callouts deep', 'See [d].\n\n:::info\n:::tip\n[d]: /u\n:::\n:::\n\nAfter [d].\n'],
      ['a footnote two callouts deep', 'See [^d].\n\n::::info\n:::tip\n[^d]: n\n:::\n::::\n\nAfter [^d].\n'],
      ['a label in a callout in a list item', 'See [d].\n\n- :::info\n  [d]: /u\n  :::\n\nAfter [d].\n'],
      ['a label in a callout in a quote', 'See [d].\n\n> :::info\n> [d]: /u\n> :::\n\nAfter [d].\n'],
      ['a label in a quote in a callout', 'See [d].\n\n:::info\n> [d]: /u\n:::\n\nAfter [d].\n'],
      ['a label in a quote and in a list', 'See [d] [e].\n\n> [d]: /u\n\n- [e]: /v\n\nAfter [d] [e].\n'],
    ])('resolve %s as a whole-body parse does', (_name, md) => {
      expect(JSON.stringify(parseMarkdown(md).children)).toBe(whole(md));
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
