import { describe, expect, it, afterAll, beforeAll } from 'vitest';
import { allExamples, commonmarkExamples, gfmExamples, type Example } from './examples';
import { roundtripText, normalizeText } from '../codec';
import { parseMarkdown } from '../parse';
import { setChunkSizes } from '../chunks';
import { parseSyntax } from '../syntax';
import { repairOverlappingStarts, restoreParagraphIndent, liftBackslashMath, countDollars, groupDetailsNodes } from '../fixups';

const withoutFinalBreaks = (text: string) => text.replace(/[\r\n]*$/, '');

/** The tree a single whole-body parse gives (no chunks). */
function wholeBodyTree(body: string) {
  const tree = parseSyntax(body);
  repairOverlappingStarts(tree, body);
  restoreParagraphIndent(tree, body);
  liftBackslashMath(tree, body);
  countDollars(tree, body);
  return groupDetailsNodes(tree.children);
}

function failing(examples: Example[], holds: (markdown: string) => boolean): string[] {
  return examples.filter((e) => !holds(e.markdown)).map((e) => e.name);
}

describe('CommonMark and GFM examples', () => {
  it('ships both example sets', () => {
    expect(commonmarkExamples.length).toBeGreaterThan(600);
    expect(gfmExamples.length).toBeGreaterThan(600);
  });

  it('come back byte for byte from an unchanged round trip', () => {
    expect(failing(allExamples, (md) => withoutFinalBreaks(roundtripText(md)) === withoutFinalBreaks(md))).toEqual([]);
  });

  it('normalise idempotently', () => {
    expect(failing(allExamples, (md) => normalizeText(normalizeText(md)) === normalizeText(md))).toEqual([]);
  });

  describe('cut into chunks at every chance', () => {
    beforeAll(() => setChunkSizes({ min: 0, max: 0, oneIn: 1 }));
    afterAll(() => setChunkSizes());
    const sameTree = (md: string) => JSON.stringify(parseMarkdown(md).children) === JSON.stringify(wholeBodyTree(md));

    it('parse to the tree of a whole-body parse', () => {
      expect(failing(allExamples, sameTree)).toEqual([]);
    });

    it('parse to the same tree when run together into larger documents', () => {
      const texts = allExamples.map((e) => e.markdown);
      const joined: Example[] = [];
      for (const separator of ['\n', '']) {
        for (let i = 0; i < texts.length; i += 5) {
          joined.push({ name: `examples ${i}..${i + 7} joined by ${JSON.stringify(separator)}`, markdown: texts.slice(i, i + 8).join(separator) });
        }
      }
      expect(failing(joined, sameTree)).toEqual([]);
    });
  });
});
