/**
 * The rich editor's clipboard: copied content is written as HTML (simple tags) and as its
 * Markdown for plain-text targets; pasted plain text is read as Markdown, or as literal text
 * inside a code block.
 */

import { DOMSerializer, Fragment, Slice, type Mark, type Node as PMNode, type ResolvedPos } from 'prosemirror-model';

import { docToMarkdown, markdownSchema, markdownToDoc } from '../markdown/index';

type Spec = readonly [string, ...unknown[]] | readonly [string, Record<string, string>, ...unknown[]];

const hole = 0;

function text(node: PMNode, field: string): string {
  return String(node.attrs[field] ?? '');
}

const nodeSpecs: Record<string, (node: PMNode) => unknown> = {
  doc: () => ['div', hole],
  paragraph: () => ['p', hole],
  heading: (node) => [`h${Math.min(6, Math.max(1, Number(node.attrs.level) || 1))}`, hole],
  blockquote: () => ['blockquote', hole],
  callout: () => ['blockquote', hole],
  detailsBlock: () => ['div', hole],
  list: (node) => [node.attrs.kind === 'ordered' ? 'ol' : 'ul', hole],
  listItem: () => ['li', hole],
  codeBlock: () => ['pre', ['code', hole]],
  horizontalRule: () => ['hr'],
  image: (node) => ['img', { src: text(node, 'src'), alt: text(node, 'alt') }],
  hardBreak: () => ['br'],
  table: () => ['table', ['tbody', hole]],
  tableRow: () => ['tr', hole],
  tableCell: () => ['td', hole],
  tableHeader: () => ['th', hole],
  rawBlock: (node) => ['pre', text(node, 'value')],
  rawInline: (node) => ['span', text(node, 'value')],
  mathBlock: (node) => ['div', text(node, 'value')],
  mathInline: (node) => ['span', text(node, 'value')],
};

const markSpecs: Record<string, (mark: Mark) => unknown> = {
  font: () => ['span'],
  em: () => ['em'],
  strong: () => ['strong'],
  code: () => ['code'],
  strike: () => ['s'],
  underline: () => ['u'],
  link: (mark) => ['a', { href: String(mark.attrs.href) }],
};

/** Serialises copied content to HTML (the schema has no DOM rules of its own). */
export const clipboardSerializer = new DOMSerializer(
  nodeSpecs as unknown as Record<string, (node: PMNode) => Spec>,
  markSpecs as unknown as Record<string, (mark: Mark) => Spec>,
) as DOMSerializer;

/** Copied content as Markdown text. */
export function clipboardText(slice: Slice): string {
  try {
    const content = slice.content;
    const blocks = content.firstChild?.isInline
      ? Fragment.from(markdownSchema.nodes.paragraph.create(null, content))
      : content;
    return docToMarkdown(markdownSchema.nodes.doc.create(null, blocks)).replace(/\n+$/, '');
  } catch {
    return slice.content.textBetween(0, slice.content.size, '\n\n');
  }
}

/** Pasted plain text: literal inside code, Markdown elsewhere (open at both ends, so a line joins the text around it). */
export function parseClipboardText(text: string, $context: ResolvedPos): Slice {
  const normalized = text.replace(/\r\n?/g, '\n');
  if ($context.parent.type.spec.code) return new Slice(Fragment.from(markdownSchema.text(normalized)), 0, 0);
  if (!normalized) return Slice.empty;
  let doc: PMNode;
  try {
    doc = markdownToDoc(normalized);
  } catch {
    // Text the parser rejects is pasted as plain paragraphs.
    const paragraphs = normalized.split('\n').map((line) => markdownSchema.nodes.paragraph.create(null, line ? markdownSchema.text(line) : null));
    doc = markdownSchema.nodes.doc.create(null, paragraphs);
  }
  const first = doc.firstChild;
  const last = doc.lastChild;
  const openStart = first?.isTextblock ? 1 : 0;
  const openEnd = last?.isTextblock ? 1 : 0;
  return new Slice(doc.content, openStart, openEnd);
}
