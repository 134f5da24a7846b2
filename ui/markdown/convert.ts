// The converter: mdast (after the fix-up passes) to markdownSchema nodes.
// Whatever the schema cannot hold becomes a raw node with its exact source;
// the spelling of constructs with several spellings goes into attributes.
import { Mark, type Node as PMNode } from 'prosemirror-model';
import type {
  Blockquote,
  Code,
  FootnoteDefinition,
  Html,
  List,
  Nodes,
  Paragraph,
  PhrasingContent,
  RootContent,
  Table,
} from 'mdast';
import type { ContainerDirective } from 'mdast-util-directive';
import type { InlineMath, Math as MathNode } from 'mdast-util-math';
import { markdownSchema as schema, type RawPreview } from './schema';
import { sanitizeHtml, readImageTag, readTag, decodeEntities, filterStyle, isSafeCssValue } from './sanitize';
import {
  sourceOf,
  stripContinuationPrefixes,
  groupDetailsNodes,
  type DetailsGroup,
  type MathStyleData,
} from './fixups';

/** CommonMark looseness: blank lines between the items or between the blocks of one item. */
export function isLoose(node: List): boolean {
  return Boolean(node.spread) || node.children.some((item) => item.type === 'listItem' && item.spread);
}

/** What the converter knows about the whole body. */
export interface ConvertContext {
  /** Source text the node positions point into. */
  source: string;
  /** Link reference definitions (identifier → URL and title), first one wins. */
  links: ReadonlyMap<string, { url: string; title: string | null }>;
  /** Footnote numbers by identifier, in order of the top-level definitions. */
  footnotes: ReadonlyMap<string, number>;
}

const FENCE_CALLOUTS = new Set(['info', 'tip', 'warning', 'danger', 'note', 'success']);
const QUOTE_CALLOUTS = new Set(['note', 'tip', 'important', 'warning', 'caution', 'info', 'success', 'danger']);
const FONT_SIZES = ['x-small', 'small', 'medium', 'large', 'x-large', 'xx-large', 'xxx-large'];
const MODEL_VIEWER_ONLY = /^\s*<model-viewer[\s>][\s\S]*<\/model-viewer\s*>\s*$/i;

const nodes = schema.nodes;
const marks = schema.marks;

/** Source of a node; a nested node loses the container prefixes of its continuation lines. */
function rawSource(node: Nodes, ctx: ConvertContext, nested: boolean): string {
  const text = sourceOf(node, ctx.source);
  return nested && node.position ? stripContinuationPrefixes(text, node.position.start.column) : text;
}

function rawBlock(value: string, preview: RawPreview | null = null): PMNode {
  return nodes.rawBlock.create({ value, preview });
}

/** Plain text of a node list: text and code values, children, and the source of childless nodes. */
export function plainText(children: readonly Nodes[], source: string): string {
  let out = '';
  for (const child of children) {
    if (child.type === 'text' || child.type === 'inlineCode') out += child.value;
    else if ('children' in child) out += plainText(child.children as Nodes[], source);
    else out += sourceOf(child, source);
  }
  return out;
}

function emptyParagraph(): PMNode {
  return nodes.paragraph.create();
}

/** Converts a list of sibling blocks (details grouping first); never empty. */
export function convertBlocks(children: readonly RootContent[], ctx: ConvertContext, nested: boolean): PMNode[] {
  const grouped = nested ? groupDetailsNodes(children as RootContent[]) : children;
  const out: PMNode[] = [];
  for (const child of grouped) out.push(convertBlock(child, ctx, nested));
  return out;
}

function containerContent(children: readonly RootContent[], ctx: ConvertContext): PMNode[] {
  const blocks = convertBlocks(children, ctx, true);
  return blocks.length ? blocks : [emptyParagraph()];
}

