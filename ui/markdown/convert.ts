// The converter: mdast (after the fix-up passes) to markdownSchema nodes.
// Whatever the schema cannot hold becomes a raw node with its exact source;
// the spelling of constructs with several spellings goes into attributes.
import { Mark, type Attrs, type Node as PMNode, type NodeType } from 'prosemirror-model';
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
  Text,
} from 'mdast';
import type { ContainerDirective } from 'mdast-util-directive';
import type { InlineMath, Math as MathNode } from 'mdast-util-math';
import { markdownSchema as schema, type RawPreview } from './schema';
import { listMarker } from './pieces';
import { sanitizeHtml, readImageTag, readTag, decodeEntities, filterStyle, isSafeCssValue } from './sanitize';
import {
  sourceOf,
  stripContinuationPrefixes,
  groupDetailsNodes,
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

const TRAILING_BREAKS = /(?:\n[ \t]*)+$/;

/** Source of a node; a nested node loses the container prefixes of its continuation lines. */
function rawSource(node: Nodes, ctx: ConvertContext, nested: boolean): string {
  // A construct left open runs to the end of its container, blank lines and all; they are not its text.
  const text = sourceOf(node, ctx.source).replace(TRAILING_BREAKS, '');
  return nested && node.position ? stripContinuationPrefixes(text, node.position.start.column) : text;
}

function rawBlock(value: string, preview: RawPreview | null = null): PMNode {
  return nodes.rawBlock.create({ value, preview });
}

/** Plain text of a node list: text and code values, children, and the source of childless nodes. */
export function plainText(children: readonly Nodes[], source: string): string {
  let out = '';
  // Document order with an explicit stack (nesting has no limit).
  const stack: Nodes[] = [];
  for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  while (stack.length) {
    const child = stack.pop()!;
    if (child.type === 'text' || child.type === 'inlineCode') out += child.value;
    else if ('children' in child) for (let i = child.children.length - 1; i >= 0; i--) stack.push(child.children[i] as Nodes);
    else out += sourceOf(child, source);
  }
  return out;
}

function emptyParagraph(): PMNode {
  return nodes.paragraph.create();
}

/**
 * How one block converts: at once (a leaf, or a block kept raw), or from its
 * converted children. `content` children are sibling blocks (details grouping
 * first, one empty paragraph when none); a list's children are its items,
 * converted one for one. The container is then made of `type` and `attrs`.
 */
type BlockStep =
  | { node: PMNode }
  | { children: readonly RootContent[]; items: boolean; type: NodeType; attrs: Attrs | null };

/** Converts a list of sibling blocks (details grouping first); never empty. */
export function convertBlocks(children: readonly RootContent[], ctx: ConvertContext, nested: boolean): PMNode[] {
  const grouped = nested ? groupDetailsNodes(children as RootContent[]) : children;
  const out: PMNode[] = [];
  for (const child of grouped) out.push(convertBlock(child, ctx, nested));
  return out;
}

type ContainerStep = Extract<BlockStep, { children: unknown }>;

interface BlockFrame {
  step: ContainerStep;
  children: readonly RootContent[];
  next: number;
  blocks: PMNode[];
}

function blockFrame(step: ContainerStep): BlockFrame {
  return { step, children: step.items ? step.children : groupDetailsNodes(step.children as RootContent[]), next: 0, blocks: [] };
}

/**
 * Converts one block node. `nested` is false for direct children of the
 * root. Containers are converted with an explicit stack, so that nesting
 * has no depth limit.
 */
export function convertBlock(node: RootContent, ctx: ConvertContext, nested: boolean): PMNode {
  const first = blockStep(node, ctx, nested);
  if ('node' in first) return first.node;
  const stack: BlockFrame[] = [blockFrame(first)];
  for (;;) {
    const top = stack[stack.length - 1];
    if (top.next < top.children.length) {
      const child = top.children[top.next++];
      const step = top.step.items ? itemStep(child, ctx) : blockStep(child, ctx, true);
      if ('node' in step) top.blocks.push(step.node);
      else stack.push(blockFrame(step));
      continue;
    }
    stack.pop();
    const { step } = top;
    const blocks = !step.items && top.blocks.length === 0 ? [emptyParagraph()] : top.blocks;
    const built = step.type.create(step.attrs, blocks);
    if (stack.length === 0) return built;
    stack[stack.length - 1].blocks.push(built);
  }
}

function blockStep(node: RootContent, ctx: ConvertContext, nested: boolean): BlockStep {
  switch (node.type) {
    case 'paragraph':
      return { node: convertParagraph(node, ctx, nested) };
    case 'heading':
      return { node: nodes.heading.create({ level: node.depth }, convertInlines(node.children, ctx, [], textColumn(node, nested))) };
    case 'blockquote':
      return quoteCalloutStep(node, ctx) ?? { children: node.children, items: false, type: nodes.blockquote, attrs: null };
    case 'containerDirective':
      return directiveStep(node, ctx, nested);
    case 'detailsGroup':
      return {
        children: node.children,
        items: false,
        type: nodes.detailsBlock,
        attrs: { head: node.head, close: node.close, summary: node.summary, open: node.open },
      };
    case 'list':
      return {
        children: node.children,
        items: true,
        type: nodes.list,
        attrs: {
          kind: node.ordered ? 'ordered' : 'bullet',
          start: node.ordered ? (node.start ?? 1) : 1,
          spread: typeof node.spread === 'boolean' ? isLoose(node) : null,
          marker: listMarker(node, ctx.source) || null,
        },
      };
    case 'code':
      return { node: convertCode(node) };
    case 'thematicBreak':
      return { node: nodes.horizontalRule.create() };
    case 'table':
      return { node: convertTable(node, ctx) };
    case 'html':
      // HTML left open inside a container ends with the container's line break (and blank lines).
      return { node: rawBlock(node.value.replace(TRAILING_BREAKS, ''), htmlPreview(node)) };
    case 'math':
      return { node: convertMathBlock(node) };
    case 'footnoteDefinition':
      return { node: convertFootnoteDefinition(node, ctx, nested) };
    default:
      return { node: rawBlock(rawSource(node, ctx, nested)) };
  }
}

/** A child of a list: a list item from its blocks, anything else kept raw. */
function itemStep(child: RootContent, ctx: ConvertContext): BlockStep {
  if (child.type !== 'listItem') return { node: rawBlock(rawSource(child as Nodes, ctx, true)) };
  return { children: child.children, items: false, type: nodes.listItem, attrs: { checked: child.checked ?? null } };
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
  return nodes.paragraph.create(null, convertInlines(node.children, ctx, [], textColumn(node, nested)));
}

/** The column a nested text block's lines start at after the container prefixes (1 at the top level). */
function textColumn(node: Nodes, nested: boolean): number {
  return nested ? (node.position?.start.column ?? 1) : 1;
}

const QUOTE_MARKER = /^\[!([A-Za-z][A-Za-z0-9_-]*)\]([+-]?)/;

/** Where the first line of a paragraph's inlines ends: in a text node (at `at`), at a hard break, or with the paragraph. */
type LineEnd = { index: number; at: number } | { index: number; at: null };

/** The end of the first line, or null when a construct runs across it (the line cannot be cut there). */
function firstLineEnd(children: readonly PhrasingContent[], ctx: ConvertContext): LineEnd | null {
  for (let index = 0; index < children.length; index++) {
    const child = children[index];
    if (child.type === 'text') {
      const at = child.value.indexOf('\n');
      if (at >= 0) return { index, at };
    } else if (child.type === 'break') {
      return { index, at: null };
    } else if (sourceOf(child, ctx.source).includes('\n')) {
      return null;
    }
  }
  return { index: children.length, at: null };
}

/**
 * A block quote whose first line is a callout marker ("[!TIP]", a fold sign,
 * a title that may hold inline markup): the marker line as written is
 * `open`, its text after the marker the title, and the rest of the quote the
 * content. `separate` records a marker line that was a paragraph of its own
 * (a blank quote line after it), which the writer puts back.
 */
function quoteCalloutStep(node: Blockquote, ctx: ConvertContext): BlockStep | null {
  const first = node.children[0];
  if (!first || first.type !== 'paragraph') return null;
  const head = first.children[0];
  if (!head || head.type !== 'text') return null;
  const m = QUOTE_MARKER.exec(head.value);
  if (!m) return null;
  const name = m[1].toLowerCase();
  if (!QUOTE_CALLOUTS.has(name)) return null;
  const end = firstLineEnd(first.children, ctx);
  if (!end) return null;
  const line = first.children.slice(0, end.index);
  const rest = first.children.slice(end.index + 1);
  if (end.at !== null) {
    const text = first.children[end.index] as Text;
    line.push({ type: 'text', value: text.value.slice(0, end.at) });
    const after = text.value.slice(end.at + 1);
    if (after) rest.unshift({ type: 'text', value: after });
  }
  const start = head.position?.start.offset;
  let open = m[0];
  if (start !== undefined) {
    const lineEnd = ctx.source.indexOf('\n', start);
    open = ctx.source.slice(start, lineEnd < 0 ? ctx.source.length : lineEnd);
  }
  const title = plainText(line, ctx.source).slice(m[0].length).trim();
  const children: RootContent[] = rest.length ? [{ ...first, children: rest }, ...node.children.slice(1)] : node.children.slice(1);
  const attrs = {
    name,
    syntax: 'quote',
    open,
    close: '',
    title: title || null,
    fold: m[2] === '+' ? 'open' : m[2] === '-' ? 'closed' : 'none',
    separate: rest.length === 0 && children.length > 0,
  };
  return { children, items: false, type: nodes.callout, attrs };
}

function directiveStep(node: ContainerDirective, ctx: ConvertContext, nested: boolean): BlockStep {
  const source = rawSource(node, ctx, nested);
  const name = node.name.toLowerCase();
  const firstLine = source.split('\n', 1)[0].replace(/\r$/, '');
  const openRun = /^:{3,}/.exec(firstLine);
  const closeRun = /\n[ \t]*(:{3,})[ \t]*\r?$/.exec(source);
  if (!FENCE_CALLOUTS.has(name) || !openRun || !closeRun || closeRun[1].length < openRun[0].length) {
    return { node: rawBlock(source) };
  }
  // A bracketed label stays on the opening line (kept in `open`), so the
  // paragraph the parser makes of it is not content.
  const content = node.children.filter(
    (c) => !(c.type === 'paragraph' && (c.data as { directiveLabel?: boolean } | undefined)?.directiveLabel),
  );
  const attrs = { name, syntax: 'fence', open: firstLine, close: closeRun[1], title: null, fold: 'none' };
  return { children: content, items: false, type: nodes.callout, attrs };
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
 * resolves (no pair, or any unbalanced or crossed tag). A pair around
 * nothing the writer would put back between its tags (nothing at all, or
 * only blanks inside "<u>") stays raw, so that it is written back as it was.
 */
function resolvePairedTags(children: readonly PhrasingContent[]): { extra: Mark[][]; vanish: boolean[] } | null {
  if (!children.some((c) => c.type === 'html')) return null;
  const stack: Array<{ mark: Mark; at: number; filled: boolean }> = [];
  const extra: Mark[][] = [];
  const vanish: boolean[] = [];
  const marksOpen = () => stack.map((entry) => entry.mark);
  const fillAll = () => {
    for (const entry of stack) entry.filled = true;
  };
  let found = false;
  children.forEach((child, i) => {
    vanish.push(false);
    extra.push(marksOpen());
    if (child.type === 'html') {
      const text = child.value.trim();
      const lower = text.toLowerCase();
      if (lower === '<u>') {
        if (stack.some((entry) => entry.mark.type === marks.underline)) throw UNBALANCED;
        stack.push({ mark: marks.underline.create(), at: i, filled: false });
        vanish[i] = true;
        return;
      }
      if (lower === '</u>' || lower === '</font>') {
        const top = stack[stack.length - 1];
        if (!top || top.mark.type !== (lower === '</u>' ? marks.underline : marks.font)) throw UNBALANCED;
        stack.pop();
        extra[i] = marksOpen();
        if (top.filled) {
          vanish[i] = true;
          found = true;
        } else {
          // Both tags stay raw; what stood between them loses the mark.
          vanish[top.at] = false;
          for (let k = top.at + 1; k < i; k++) extra[k] = extra[k].filter((mark) => mark !== top.mark);
          fillAll();
        }
        return;
      }
      if (lower.startsWith('<font') && isFontTag(text)) {
        if (stack.some((entry) => entry.mark.type === marks.font)) throw UNBALANCED;
        stack.push({ mark: marks.font.create({ open: text, style: fontTagStyle(text) }), at: i, filled: false });
        vanish[i] = true;
        return;
      }
    }
    const blankText = child.type === 'text' && /^[ \t]*$/.test(child.value);
    for (const entry of stack) if (!blankText || entry.mark.type === marks.font) entry.filled = true;
  });
  return found && stack.length === 0 ? { extra, vanish } : null;
}

const UNBALANCED = new Error('unbalanced paired tags');

function pairedTags(children: readonly PhrasingContent[]): { extra: Mark[][]; vanish: boolean[] } | null {
  try {
    return resolvePairedTags(children);
  } catch (error) {
    if (error === UNBALANCED) return null;
    throw error;
  }
}

function addMark(set: readonly Mark[], mark: Mark): readonly Mark[] {
  return set.some((m) => m.type === mark.type) ? set : mark.addToSet(set);
}

function withoutCode(set: readonly Mark[]): readonly Mark[] {
  return set.filter((m) => m.type !== marks.code);
}

interface InlineFrame {
  children: readonly PhrasingContent[];
  /** Column of the text block's lines (the container prefixes end before it). */
  column: number;
  next: number;
  outer: readonly Mark[];
  paired: ReturnType<typeof pairedTags>;
}

function inlineFrame(children: readonly PhrasingContent[], outer: readonly Mark[], column: number): InlineFrame {
  return { children, column, next: 0, outer, paired: pairedTags(children) };
}

/**
 * Converts a list of sibling inlines carrying the marks of the enclosing
 * constructs. Emphasis, strong, strikethrough and links are entered with an
 * explicit stack, so that nesting has no depth limit.
 */
export function convertInlines(children: readonly PhrasingContent[], ctx: ConvertContext, outer: readonly Mark[], column = 1): PMNode[] {
  const out: PMNode[] = [];
  const stack: InlineFrame[] = [inlineFrame(children, outer, column)];
  while (stack.length) {
    const top = stack[stack.length - 1];
    if (top.next >= top.children.length) {
      stack.pop();
      continue;
    }
    const i = top.next++;
    if (top.paired?.vanish[i]) continue;
    let set = top.outer;
    if (top.paired) for (const mark of top.paired.extra[i]) set = addMark(set, mark);
    const child = top.children[i];
    const inner = innerMark(child);
    if (inner) stack.push(inlineFrame((child as { children: PhrasingContent[] }).children, addMark(set, inner), top.column));
    else convertInline(child, ctx, set, out, top.column);
  }
  return out;
}

/** The mark a span of inline content adds to its children, or null for other nodes. */
function innerMark(node: PhrasingContent): Mark | null {
  switch (node.type) {
    case 'emphasis':
      return marks.em.create();
    case 'strong':
      return marks.strong.create();
    case 'delete':
      return marks.strike.create();
    case 'link':
      return node.children.length ? marks.link.create({ href: node.url, title: node.title ?? null }) : null;
    default:
      return null;
  }
}

function rawInline(value: string, preview: RawPreview | null, set: readonly Mark[]): PMNode {
  return nodes.rawInline.create({ value, preview }, null, withoutCode(set));
}

/**
 * The source of an inline node as the text block holds it: continuation
 * lines without the prefixes of the containers (written again by the
 * writer) and with the blanks after them (which raw HTML keeps).
 */
function inlineSource(node: Nodes, ctx: ConvertContext, column: number): string {
  return stripContinuationPrefixes(sourceOf(node, ctx.source), column);
}

function convertInline(node: PhrasingContent, ctx: ConvertContext, set: readonly Mark[], out: PMNode[], column: number): void {
  switch (node.type) {
    case 'text':
      if (node.value) out.push(schema.text(node.value, set));
      return;
    case 'inlineCode':
      // The marks around a code span stay on it ("**`name`**" is bold code).
      if (node.value) out.push(schema.text(node.value, marks.code.create().addToSet(set)));
      return;
    case 'link':
      // A link with content is entered by `convertInlines`; one without any is kept raw.
      out.push(rawInline(inlineSource(node, ctx, column), null, set));
      return;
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
      out.push(rawInline(inlineSource(node, ctx, column), image ? { kind: 'image', ...image } : null, set));
      return;
    }
    case 'linkReference': {
      const def = ctx.links.get(node.identifier);
      const preview: RawPreview | null = def
        ? { kind: 'link', href: def.url, title: def.title, text: plainText(node.children, ctx.source) }
        : null;
      out.push(rawInline(inlineSource(node, ctx, column), preview, set));
      return;
    }
    case 'imageReference': {
      const def = ctx.links.get(node.identifier);
      const preview: RawPreview | null = def ? { kind: 'image', src: def.url, alt: node.alt ?? '', title: def.title } : null;
      out.push(rawInline(inlineSource(node, ctx, column), preview, set));
      return;
    }
    case 'footnoteReference':
      out.push(
        rawInline(
          inlineSource(node, ctx, column),
          { kind: 'footnote', label: node.label ?? node.identifier, number: ctx.footnotes.get(node.identifier) ?? null },
          set,
        ),
      );
      return;
    default:
      out.push(rawInline(inlineSource(node as Nodes, ctx, column), null, set));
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
