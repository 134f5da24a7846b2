// The Markdown dialect: micromark with GFM, math and the block forms of
// directives, compiled to mdast. Text directives stay off so that a ":" in
// running text is never special.
import { fromMarkdown } from 'mdast-util-from-markdown';
import { gfm } from 'micromark-extension-gfm';
import { gfmFromMarkdown } from 'mdast-util-gfm';
import { math } from 'micromark-extension-math';
import { mathFromMarkdown } from 'mdast-util-math';
import { directive } from 'micromark-extension-directive';
import { directiveFromMarkdown } from 'mdast-util-directive';
import type { Construct, Extension, TokenizeContext } from 'micromark-util-types';
import type { Root } from 'mdast';

/** Identifiers (as micromark normalises them) known to be defined somewhere in the body. */
export interface DefinedLabels {
  links: readonly string[];
  footnotes: readonly string[];
}

export const NO_LABELS: DefinedLabels = { links: [], footnotes: [] };

/** The syntax extensions every parse and every HTML rendering of the body uses. */
export const syntaxExtensions: Extension[] = [gfm(), math(), { flow: directive().flow }];

// Literal autolinks ("www.a.b", "a@b.c", bare URLs) come from the tokeniser
// alone, as in the HTML it renders. The tree extension's transform, which
// finds more of them in the text afterwards (across escapes, after an
// unclosed bracket), is left out: its links are not in the parser's HTML.
const treeExtensions = [
  ...gfmFromMarkdown().map((e) => (e.transforms ? { ...e, transforms: [] } : e)),
  mathFromMarkdown(),
  directiveFromMarkdown(),
];

interface SeededParser {
  defined: string[];
  gfmFootnotes?: string[];
  inkoraSeeded?: boolean;
}

/**
 * A document construct that never matches: on its first try it tells the
 * parser which labels are defined elsewhere in the body, so that a chunk
 * parsed on its own resolves "[a][b]" and "[^b]" as the whole body would.
 */
function seedConstruct(labels: DefinedLabels): Construct {
  return {
    tokenize(this: TokenizeContext, _effects, _ok, nok) {
      const parser = this.parser as unknown as SeededParser;
      if (!parser.inkoraSeeded) {
        parser.inkoraSeeded = true;
        for (const label of labels.links) parser.defined.push(label);
        const footnotes = (parser.gfmFootnotes ??= []);
        for (const label of labels.footnotes) footnotes.push(label);
      }
      return nok;
    },
  };
}

/** Parses Markdown text to mdast with the dialect's extensions. */
export function parseSyntax(text: string, labels: DefinedLabels = NO_LABELS): Root {
  const extensions =
    labels.links.length || labels.footnotes.length
      ? [...syntaxExtensions, { document: { null: [seedConstruct(labels)] } } as Extension]
      : syntaxExtensions;
  return fromMarkdown(text, { extensions, mdastExtensions: treeExtensions });
}