/** Converts one block node. `nested` is false for direct children of the root. */
export function convertBlock(node: RootContent, ctx: ConvertContext, nested: boolean): PMNode {
  switch (node.type) {
    case 'paragraph':
      return convertParagraph(node, ctx, nested);
    case 'heading':
      return nodes.heading.create({ level: node.depth }, convertInlines(node.children, ctx, []));
    case 'blockquote':
      return convertQuoteCallout(node, ctx) ?? nodes.blockquote.create(null, containerContent(node.children, ctx));
    case 'containerDirective':
      return convertDirective(node, ctx, nested);
    case 'detailsGroup':
      return convertDetails(node, ctx);
    case 'list':
      return convertList(node, ctx);
    case 'code':
      return convertCode(node);
    case 'thematicBreak':
      return nodes.horizontalRule.create();
    case 'table':
      return convertTable(node, ctx);
    case 'html':
      return rawBlock(node.value, htmlPreview(node));
    case 'math':
      return convertMathBlock(node);
    case 'footnoteDefinition':
      return convertFootnoteDefinition(node, ctx, nested);
    default:
      return rawBlock(rawSource(node, ctx, nested));
  }
}

function htmlPreview(node: Html): RawPreview | null {
  const image = readImageTag(node.value);
  if (image) return { kind: 'image', ...image };
  const html = sanitizeHtml(node.value, 'block');
  return html === null ? null : { kind: 'html', html };
}

function convertParagraph(node: Paragraph, ctx: ConvertContext, nested: boolean): PMNode {
  if (node.children.every((c) => c.type === 'html' || c.type === 'text')) {
    const joined = node.children.map((c) => (c as Html).value).join('');
    if (MODEL_VIEWER_ONLY.test(joined)) {
      const html = sanitizeHtml(joined, 'block');
      return rawBlock(rawSource(node, ctx, nested), html === null ? null : { kind: 'html', html });
    }
  }
  return nodes.paragraph.create(null, convertInlines(node.children, ctx, []));
}

const QUOTE_MARKER = /^\[!([A-Za-z][A-Za-z0-9_-]*)\]([+-]?)([^\n]*)(?:\n|$)/;

function convertQuoteCallout(node: Blockquote, ctx: ConvertContext): PMNode | null {
  const first = node.children[0];
  if (!first || first.type !== 'paragraph') return null;
  const text = first.children[0];
  if (!text || text.type !== 'text') return null;
  const m = QUOTE_MARKER.exec(text.value);
  if (!m) return null;
  const name = m[1].toLowerCase();
  if (!QUOTE_CALLOUTS.has(name)) return null;
  const open = m[0].replace(/\r?\n$/, '').replace(/\r$/, '');
  const title = m[3].trim();
  const rest = text.value.slice(m[0].length);
  const paragraphChildren = rest
    ? [{ ...text, value: rest, position: undefined }, ...first.children.slice(1)]
    : first.children.slice(1);
  const children: RootContent[] = paragraphChildren.length
    ? [{ ...first, children: paragraphChildren as PhrasingContent[] }, ...node.children.slice(1)]
    : node.children.slice(1);
  return nodes.callout.create(
    {
      name,
      syntax: 'quote',
      open,
      close: '',
      title: title || null,
      fold: m[2] === '+' ? 'open' : m[2] === '-' ? 'closed' : 'none',
    },
    containerContent(children, ctx),
  );
}

function convertDirective(node: ContainerDirective, ctx: ConvertContext, nested: boolean): PMNode {
  const source = rawSource(node, ctx, nested);
  const name = node.name.toLowerCase();
  const firstLine = source.split('\n', 1)[0].replace(/\r$/, '');
  const openRun = /^:{3,}/.exec(firstLine);
  const closeRun = /\n[ \t]*(:{3,})[ \t]*\r?$/.exec(source);
  if (!FENCE_CALLOUTS.has(name) || !openRun || !closeRun || closeRun[1].length < openRun[0].length) {
    return rawBlock(source);
  }
  // A bracketed label stays on the opening line (kept in `open`), so the
  // paragraph the parser makes of it is not content.
  const content = node.children.filter(
    (c) => !(c.type === 'paragraph' && (c.data as { directiveLabel?: boolean } | undefined)?.directiveLabel),
  );
  return nodes.callout.create(
    { name, syntax: 'fence', open: firstLine, close: closeRun[1], title: null, fold: 'none' },
    containerContent(content, ctx),
  );
}

function convertDetails(node: DetailsGroup, ctx: ConvertContext): PMNode {
  return nodes.detailsBlock.create(
    { head: node.head, close: node.close, summary: node.summary, open: node.open },
    containerContent(node.children, ctx),
  );
}

