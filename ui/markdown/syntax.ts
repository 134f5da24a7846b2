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
 * The parser's list of defined labels, looked up in constant time: the
 * tokeniser asks it at every closing bracket and footnote definition, and
 * a plain array made that quadratic in the number of labels. The labels
 * defined elsewhere in the body are one set shared by every chunk.
 */
class LabelList extends Array<string> {
  private readonly own = new Set<string>();
  private elsewhere: ReadonlySet<string> = NO_SET;

  static override get [Symbol.species](): ArrayConstructor {
    return Array;
  }

  static seeded(elsewhere: ReadonlySet<string>, own: readonly string[]): LabelList {
    const list = new LabelList();
    list.elsewhere = elsewhere;
    for (const label of own) list.push(label);
    return list;
  }

  override push(...labels: string[]): number {
    for (const label of labels) {
      if (this.includes(label)) continue;
      this.own.add(label);
      super.push(label);
    }
    return this.length;
  }

  override includes(label: string): boolean {
    return this.own.has(label) || this.elsewhere.has(label);
  }
}

const NO_SET: ReadonlySet<string> = new Set();
const labelSets = new WeakMap<readonly string[], ReadonlySet<string>>();

/** The labels as a set, made once per list. */
export function labelSet(labels: readonly string[]): ReadonlySet<string> {
  if (labels.length === 0) return NO_SET;
  let set = labelSets.get(labels);
  if (!set) labelSets.set(labels, (set = new Set(labels)));
  return set;
}

/**
 * A document construct that never matches: on its first try it gives the
 * parser label lists of constant-time lookup that know the labels defined
 * elsewhere in the body, so that a chunk parsed on its own resolves
 * "[a][b]" and "[^b]" as the whole body would.
 */
function seedConstruct(labels: DefinedLabels): Construct {
  return {
    tokenize(this: TokenizeContext, _effects, _ok, nok) {
      const parser = this.parser as unknown as SeededParser;
      if (!parser.inkoraSeeded) {
        parser.inkoraSeeded = true;
        parser.defined = LabelList.seeded(labelSet(labels.links), parser.defined);
        parser.gfmFootnotes = LabelList.seeded(labelSet(labels.footnotes), parser.gfmFootnotes ?? []);
      }
      return nok;
    },
  };
}

const unseeded: Extension[] = [...syntaxExtensions, { document: { null: [seedConstruct(NO_LABELS)] } } as Extension];

/** Parses Markdown text to mdast with the dialect's extensions. */
export function parseSyntax(text: string, labels: DefinedLabels = NO_LABELS): Root {
  const extensions =
    labels.links.length || labels.footnotes.length ? [...syntaxExtensions, { document: { null: [seedConstruct(labels)] } } as Extension] : unseeded;
  return fromMarkdown(text, { extensions, mdastExtensions: treeExtensions });
}
