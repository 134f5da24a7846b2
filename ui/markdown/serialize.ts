// The full serialisation: a markdownSchema document is mapped to mdast (with
// a few node types of our own) and written by mdast-util-to-markdown under
// fixed options, with our handlers for lists, raw source, math, callouts,
// details blocks and hard breaks.
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { toMarkdown, type Handle, type Options, type State, type Info, type Join, type Unsafe } from 'mdast-util-to-markdown';
import { gfmToMarkdown } from 'mdast-util-gfm';
import { mathToMarkdown } from 'mdast-util-math';
import type { Nodes, Parents, PhrasingContent, Root, RootContent, TableCell, TableRow } from 'mdast';
import { markdownSchema as schema } from './schema';

/** The marker spellings the model does not record. */
export interface MarkdownStyle {
  bullet: '-' | '*' | '+';
  emphasis: '*';
  strong: '*';
}

export const defaultStyle: MarkdownStyle = { bullet: '-', emphasis: '*', strong: '*' };

/** Key of a style for caches. */
export const styleKey = (style: MarkdownStyle) => style.bullet + style.emphasis + style.strong;

// ------------------------------------------------------------ own node types

interface RawNode {
  type: 'inkoraRaw';
  value: string;
}
interface FenceCalloutNode {
  type: 'inkoraFenceCallout';
  open: string;
  close: string;
  children: RootContent[];
}
interface QuoteCalloutNode {
  type: 'inkoraQuoteCallout';
  open: string;
  children: RootContent[];
}
interface DetailsNode {
  type: 'inkoraDetails';
  head: string;
  close: string;
  children: RootContent[];
}
interface ListNode {
  type: 'list';
  ordered: boolean;
  start: number;
  spread: boolean | null;
  children: ListItemNode[];
}
interface ListItemNode {
  type: 'listItem';
  checked: boolean | null;
  aligned: boolean;
  /** The list's looseness, read by the join rule for the item's blocks. */
  spread: boolean | null;
  children: RootContent[];
}
interface MathBlockNode {
  type: 'inkoraMathBlock';
  value: string;
  style: string;
}
interface MathInlineNode {
  type: 'inkoraMathInline';
  value: string;
  style: string;
  delimiters: number;
}
interface BreakNode {
  type: 'break';
  style: string;
}

type OwnNode =
  | RawNode
  | FenceCalloutNode
  | QuoteCalloutNode
  | DetailsNode
  | ListNode
  | ListItemNode
  | MathBlockNode
  | MathInlineNode
  | BreakNode;

const asContent = (node: OwnNode | Nodes) => node as unknown as RootContent;
const asPhrasing = (node: OwnNode | Nodes) => node as unknown as PhrasingContent;

// ------------------------------------------------------------ document → mdast

function blockToMdast(node: PMNode): RootContent | null {
  const n = schema.nodes;
  switch (node.type) {
    case n.paragraph:
      return { type: 'paragraph', children: inlineToMdast(node) };
    case n.heading:
      return {
        type: 'heading',
        depth: Math.min(6, Math.max(1, Number(node.attrs.level) || 1)) as 1,
        children: inlineToMdast(node),
      };
    case n.blockquote:
      return { type: 'blockquote', children: blocksToMdast(node) as never };
    case n.callout:
      return node.attrs.syntax === 'quote'
        ? asContent({ type: 'inkoraQuoteCallout', open: node.attrs.open || '[!NOTE]', children: blocksToMdast(node) })
        : asContent({
            type: 'inkoraFenceCallout',
            open: node.attrs.open || ':::info',
            close: node.attrs.close || ':::',
            children: blocksToMdast(node),
          });
    case n.detailsBlock:
      return asContent({
        type: 'inkoraDetails',
        head: node.attrs.head || '<details>',
        close: node.attrs.close || '</details>',
        children: blocksToMdast(node),
      });
    case n.list:
      return asContent(listToMdast(node));
    case n.codeBlock:
      return { type: 'code', lang: node.attrs.lang ?? null, meta: node.attrs.meta ?? null, value: node.textContent };
    case n.horizontalRule:
      return { type: 'thematicBreak' };
    case n.table:
      return tableToMdast(node);
    case n.rawBlock:
      return asContent({ type: 'inkoraRaw', value: String(node.attrs.value) });
    case n.mathBlock:
      return asContent({ type: 'inkoraMathBlock', value: String(node.attrs.value), style: node.attrs.style });
    default:
      return null;
  }
}

