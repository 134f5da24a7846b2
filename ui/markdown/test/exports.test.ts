import { expect, it } from 'vitest';
import * as engine from '../index';
import { sameNode } from '../sameNode';

it('exports the public engine API', () => {
  expect(Object.keys(engine).sort()).toEqual(
    [
      'blockMathText', 'blockText', 'buildBaseline', 'clearParseCache', 'decodeEntities', 'defaultStyle', 'docToMarkdown',
      'docToMarkdownIncremental', 'docToMarkdownForBody', 'documentJson', 'emptyBaseline', 'filterStyle', 'fitsRichView', 'flattenDoc',
      'formattingExcludes', 'frontMatterLineCount', 'inlineMathText', 'lineEndingOf', 'resetSaveGuardStats', 'saveGuardStats', 'setSaveGuardLog', 'unflattenDoc',
      'isSafeCssValue', 'joinDocument', 'joinLostBody', 'MAX_RICH_VIEW_DEPTH', 'markType', 'markdownSchema', 'markdownToDoc', 'markdownToInline',
      'nodeType', 'normalizeText', 'parseBody', 'parseBodyHead', 'parseMarkdown', 'rangesOfSpans', 'rawPreviewOf', 'readImageTag', 'readTag',
      'reparseChanged', 'roundtripText', 'sanitizeHtml', 'splitFrontMatter', 'styleFromSource', 'styleKey', 'syntaxExtensions', 'writeBody',
    ].sort(),
  );
});

it('gives a document whose flat form rebuilds it in another thread, at any depth', () => {
  const deepList = Array.from({ length: 1500 }, (_, i) => ' '.repeat(2 * i) + '- deep').join('\n');
  for (const md of ['# a\n\n- [x] b *c*\n\n> [!TIP]\n> c <u>d</u>', '>'.repeat(3000) + ' deep', deepList]) {
    const doc = engine.markdownToDoc(md);
    expect(sameNode(engine.unflattenDoc(structuredClone(engine.flattenDoc(doc))), doc)).toBe(true);
  }
  expect(structuredClone(engine.parseBody('x\n\ny').spans)).toEqual([
    { startLine: 1, endLine: 1, from: 0, to: 1 },
    { startLine: 3, endLine: 3, from: 3, to: 4 },
  ]);
});
