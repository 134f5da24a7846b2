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
  /** The delimiter after the numbers of ordered lists ("." when absent). */
  ordered?: '.' | ')';
}

export const defaultStyle: MarkdownStyle = { bullet: '-', emphasis: '*', strong: '*' };

/** Key of a style for caches. */
export const styleKey = (style: MarkdownStyle) => style.bullet + style.emphasis + style.strong + (style.ordered ?? '.');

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
  /** The type of the first child, kept when the children were written ahead (deep nesting). */
  firstType?: string;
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

/** The mdast shell of one block: the node, and the array its children go into (null for a leaf). */
interface Shell {
  node: RootContent | null;
  children: RootContent[] | null;
  /** For a list: the looseness its items read. */
  listSpread?: boolean | null;
}

function blockShell(node: PMNode, listSpread: boolean | null): Shell {
  const n = schema.nodes;
  const container = (mdast: OwnNode | Nodes): Shell => {
    const shell = mdast as unknown as { children: RootContent[] };
    return { node: asContent(mdast), children: shell.children };
  };
  switch (node.type) {
    case n.paragraph:
      return { node: { type: 'paragraph', children: inlineToMdast(node) }, children: null };
    case n.heading:
      return {
        node: { type: 'heading', depth: Math.min(6, Math.max(1, Number(node.attrs.level) || 1)) as 1, children: inlineToMdast(node) },
        children: null,
      };
    case n.blockquote:
      return container({ type: 'blockquote', children: [] });
    case n.callout:
      return node.attrs.syntax === 'quote'
        ? container({ type: 'inkoraQuoteCallout', open: node.attrs.open || '[!NOTE]', children: [] })
        : container({ type: 'inkoraFenceCallout', open: node.attrs.open || ':::info', close: node.attrs.close || ':::', children: [] });
    case n.detailsBlock:
      return container({ type: 'inkoraDetails', head: node.attrs.head || '<details>', close: node.attrs.close || '</details>', children: [] });
    case n.list: {
      const start = Number(node.attrs.start);
      const spread = typeof node.attrs.spread === 'boolean' ? node.attrs.spread : null;
      const list: ListNode = {
        type: 'list',
        ordered: node.attrs.kind === 'ordered',
        start: Number.isFinite(start) && start >= 0 ? start : 1,
        spread,
        children: [],
      };
      return { ...container(list), listSpread: spread };
    }
    case n.listItem: {
      const aligned = node.attrs.aligned === true;
      const holdsList = aligned && node.childCount > 0 && hasChildOfType(node, schema.nodes.list);
      if (aligned && !holdsList) {
        let allEmpty = true;
        node.forEach((c) => (allEmpty &&= isEmptyParagraph(c)));
        if (allEmpty) return { node: null, children: null };
      }
      return container({
        type: 'listItem',
        checked: holdsList || typeof node.attrs.checked !== 'boolean' ? null : node.attrs.checked,
        aligned: aligned && !holdsList,
        spread: listSpread,
        children: [],
      });
    }
    case n.codeBlock:
      return { node: { type: 'code', lang: node.attrs.lang ?? null, meta: node.attrs.meta ?? null, value: node.textContent }, children: null };
    case n.horizontalRule:
      return { node: { type: 'thematicBreak' }, children: null };
    case n.table:
      return { node: tableToMdast(node), children: null };
    case n.rawBlock:
      return { node: asContent({ type: 'inkoraRaw', value: String(node.attrs.value) }), children: null };
    case n.mathBlock:
      return { node: asContent({ type: 'inkoraMathBlock', value: String(node.attrs.value), style: node.attrs.style }), children: null };
    default:
      return { node: null, children: null };
  }
}

/** The mdast of the blocks of `parent`, built with an explicit stack (nesting has no limit). */
function blocksToMdast(parent: PMNode): RootContent[] {
  const out: RootContent[] = [];
  // Popped in document order: children are pushed last to first.
  const stack: Array<{ node: PMNode; into: RootContent[]; listSpread: boolean | null }> = [];
  const pushChildren = (node: PMNode, into: RootContent[], listSpread: boolean | null) => {
    for (let i = node.childCount - 1; i >= 0; i--) stack.push({ node: node.child(i), into, listSpread });
  };
  pushChildren(parent, out, null);
  while (stack.length) {
    const { node, into, listSpread } = stack.pop()!;
    const shell = blockShell(node, listSpread);
    if (!shell.node) continue;
    into.push(shell.node);
    if (shell.children) pushChildren(node, shell.children, shell.listSpread ?? null);
  }
  return out;
}

function isEmptyParagraph(node: PMNode): boolean {
  return node.type === schema.nodes.paragraph && node.content.size === 0;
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
        for (const inline of inlineToMdast(paragraph)) children.push(inline);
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
  let backslashMath = false;
  block.forEach((child) => {
    if (child.type === schema.nodes.mathInline && child.attrs.style !== 'dollar') backslashMath = true;
  });
  block.forEach((child) => {
    if (!(child.isText && !child.text)) for (const piece of writtenPieces(child, backslashMath)) children.push(piece);
  });
  const items = children.map((node, i): InlineItem => {
    if (node.type !== schema.nodes.hardBreak) return { node, marks: node.marks };
    const before = children[i - 1]?.marks ?? [];
    const after = children[i + 1]?.marks ?? [];
    return { node, marks: before.filter((m) => m.type !== schema.marks.code && m.isInSet(after)) };
  });
  return nest(items);
}