function blocksToMdast(parent: PMNode): RootContent[] {
  const out: RootContent[] = [];
  parent.forEach((child) => {
    const node = blockToMdast(child);
    if (node) out.push(node);
  });
  return out;
}

function isEmptyParagraph(node: PMNode): boolean {
  return node.type === schema.nodes.paragraph && node.content.size === 0;
}

function listToMdast(node: PMNode): ListNode {
  const spread = typeof node.attrs.spread === 'boolean' ? node.attrs.spread : null;
  const items: ListItemNode[] = [];
  node.forEach((item) => {
    const aligned = item.attrs.aligned === true;
    const holdsList = aligned && item.childCount > 0 && hasChildOfType(item, schema.nodes.list);
    if (aligned && !holdsList) {
      let allEmpty = true;
      item.forEach((c) => (allEmpty &&= isEmptyParagraph(c)));
      if (allEmpty) return;
    }
    items.push({
      type: 'listItem',
      checked: holdsList || typeof item.attrs.checked !== 'boolean' ? null : item.attrs.checked,
      aligned: aligned && !holdsList,
      spread,
      children: blocksToMdast(item),
    });
  });
  const start = Number(node.attrs.start);
  return {
    type: 'list',
    ordered: node.attrs.kind === 'ordered',
    start: Number.isFinite(start) && start >= 0 ? start : 1,
    spread,
    children: items,
  };
}

function hasChildOfType(node: PMNode, type: PMNode['type']): boolean {
  let found = false;
  node.forEach((c) => (found ||= c.type === type));
  return found;
}

function tableToMdast(node: PMNode): RootContent {
  const align: Array<'left' | 'center' | 'right' | null> = [];
  const rows: TableRow[] = [];
  node.forEach((row, _o, r) => {
    const cells: TableCell[] = [];
    row.forEach((cell) => {
      if (r === 0) align.push(['left', 'center', 'right'].includes(cell.attrs.align) ? cell.attrs.align : null);
      const children: PhrasingContent[] = [];
      cell.forEach((paragraph, _p, i) => {
        if (i > 0) children.push({ type: 'text', value: ' ' });
        children.push(...inlineToMdast(paragraph));
      });
      cells.push({ type: 'tableCell', children });
    });
    rows.push({ type: 'tableRow', children: cells });
  });
  return { type: 'table', align, children: rows };
}

// ------------------------------------------------------------ inline runs

interface InlineItem {
  node: PMNode;
  marks: readonly Mark[];
}

/**
 * The inline run of a textblock as nested mdast. A hard break takes the marks
 * its two neighbours share, so "*a  \nb*" stays one emphasis.
 */
function inlineToMdast(block: PMNode): PhrasingContent[] {
  const children: PMNode[] = [];
  block.forEach((child) => {
    if (!(child.isText && !child.text)) children.push(child);
  });
  const items = children.map((node, i): InlineItem => {
    if (node.type !== schema.nodes.hardBreak) return { node, marks: node.marks };
    const before = children[i - 1]?.marks ?? [];
    const after = children[i + 1]?.marks ?? [];
    return { node, marks: before.filter((m) => m.type !== schema.marks.code && m.isInSet(after)) };
  });
  return nest(items);
}

/** How many items from `start` on carry `mark`. */
function runLength(items: InlineItem[], start: number, mark: Mark): number {
  let end = start;
  while (end < items.length && mark.isInSet(items[end].marks)) end++;
  return end - start;
}

/**
 * Nests a flat run: the mark of the first item that reaches furthest (the
 * first in rank order on a tie) becomes the outer construct of its run.
 */
function nest(items: InlineItem[]): PhrasingContent[] {
  const out: PhrasingContent[] = [];
  let i = 0;
  while (i < items.length) {
    const item = items[i];
    if (item.marks.length === 0) {
      out.push(leafToMdast(item.node));
      i++;
      continue;
    }
    let mark = item.marks[0];
    let length = runLength(items, i, mark);
    for (const other of item.marks.slice(1)) {
      const reach = runLength(items, i, other);
      if (reach > length) {
        mark = other;
        length = reach;
      }
    }
    const group = items.slice(i, i + length).map((g) => ({ node: g.node, marks: mark.removeFromSet(g.marks) }));
    out.push(...wrap(mark, group));
    i += length;
  }
  return out;
}

const BLANKS_START = /^[ \t]+/;
const BLANKS_END = /[ \t]+$/;

