import { expect, it } from 'vitest';
import * as engine from '../index';

it('exports the public engine API', () => {
  expect(Object.keys(engine).sort()).toEqual(
    [
      'blockMathText', 'blockText', 'buildBaseline', 'clearParseCache', 'decodeEntities', 'defaultStyle', 'docToMarkdown',
      'docToMarkdownIncremental', 'documentJson', 'emptyBaseline', 'filterStyle', 'frontMatterLineCount', 'inlineMathText',
      'isSafeCssValue', 'joinDocument', 'joinLostBody', 'markType', 'markdownSchema', 'markdownToDoc', 'markdownToInline',
      'nodeType', 'normalizeText', 'parseBody', 'parseMarkdown', 'rawPreviewOf', 'readImageTag', 'readTag', 'roundtripText',
      'sanitizeHtml', 'splitFrontMatter', 'styleFromSource', 'styleKey', 'syntaxExtensions',
    ].sort(),
  );
});

it('gives a document whose JSON form rebuilds it (for a worker)', () => {
  const doc = engine.markdownToDoc('# a\n\n- [x] b\n\n> [!TIP]\n> c');
  const json = structuredClone(doc.toJSON());
  expect(engine.markdownSchema.nodeFromJSON(json).eq(doc)).toBe(true);
  expect(structuredClone(engine.parseBody('x\n\ny').spans)).toEqual([
    { startLine: 1, endLine: 1, from: 0, to: 1 },
    { startLine: 3, endLine: 3, from: 3, to: 4 },
  ]);
});
