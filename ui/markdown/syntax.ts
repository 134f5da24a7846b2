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
import type { Nodes, Root } from 'mdast';

/** Identifiers (as micromark normalises them) known to be defined somewhere in the body. */
export interface DefinedLabels {
  links: readonly string[];
  footnotes: readonly string[];
}

export const NO_LABELS: DefinedLabels = { links: [], footnotes: [] };

/** The syntax extensions every parse and every HTML rendering of the body uses. */
export const syntaxExtensions: Extension[] = [gfm(), math(), { flow: directive().flow }];

// The GFM literal-autolink transform walks the whole tree with several
// regular expressions; it runs here only on the blocks whose text may hold
// a literal link, which gives the same tree for much less work.
const gfmTree = gfmFromMarkdown();
const autolinkTransform = gfmTree.flatMap((e) => e.transforms ?? [])[0];
const treeExtensions = [
  ...gfmTree.map((e) => (e.transforms ? { ...e, transforms: [] } : e)),
  mathFromMarkdown(),
  directiveFromMarkdown(),
];

const LITERAL_LINK_HINT = /https?:\/\/|www\.|@/i;
const PHRASING_ROOTS = new Set(['paragraph', 'heading', 'tableCell']);

function mayHoldLiteralLink(root: Nodes): boolean {
  const stack: Nodes[] = [root];
  while (stack.length) {
    const node = stack.pop()!;
    if (node.type === 'text') {
      if (LITERAL_LINK_HINT.test(node.value)) return true;
    } else if (node.type !== 'link' && node.type !== 'linkReference' && 'children' in node) {
      for (const child of node.children) stack.push(child);
    }
  }
  return false;
}

function linkLiteralAutolinks(root: Nodes): void {
  const stack: Nodes[] = [root];
  while (stack.length) {
    const node = stack.pop()!;
    if (!('children' in node)) continue;
    if (PHRASING_ROOTS.has(node.type)) {
      if (mayHoldLiteralLink(node)) autolinkTransform({ type: 'root', children: [node as never] });
      continue;
    }
    for (const child of node.children) stack.push(child);
  }
}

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
  const tree = fromMarkdown(text, { extensions, mdastExtensions: treeExtensions });
  linkLiteralAutolinks(tree);
  return tree;
}