/** Takes the leading and trailing blanks of a group's text out of it. */
function trimGroup(group: InlineItem[]): { before: string; inner: InlineItem[]; after: string } {
  const inner = group.slice();
  let before = '';
  let after = '';
  while (inner.length && inner[0].node.isText) {
    const text = inner[0].node.text!;
    const lead = BLANKS_START.exec(text)?.[0] ?? '';
    if (!lead) break;
    before += lead;
    if (lead.length === text.length) inner.shift();
    else {
      inner[0] = { node: schema.text(text.slice(lead.length), inner[0].node.marks), marks: inner[0].marks };
      break;
    }
  }
  while (inner.length && inner[inner.length - 1].node.isText) {
    const last = inner[inner.length - 1];
    const text = last.node.text!;
    const tail = BLANKS_END.exec(text)?.[0] ?? '';
    if (!tail) break;
    after = tail + after;
    if (tail.length === text.length) inner.pop();
    else {
      inner[inner.length - 1] = { node: schema.text(text.slice(0, -tail.length), last.node.marks), marks: last.marks };
      break;
    }
  }
  return { before, inner, after };
}

function raw(value: string): PhrasingContent {
  return asPhrasing({ type: 'inkoraRaw', value });
}

function wrap(mark: Mark, group: InlineItem[]): PhrasingContent[] {
  const m = schema.marks;
  // Blanks inside inline code are code (the writer pads the span itself).
  if (mark.type === m.code) return wrapTrimmed(mark, group);
  if (mark.type === m.link) {
    return [{ type: 'link', url: String(mark.attrs.href), title: mark.attrs.title ?? null, children: nest(group) }];
  }
  if (mark.type === m.font) {
    return [raw(mark.attrs.open || '<font>'), ...nest(group), raw('</font>')];
  }
  const { before, inner, after } = trimGroup(group);
  const out: PhrasingContent[] = [];
  if (before) out.push({ type: 'text', value: before });
  if (inner.length) out.push(...wrapTrimmed(mark, inner));
  if (after) out.push({ type: 'text', value: after });
  return out;
}

function wrapTrimmed(mark: Mark, group: InlineItem[]): PhrasingContent[] {
  const m = schema.marks;
  switch (mark.type) {
    case m.em:
      return [{ type: 'emphasis', children: nest(group) }];
    case m.strong:
      return [{ type: 'strong', children: nest(group) }];
    case m.strike:
      return [{ type: 'delete', children: nest(group) }];
    case m.underline:
      return [raw('<u>'), ...nest(group), raw('</u>')];
    case m.code: {
      const texts = group.filter((g) => g.node.isText);
      if (!texts.length) return [];
      const value = texts.map((g) => g.node.text).join('');
      const common = texts[0].marks.filter((mk) => texts.every((g) => mk.isInSet(g.marks)));
      return common.reduceRight<PhrasingContent[]>((inner, outer) => wrapAround(outer, inner), [
        { type: 'inlineCode', value },
      ]);
    }
    default:
      return nest(group);
  }
}

/** Wraps already-built content in a mark (used for the marks around inline code). */
function wrapAround(mark: Mark, inner: PhrasingContent[]): PhrasingContent[] {
  const m = schema.marks;
  switch (mark.type) {
    case m.link:
      return [{ type: 'link', url: String(mark.attrs.href), title: mark.attrs.title ?? null, children: inner }];
    case m.font:
      return [raw(mark.attrs.open || '<font>'), ...inner, raw('</font>')];
    case m.em:
      return [{ type: 'emphasis', children: inner }];
    case m.strong:
      return [{ type: 'strong', children: inner }];
    case m.strike:
      return [{ type: 'delete', children: inner }];
    case m.underline:
      return [raw('<u>'), ...inner, raw('</u>')];
    default:
      return inner;
  }
}

function leafToMdast(node: PMNode): PhrasingContent {
  const n = schema.nodes;
  switch (node.type) {
    case n.image:
      return { type: 'image', url: String(node.attrs.src), alt: String(node.attrs.alt), title: node.attrs.title ?? null };
    case n.rawInline:
      return raw(String(node.attrs.value));
    case n.mathInline:
      return asPhrasing({
        type: 'inkoraMathInline',
        value: String(node.attrs.value),
        style: node.attrs.style,
        delimiters: node.attrs.delimiters,
      });
    case n.hardBreak:
      return asPhrasing({ type: 'break', style: node.attrs.style });
    default:
      return { type: 'text', value: node.text ?? '' };
  }
}

// ------------------------------------------------------------ handlers

const handleRaw = Object.assign((node: RawNode) => node.value, {
  peek: (node: RawNode) => node.value.charAt(0),
});