function convertList(node: List, ctx: ConvertContext): PMNode {
  const items = node.children.map((item) =>
    item.type === 'listItem'
      ? nodes.listItem.create({ checked: item.checked ?? null }, containerContent(item.children, ctx))
      : rawBlock(rawSource(item as Nodes, ctx, true)),
  );
  return nodes.list.create(
    {
      kind: node.ordered ? 'ordered' : 'bullet',
      start: node.ordered ? (node.start ?? 1) : 1,
      spread: typeof node.spread === 'boolean' ? isLoose(node) : null,
    },
    items,
  );
}

function convertCode(node: Code): PMNode {
  return nodes.codeBlock.create(
    { lang: node.lang ?? null, meta: node.meta ?? null },
    node.value ? schema.text(node.value) : null,
  );
}

function convertTable(node: Table, ctx: ConvertContext): PMNode {
  const align = node.align ?? [];
  const rows = node.children.map((row, r) =>
    nodes.tableRow.create(
      null,
      row.children.map((cell, c) =>
        (r === 0 ? nodes.tableHeader : nodes.tableCell).create(
          { align: align[c] ?? null },
          nodes.paragraph.create(null, convertInlines(cell.children, ctx, [])),
        ),
      ),
    ),
  );
  return nodes.table.create(null, rows);
}

function convertMathBlock(node: MathNode): PMNode {
  const style = (node.data as MathStyleData | undefined)?.inkoraStyle === 'bracket' ? 'bracket' : 'dollar';
  return nodes.mathBlock.create({ value: node.value, style });
}

function convertFootnoteDefinition(node: FootnoteDefinition, ctx: ConvertContext, nested: boolean): PMNode {
  return rawBlock(rawSource(node, ctx, nested), {
    kind: 'footnote-definition',
    label: node.label ?? node.identifier,
    number: nested ? null : (ctx.footnotes.get(node.identifier) ?? null),
    text: plainText(node.children, ctx.source),
  });
}

// ---------------------------------------------------------------- inlines