// Brackets the writer would escape although they start nothing: wiki links and embeds
// ("[[note]]", "![[image.png]]", not followed by "(" or "[", which would make a link of
// them) keep their brackets as written. Where the block holds math in
// backslash delimiters, the escape "\[" would read as the start of a formula, so a bracket is
// written as a character reference.
const WIKI_LINK = /!?\[\[(?=[^[\]\n]+\]\](?![([]))|\]\]/g;
const OPENING_BRACKET = /\[/g;

/** A text node as written: its text, with the brackets above as raw pieces carrying its marks. */
function writtenPieces(node: PMNode, backslashMath: boolean): PMNode[] {
  if (!node.isText || !node.text!.includes('[') || node.marks.some((mark) => mark.type === schema.marks.code)) return [node];
  const text = node.text!;
  const raws: Array<{ from: number; to: number; value: string }> = [];
  let wikiOpen = false;
  for (const m of text.matchAll(WIKI_LINK)) {
    const opens = m[0] !== ']]';
    if (opens === wikiOpen) continue;
    wikiOpen = opens;
    raws.push({ from: m.index!, to: m.index! + m[0].length, value: m[0] });
  }
  if (backslashMath) {
    for (const m of text.matchAll(OPENING_BRACKET)) {
      if (!raws.some((raw) => m.index! >= raw.from && m.index! < raw.to)) raws.push({ from: m.index!, to: m.index! + 1, value: '&#91;' });
    }
    raws.sort((a, b) => a.from - b.from);
  }
  if (!raws.length) return [node];
  const pieces: PMNode[] = [];
  let at = 0;
  for (const raw of raws) {
    if (raw.from > at) pieces.push(schema.text(text.slice(at, raw.from), node.marks));
    pieces.push(schema.nodes.rawInline.create({ value: raw.value }, null, node.marks));
    at = raw.to;
  }
  if (at < text.length) pieces.push(schema.text(text.slice(at), node.marks));
  return pieces;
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
    for (const node of wrap(mark, group)) out.push(node);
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
  if (inner.length) for (const node of wrapTrimmed(mark, inner)) out.push(node);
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
  let bullet: string = node.ordered ? (state.options.bulletOrdered ?? '.') : (state.options.bullet ?? '-');
  const other = node.ordered ? (bullet === '.' ? ')' : '.') : (state.options.bulletOther ?? '*');
  let different = parent && state.bulletLastUsed ? bullet === state.bulletLastUsed : false;
  // "- ***" or "* ***" would read as one thematic break.
  if (!node.ordered && bullet === '*' && node.children.some((item) => (item.firstType ?? item.children[0]?.type) === 'thematicBreak')) {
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
  inkoraFlow: handleFlow,
} as unknown as Record<string, Handle>;

function writerOptions(style: MarkdownStyle): Options {
  return {
    bullet: style.bullet,
    bulletOther: style.bullet === '*' ? '-' : '*',
    bulletOrdered: style.ordered ?? '.',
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
  const options = optionsFor(style);
  writeDeepFlowsAhead(root, options);
  return toMarkdown(root, options);
}

// ------------------------------------------------------------ deep nesting

/**
 * The writer descends recursively, a few calls per container. Containers
 * nested deeper than this under the last one written ahead have their
 * content written ahead, deepest first, and stand in the tree as that text.
 */
const WRITE_AHEAD_DEPTH = 40;

/** The containers whose content the writer produces with `containerFlow`. */
const FLOW_CONTAINERS = new Set(['blockquote', 'listItem', 'inkoraFenceCallout', 'inkoraQuoteCallout', 'inkoraDetails']);
const CONTAINERS = new Set([...FLOW_CONTAINERS, 'list']);

interface FlowNode {
  type: 'inkoraFlow';
  container: Parents;
  text: string;
}

/** Writes the content of a container as its own handler would, and keeps the text. */
function handleFlow(node: FlowNode, _parent: Parents | undefined, state: State, info: Info): string {
  node.text = state.containerFlow(node.container as never, info);
  return node.text;
}

function writeDeepFlowsAhead(root: Root, options: Options): void {
  // The containers to write ahead, in pre-order; written in reverse, so every
  // one is written after those below it.
  const ahead: Parents[] = [];
  const stack: Array<{ node: Nodes; depth: number }> = [];
  for (const child of root.children) stack.push({ node: child, depth: 0 });
  while (stack.length) {
    const { node, depth } = stack.pop()!;
    if (!CONTAINERS.has(node.type)) continue;
    let below = depth + 1;
    if (FLOW_CONTAINERS.has(node.type) && depth >= WRITE_AHEAD_DEPTH) {
      ahead.push(node as Parents);
      below = 1;
    }
    for (const child of (node as Parents).children) stack.push({ node: child as Nodes, depth: below });
  }
  for (let i = ahead.length - 1; i >= 0; i--) {
    const container = ahead[i];
    const flow: FlowNode = { type: 'inkoraFlow', container, text: '' };
    toMarkdown({ type: 'root', children: [flow as unknown as RootContent] }, options);
    const first = container.children[0];
    if (container.type === 'listItem' && first) (container as unknown as ListItemNode).firstType = first.type;
    container.children = (container.children.length ? [raw(flow.text)] : []) as never;
  }
}

/** The mdast form the writer sees (for tests and the exporters' fallbacks). */
export function docToMdast(doc: PMNode): Root {
  return { type: 'root', children: blocksToMdast(doc) };
}