function handleBreak(node: BreakNode, _parent: Parents | undefined, state: State, info: Info): string {
  // A line break cannot stand in an ATX heading or a table cell. (A heading
  // level 1 or 2 that holds one is written in the setext form.)
  if ((state.stack as string[]).includes('headingAtx') || (state.stack as string[]).includes('tableCell')) {
    return /[ \t]/.test(info.before) ? '' : ' ';
  }
  return node.style === 'backslash' ? '\\\n' : '  \n';
}

/** Inline math: the dollar run is lengthened until no run of the same length is inside. */
export function inlineMathText(value: string, style: string, delimiters: number): string {
  if (style === 'paren') return '\\(' + value + '\\)';
  if (style === 'bracket') return '\\[' + value + '\\]';
  let n = Number.isFinite(delimiters) && delimiters >= 1 ? Math.floor(delimiters) : 1;
  while (new RegExp('(^|[^$])\\${' + n + '}(?!\\$)').test(value)) n++;
  let body = value.replace(/\r?\n/g, ' ');
  if (/[^ \r\n]/.test(value) && ((/^[ \r\n]/.test(value) && /[ \r\n]$/.test(value)) || /^\$|\$$/.test(value))) {
    body = ' ' + body + ' ';
  }
  const fence = '$'.repeat(n);
  return fence + body + fence;
}

const handleMathInline = Object.assign(
  (node: MathInlineNode) => inlineMathText(node.value, node.style, node.delimiters),
  { peek: (node: MathInlineNode) => (node.style === 'dollar' ? '$' : '\\') },
);