/** The CSS a font tag's attributes translate to. */
export function fontTagStyle(tagText: string): string {
  const tag = readTag(tagText, 0);
  if (!tag) return '';
  const out: string[] = [];
  for (const attr of tag.attrs) {
    const value = decodeEntities(attr.value ?? '').trim();
    if (attr.name === 'style') {
      const css = filterStyle(value);
      if (css) out.push(css);
    } else if (attr.name === 'color') {
      if (isSafeCssValue('color', value)) out.push('color: ' + value);
    } else if (attr.name === 'face') {
      if (/^[A-Za-z0-9 \t,'"-]+$/.test(value)) out.push('font-family: ' + value);
    } else if (attr.name === 'size') {
      const size = /^[1-7]$/.test(value) ? FONT_SIZES[Number(value) - 1] : null;
      if (size) out.push('font-size: ' + size);
    }
  }
  return out.join('; ');
}

function isFontTag(text: string): boolean {
  const tag = readTag(text, 0);
  return tag !== null && tag.name === 'font' && !tag.selfClosing && tag.length === text.length;
}

/**
 * Resolves paired "<u>" and "<font>" tags among siblings: the marks each
 * sibling gains, and which siblings are tags that vanish. Null when nothing
 * resolves (no pair, or any unbalanced or crossed tag).
 */
function resolvePairedTags(children: readonly PhrasingContent[]): { extra: Mark[][]; vanish: boolean[] } | null {
  if (!children.some((c) => c.type === 'html')) return null;
  const stack: Mark[] = [];
  const extra: Mark[][] = [];
  const vanish: boolean[] = [];
  let found = false;
  for (const child of children) {
    let isTag = false;
    if (child.type === 'html') {
      const text = child.value.trim();
      const lower = text.toLowerCase();
      if (lower === '<u>') {
        if (stack.some((m) => m.type === marks.underline)) return null;
        stack.push(marks.underline.create());
        isTag = true;
      } else if (lower === '</u>' || lower === '</font>') {
        const top = stack[stack.length - 1];
        if (!top || top.type !== (lower === '</u>' ? marks.underline : marks.font)) return null;
        stack.pop();
        isTag = true;
      } else if (lower.startsWith('<font') && isFontTag(text)) {
        if (stack.some((m) => m.type === marks.font)) return null;
        stack.push(marks.font.create({ open: text, style: fontTagStyle(text) }));
        isTag = true;
      }
    }
    found ||= isTag;
    vanish.push(isTag);
    extra.push(isTag ? [] : stack.slice());
  }
  return found && stack.length === 0 ? { extra, vanish } : null;
}

function addMark(set: readonly Mark[], mark: Mark): readonly Mark[] {
  return set.some((m) => m.type === mark.type) ? set : mark.addToSet(set);
}

function withoutCode(set: readonly Mark[]): readonly Mark[] {
  return set.filter((m) => m.type !== marks.code);
}

/** Converts a list of sibling inlines carrying the marks of the enclosing constructs. */
export function convertInlines(children: readonly PhrasingContent[], ctx: ConvertContext, outer: readonly Mark[]): PMNode[] {
  const out: PMNode[] = [];
  const paired = resolvePairedTags(children);
  children.forEach((child, i) => {
    if (paired?.vanish[i]) return;
    let set = outer;
    if (paired) for (const mark of paired.extra[i]) set = addMark(set, mark);
    convertInline(child, ctx, set, out);
  });
  return out;
}

function rawInline(value: string, preview: RawPreview | null, set: readonly Mark[]): PMNode {
  return nodes.rawInline.create({ value, preview }, null, withoutCode(set));
}

function convertInline(node: PhrasingContent, ctx: ConvertContext, set: readonly Mark[], out: PMNode[]): void {
  switch (node.type) {
    case 'text':
      if (node.value) out.push(schema.text(node.value, set));
      return;
    case 'inlineCode': {
      if (!node.value) return;
      const kept = set.filter((m) => m.type === marks.link || m.type === marks.font);
      out.push(schema.text(node.value, marks.code.create().addToSet(kept)));
      return;
    }
    case 'emphasis':
      out.push(...convertInlines(node.children, ctx, addMark(set, marks.em.create())));
      return;
    case 'strong':
      out.push(...convertInlines(node.children, ctx, addMark(set, marks.strong.create())));
      return;
    case 'delete':
      out.push(...convertInlines(node.children, ctx, addMark(set, marks.strike.create())));
      return;
    case 'link': {
      if (node.children.length === 0) {
        out.push(rawInline(sourceOf(node, ctx.source), null, set));
        return;
      }
      const link = marks.link.create({ href: node.url, title: node.title ?? null });
      out.push(...convertInlines(node.children, ctx, addMark(set, link)));
      return;
    }
    case 'image':
      out.push(
        nodes.image.create({ src: node.url, alt: node.alt ?? '', title: node.title ?? null }, null, withoutCode(set)),
      );
      return;
    case 'break': {
      const end = node.position?.end.offset;
      const tail = end === undefined ? '' : ctx.source.slice(Math.max(0, end - 3), end);
      out.push(nodes.hardBreak.create({ style: tail.includes('\\') ? 'backslash' : 'space' }));
      return;
    }
    case 'inlineMath':
      out.push(convertInlineMath(node, set));
      return;
    case 'html': {
      const image = readImageTag(node.value);
      out.push(rawInline(node.value, image ? { kind: 'image', ...image } : null, set));
      return;
    }
    case 'linkReference': {
      const def = ctx.links.get(node.identifier);
      const preview: RawPreview | null = def
        ? { kind: 'link', href: def.url, title: def.title, text: plainText(node.children, ctx.source) }
        : null;
      out.push(rawInline(sourceOf(node, ctx.source), preview, set));
      return;
    }
    case 'imageReference': {
      const def = ctx.links.get(node.identifier);
      const preview: RawPreview | null = def ? { kind: 'image', src: def.url, alt: node.alt ?? '', title: def.title } : null;
      out.push(rawInline(sourceOf(node, ctx.source), preview, set));
      return;
    }
    case 'footnoteReference':
      out.push(
        rawInline(
          sourceOf(node, ctx.source),
          { kind: 'footnote', label: node.label ?? node.identifier, number: ctx.footnotes.get(node.identifier) ?? null },
          set,
        ),
      );
      return;
    default:
      out.push(rawInline(sourceOf(node as Nodes, ctx.source), null, set));
  }
}

function convertInlineMath(node: InlineMath, set: readonly Mark[]): PMNode {
  const data = (node.data ?? {}) as MathStyleData;
  const style = data.inkoraStyle ?? 'dollar';
  return nodes.mathInline.create(
    { value: node.value, style, delimiters: style === 'dollar' ? (data.inkoraDelimiters ?? 1) : 1 },
    null,
    withoutCode(set),
  );
}
