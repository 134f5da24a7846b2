// The full serialisation: a markdownSchema document written as Markdown by
// the engine's own writer (write/): blocks and their containers in
// write/flow.ts, inline runs in write/inline.ts, escaping in write/escape.ts,
// tables in write/table.ts. The writer follows the common Markdown writer's
// conventions (fenced code, ATX headings, "*" for emphasis, "***" rules,
// padded tables, the escapes it needs and no others) with the spellings the
// model records, in one pass over the document, linear in its size.
import type { Node as PMNode } from 'prosemirror-model';
import { writeDocument, blockMathText, type MarkdownStyle } from './write/flow';
import { inlineMathText } from './write/inline';

export { blockMathText, inlineMathText, type MarkdownStyle };

export const defaultStyle: MarkdownStyle = { bullet: '-', emphasis: '*', strong: '*' };

/** Key of a style for caches. */
export const styleKey = (style: MarkdownStyle) => style.bullet + style.emphasis + style.strong + (style.ordered ?? '.');

/** Writes a document as Markdown (the full serialisation). */
export function docToMarkdown(doc: PMNode, style: MarkdownStyle = defaultStyle): string {
  return writeDocument(doc, style);
}