/** Block math: "\[…\]", or a dollar fence longer than any dollar run inside. */
export function blockMathText(value: string, style: string): string {
  if (style === 'bracket') return '\\[' + value + '\\]';
  let longest = 0;
  for (const run of value.match(/\$+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = '$'.repeat(Math.max(2, longest + 1));
  return fence + '\n' + (value ? value + '\n' : '') + fence;
}

const handleMathBlock = (node: MathBlockNode) => blockMathText(node.value, node.style);

function handleFenceCallout(node: FenceCalloutNode, _p: Parents | undefined, state: State, info: Info): string {
  const content = state.containerFlow(node as never, info);
  return content ? node.open + '\n' + content + '\n' + node.close : node.open + '\n' + node.close;
}

function handleQuoteCallout(node: QuoteCalloutNode, _p: Parents | undefined, state: State, info: Info): string {
  const exit = state.enter('blockquote');
  const content = state.containerFlow(node as never, info);
  exit();
  const first = '> ' + node.open;
  if (!content) return first;
  return first + '\n' + content.split('\n').map((line) => (line ? '> ' + line : '>')).join('\n');
}

function handleDetails(node: DetailsNode, _p: Parents | undefined, state: State, info: Info): string {
  const content = state.containerFlow(node as never, info);
  return content ? node.head + '\n\n' + content + '\n\n' + node.close : node.head + '\n\n' + node.close;
}

/** Bullet lists: the style's bullet, or the other one right after a list with that bullet. */
function handleList(node: ListNode, parent: Parents | undefined, state: State, info: Info): string {
  const exit = state.enter('list');
  const previousCurrent = state.bulletCurrent;
  let bullet: string = node.ordered ? '.' : (state.options.bullet ?? '-');
  const other = node.ordered ? ')' : (state.options.bulletOther ?? '*');
  let different = parent && state.bulletLastUsed ? bullet === state.bulletLastUsed : false;
  // "- ***" or "* ***" would read as one thematic break.
  if (!node.ordered && bullet === '*' && node.children.some((item) => item.children[0]?.type === 'thematicBreak')) {
    different = true;
  }
  if (different) bullet = other;
  state.bulletCurrent = bullet;
  const tracker = state.createTracker(info);
  const start = node.start;
  let counted = 0;
  const parts: string[] = [];
  node.children.forEach((item, index) => {
    const number = start + counted;
    if (!item.aligned) counted++;
    const marker = node.ordered ? number + bullet : bullet;
    if (index > 0) parts.push(tracker.move(node.spread === false ? '\n' : '\n\n'));
    parts.push(tracker.move(listItemText(item, marker, state, { ...info, ...tracker.current() })));
  });
  state.bulletLastUsed = bullet;
  state.bulletCurrent = previousCurrent;
  exit();
  return parts.join('');
}

/**
 * One item: the marker and a blank before the first line, the marker's
 * width in spaces before the others. (The task box is written by the GFM
 * paragraph handler, which sees `checked` on the item.)
 */
function listItemText(item: ListItemNode, marker: string, state: State, info: Info): string {
  const size = marker.length + 1;
  const exit = state.enter('listItem');
  const content = state.containerFlow(item as never, info);
  exit();
  return content
    .split('\n')
    .map((line, i) => {
      if (i > 0 || item.aligned) return line ? ' '.repeat(size) + line : '';
      return line ? marker + ' ' + line : marker;
    })
    .join('\n');
}

const CAN_INTERRUPT_PARAGRAPH = new Set(['heading', 'code', 'blockquote', 'thematicBreak', 'inkoraQuoteCallout']);
const ENDS_ITSELF = new Set(['heading', 'code', 'thematicBreak', 'inkoraFenceCallout']);

/** Whether a block written right under a paragraph starts a block of its own. */
function interruptsParagraph(node: OwnNode | RootContent): boolean {
  if (CAN_INTERRUPT_PARAGRAPH.has(node.type)) return true;
  if (node.type === 'inkoraMathBlock') return node.style !== 'bracket';
  if (node.type === 'list') {
    const first = node.children[0];
    const nonEmpty = first !== undefined && first.children.length > 0 && !(first as ListItemNode).aligned;
    return nonEmpty && (!node.ordered || node.start === 1);
  }
  return false;
}

/**
 * Blocks inside a tight list item stay tight where the parser reads them
 * back as the same blocks; anything that could run on (a paragraph's lazy
 * continuation, a paragraph that cannot be interrupted) gets a blank line.
 */
const joinListItem: Join = (left, right, parent) => {
  if ((parent as unknown as OwnNode).type !== 'listItem') return undefined;
  if ((parent as unknown as ListItemNode).spread !== false) return 1;
  const l = left as unknown as OwnNode | RootContent;
  const r = right as unknown as OwnNode | RootContent;
  if (ENDS_ITSELF.has(l.type) || (l.type === 'inkoraMathBlock' && l.style !== 'bracket')) return 0;
  if (l.type === 'paragraph') return interruptsParagraph(r) ? 0 : 1;
  if (l.type === 'list') return r.type === 'list' ? 0 : 1;
  if (l.type === 'blockquote' || l.type === 'inkoraQuoteCallout') {
    return r.type !== 'paragraph' && interruptsParagraph(r) ? 0 : 1;
  }
  return 1;
};

const unsafe: Unsafe[] = [
  // ":::" at the start of a line would open or close a fenced callout.
  { atBreak: true, character: ':', after: '::' },
];

const handlers = {
  inkoraRaw: handleRaw,
  break: handleBreak,
  inkoraMathInline: handleMathInline,
  inkoraMathBlock: handleMathBlock,
  inkoraFenceCallout: handleFenceCallout,
  inkoraQuoteCallout: handleQuoteCallout,
  inkoraDetails: handleDetails,
  list: handleList,
} as unknown as Record<string, Handle>;

function writerOptions(style: MarkdownStyle): Options {
  return {
    bullet: style.bullet,
    bulletOther: style.bullet === '*' ? '-' : '*',
    bulletOrdered: '.',
    emphasis: style.emphasis,
    strong: style.strong,
    fences: true,
    fence: '`',
    setext: false,
    closeAtx: false,
    listItemIndent: 'one',
    incrementListMarker: true,
    rule: '*',
    ruleRepetition: 3,
    ruleSpaces: false,
    resourceLink: false,
    extensions: [gfmToMarkdown({ tablePipeAlign: true, tableCellPadding: true }), mathToMarkdown({ singleDollarTextMath: true })],
    handlers: handlers as Options['handlers'],
    join: [joinListItem],
    unsafe,
  };
}

const optionsByStyle = new Map<string, Options>();

function optionsFor(style: MarkdownStyle): Options {
  const key = styleKey(style);
  let options = optionsByStyle.get(key);
  if (!options) {
    options = writerOptions(style);
    optionsByStyle.set(key, options);
  }
  return options;
}

/** Writes a document as Markdown (the full serialisation). */
export function docToMarkdown(doc: PMNode, style: MarkdownStyle = defaultStyle): string {
  const root: Root = { type: 'root', children: blocksToMdast(doc) };
  if (root.children.length === 0) return '';
  return toMarkdown(root, optionsFor(style));
}

/** The mdast form the writer sees (for tests and the exporters' fallbacks). */
export function docToMdast(doc: PMNode): Root {
  return { type: 'root', children: blocksToMdast(doc) };
}
