// The inline run of a text block as Markdown. The text nodes and atoms of
// the block, each with its marks, are nested into spans (the mark that
// reaches furthest outermost; inline code innermost, as a code span holds
// only text), and the spans are written with the text escaped for where it
// stands. Emphasis, strong and strikethrough are "attention": their markers
// ("*" or "_", "~~" or "~") are chosen so that every pair forms where it is
// meant to, and a letter or blank next to a marker that would keep it from
// forming is written as a character reference.
import type { Mark, MarkType, Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from '../schema';
import { classify } from '../fastInline';
import { AT_BREAK_RULES, characterReference, safe, startsPlain } from './escape';
import { opensHtmlBlock } from './lineStarts';

/** One inline construct to write. */
export type Inline =
  | { type: 'text'; value: string }
  | { type: 'emphasis' | 'strong' | 'delete'; children: Inline[] }
  | { type: 'link'; url: string; title: string | null; children: Inline[] }
  | { type: 'inlineCode'; value: string }
  | { type: 'image'; url: string; alt: string; title: string | null }
  | { type: 'break'; style: string }
  | { type: 'raw'; value: string }
  | { type: 'math'; value: string; style: string; delimiters: number };

/** Where inline content is written: the constructs around it (innermost last) and the attention markers. */
export interface PhrasingContext {
  stack: string[];
  emphasis: string;
  strong: string;
}

// ------------------------------------------------------------ document → spans

interface Item {
  node: PMNode;
  marks: readonly Mark[];
}

const m = schema.marks;

/**
 * The inline content of a text block as nested spans. A hard break takes
 * the marks its two neighbours share, so "*a  \nb*" stays one emphasis; an
 * atom never carries `code` (a code span holds only text).
 */
export function inlineContent(block: PMNode): Inline[] {
  const children: PMNode[] = [];
  let backslashMath = false;
  block.forEach((child) => {
    if (child.type === schema.nodes.mathInline && child.attrs.style !== 'dollar') backslashMath = true;
  });
  block.forEach((child) => {
    if (!child.isText) children.push(child);
    else if (!child.text) return;
    else if (child.text.indexOf('[') < 0) children.push(child);
    else for (const piece of writtenPieces(child, backslashMath)) children.push(piece);
  });
  const items = children.map((node, i): Item => {
    if (node.type === schema.nodes.hardBreak) {
      const before = children[i - 1]?.marks ?? [];
      const after = children[i + 1]?.marks ?? [];
      return { node, marks: before.filter((mark) => mark.type !== m.code && mark.isInSet(after)) };
    }
    return { node, marks: node.isText ? node.marks : node.marks.filter((mark) => mark.type !== m.code) };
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
  if (!node.isText || !node.text!.includes('[') || node.marks.some((mark) => mark.type === m.code)) return [node];
  const text = node.text!;
  const raws: Array<{ from: number; to: number; value: string }> = [];
  let wikiOpen = false;
  for (const match of text.matchAll(WIKI_LINK)) {
    const opens = match[0] !== ']]';
    if (opens === wikiOpen) continue;
    wikiOpen = opens;
    raws.push({ from: match.index!, to: match.index! + match[0].length, value: match[0] });
  }
  if (backslashMath) {
    for (const match of text.matchAll(OPENING_BRACKET)) {
      if (!raws.some((r) => match.index! >= r.from && match.index! < r.to)) raws.push({ from: match.index!, to: match.index! + 1, value: '&#91;' });
    }
    raws.sort((a, b) => a.from - b.from);
  }
  if (!raws.length) return [node];
  const pieces: PMNode[] = [];
  let at = 0;
  for (const r of raws) {
    if (r.from > at) pieces.push(schema.text(text.slice(at, r.from), node.marks));
    pieces.push(schema.nodes.rawInline.create({ value: r.value }, null, node.marks));
    at = r.to;
  }
  if (at < text.length) pieces.push(schema.text(text.slice(at), node.marks));
  return pieces;
}

/** How many items from `start` on carry `mark`. */
function runLength(items: readonly Item[], start: number, mark: Mark): number {
  let end = start;
  while (end < items.length && mark.isInSet(items[end].marks)) end++;
  return end - start;
}

const onlyCode = (item: Item) => item.node.isText && item.marks.length === 1 && item.marks[0].type === m.code;

/**
 * Nests a flat run: the mark of the first item that reaches furthest (the
 * first in rank order on a tie) becomes the outer span of its run. Code is
 * the innermost span: consecutive texts that carry nothing else are one
 * code span. (Marks nest at most as deep as there are mark types.)
 */
function nest(items: readonly Item[]): Inline[] {
  const out: Inline[] = [];
  let i = 0;
  while (i < items.length) {
    const item = items[i];
    if (item.marks.length === 0) {
      out.push(leaf(item.node));
      i++;
      continue;
    }
    if (onlyCode(item)) {
      let value = '';
      while (i < items.length && onlyCode(items[i])) value += items[i++].node.text;
      out.push({ type: 'inlineCode', value });
      continue;
    }
    let mark: Mark | null = null;
    let length = 0;
    for (const candidate of item.marks) {
      if (candidate.type === m.code) continue;
      const reach = runLength(items, i, candidate);
      if (reach > length) {
        mark = candidate;
        length = reach;
      }
    }
    // One text under one mark, with no blank at its edges: its span at once (a paragraph of many short spans).
    if (length === 1 && item.marks.length === 1 && item.node.isText && !edgeBlank(item, 0) && !edgeBlank(item, -1)) {
      const span = SPANS.get(mark!.type);
      if (span) {
        out.push({ type: span, children: [{ type: 'text', value: item.node.text! }] });
        i++;
        continue;
      }
    }
    const group = items.slice(i, i + length).map((g) => ({ node: g.node, marks: mark!.removeFromSet(g.marks) }));
    for (const node of wrap(mark!, group)) out.push(node);
    i += length;
  }
  return out;
}

/** The spans `wrap` writes a mark as, where it is one node around its content. */
const SPANS = new Map<MarkType, 'emphasis' | 'strong' | 'delete'>([
  [m.em, 'emphasis'],
  [m.strong, 'strong'],
  [m.strike, 'delete'],
]);

const BLANKS_START = /^[ \t]+/;
const BLANKS_END = /[ \t]+$/;

/** Takes the leading and trailing blanks of a group's text out of it (not out of code, where they are code). */
function trimGroup(group: Item[]): { before: string; inner: Item[]; after: string } {
  if (!edgeBlank(group[0], 0) && !edgeBlank(group[group.length - 1], -1)) return { before: '', inner: group, after: '' };
  const inner = group.slice();
  let before = '';
  let after = '';
  const plain = (item: Item | undefined) => item !== undefined && item.node.isText && !m.code.isInSet(item.marks);
  while (plain(inner[0])) {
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
  while (plain(inner[inner.length - 1])) {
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

/** Whether an item is text (not code) with a blank or tab at its start (`at` 0) or end (`at` -1). */
function edgeBlank(item: Item | undefined, at: 0 | -1): boolean {
  if (!item || !item.node.isText || m.code.isInSet(item.marks)) return false;
  const text = item.node.text!;
  const c = text.charCodeAt(at === 0 ? 0 : text.length - 1);
  return c === 32 || c === 9;
}

function raw(value: string): Inline {
  return { type: 'raw', value };
}

/** A group wrapped in its outer mark; blanks at its edges stand outside emphasis, strong, strike and underline. */
function wrap(mark: Mark, group: Item[]): Inline[] {
  if (mark.type === m.link) return [{ type: 'link', url: String(mark.attrs.href), title: mark.attrs.title ?? null, children: nest(group) }];
  if (mark.type === m.font) return [raw(mark.attrs.open || '<font>'), ...nest(group), raw('</font>')];
  const { before, inner, after } = trimGroup(group);
  const out: Inline[] = [];
  if (before) out.push({ type: 'text', value: before });
  if (inner.length) {
    const children = nest(inner);
    if (mark.type === m.em) out.push({ type: 'emphasis', children });
    else if (mark.type === m.strong) out.push({ type: 'strong', children });
    else if (mark.type === m.strike) out.push({ type: 'delete', children });
    else if (mark.type === m.underline) out.push(raw('<u>'), ...children, raw('</u>'));
    else for (const child of children) out.push(child);
  }
  if (after) out.push({ type: 'text', value: after });
  return out;
}

function leaf(node: PMNode): Inline {
  const n = schema.nodes;
  switch (node.type) {
    case n.image:
      return { type: 'image', url: String(node.attrs.src), alt: String(node.attrs.alt), title: node.attrs.title ?? null };
    case n.rawInline:
      return raw(String(node.attrs.value));
    case n.mathInline:
      return { type: 'math', value: String(node.attrs.value), style: node.attrs.style, delimiters: node.attrs.delimiters };
    case n.hardBreak:
      return { type: 'break', style: node.attrs.style };
    default:
      return { type: 'text', value: node.text ?? '' };
  }
}

// ------------------------------------------------------------ characters

function firstCharacter(value: string): string {
  const code = value.codePointAt(0);
  return code === undefined ? '' : String.fromCodePoint(code);
}

function lastCharacter(value: string): string {
  const code = value.codePointAt(value.length - 2);
  return code !== undefined && code > 0xffff ? value.slice(-2) : value.slice(-1);
}

/** Line breaks in code or math that would start a block at a line's start become spaces. */
function breaksToSpaces(input: string): string {
  if (input.indexOf('\n') < 0 && input.indexOf('\r') < 0) return input;
  let value = input;
  for (const rule of AT_BREAK_RULES) {
    const expression = atBreakExpression(rule);
    expression.lastIndex = 0;
    for (let match = expression.exec(value); match; match = expression.exec(value)) {
      let position = match.index;
      if (value.charCodeAt(position) === 10 && value.charCodeAt(position - 1) === 13) position--;
      value = value.slice(0, position) + ' ' + value.slice(match.index + 1);
    }
  }
  return value;
}

const atBreakExpressions = new Map<object, RegExp>();

function atBreakExpression(rule: (typeof AT_BREAK_RULES)[number]): RegExp {
  let expression = atBreakExpressions.get(rule);
  if (!expression) {
    const character = rule.character.replace(/[$()*+.?[\\\]^{|}]/, '\\$&');
    expression = new RegExp(
      '([\\r\\n][\\t ]*' + (rule.before ? '(?:' + rule.before + ')' : '') + ')' + character + (rule.after ? '(?=' + rule.after + ')' : ''),
      'g',
    );
    atBreakExpressions.set(rule, expression);
  }
  return expression;
}

// ------------------------------------------------------------ math

/** Inline math: the dollar run is lengthened until no run of the same length is inside. */
export function inlineMathText(value: string, style: string, delimiters: number): string {
  if (style === 'paren') return '\\(' + value + '\\)';
  if (style === 'bracket') return '\\[' + value + '\\]';
  let n = Number.isFinite(delimiters) && delimiters >= 1 ? Math.floor(delimiters) : 1;
  while (new RegExp('(^|[^$])\\${' + n + '}(?!\\$)').test(value)) n++;
  let body = breaksToSpaces(value);
  if (/[^ \r\n]/.test(value) && ((/^[ \r\n]/.test(value) && /[ \r\n]$/.test(value)) || /^\$|\$$/.test(value))) {
    body = ' ' + body + ' ';
  }
  const fence = '$'.repeat(n);
  return fence + body + fence;
}

// ------------------------------------------------------------ constructs

function enter<T>(ctx: PhrasingContext, construct: string, write: () => T): T {
  ctx.stack.push(construct);
  try {
    return write();
  } finally {
    ctx.stack.pop();
  }
}

/** A link written as "<url>": no title, its only content a text equal to its URL (or to it without "mailto:"), a URL with a scheme. */
function isAutolink(node: Extract<Inline, { type: 'link' }>): boolean {
  const only = node.children.length === 1 ? node.children[0] : null;
  if (!node.url || node.title || !only || only.type !== 'text') return false;
  return (only.value === node.url || 'mailto:' + only.value === node.url) && /^[a-z][+\-.a-z]+:/i.test(node.url) && !/[\0- <>\u007F]/.test(node.url);
}

function writeLink(node: Extract<Inline, { type: 'link' }>, ctx: PhrasingContext, before: string): string {
  if (isAutolink(node)) {
    // Attention, code and escapes do not form in an autolink: out of phrasing, into the autolink.
    const stack = ctx.stack;
    ctx.stack = [...stack.filter((d) => d !== 'phrasing'), 'autolink'];
    try {
      return '<' + writePhrasing(node.children, ctx, '<', '>') + '>';
    } finally {
      ctx.stack = stack;
    }
  }
  return enter(ctx, 'link', () => {
    const text = enter(ctx, 'label', () => writePhrasing(node.children, ctx, '[', ']('));
    let value = '[' + text + '](';
    const enclose = /^<|[\0- \u007F]/.test(node.url);
    const last = before.charAt(before.length - 1);
    let title: string | undefined = node.title || undefined;
    // At a line's start "[a]:" would be a definition: an empty title prevents it.
    if (!title && !enclose && (last === '\n' || last === '\r')) {
      let index = 0;
      while (index < text.length && text.charCodeAt(index) !== 93) index += text.charCodeAt(index) === 92 ? 2 : 1;
      if (text.charCodeAt(index + 1) === 58) title = '';
    }
    value += destination(node.url, ctx, value, (!node.url && typeof title === 'string') || enclose, typeof title === 'string' ? ' ' : ')');
    if (typeof title === 'string') value += quotedTitle(title, ctx, value);
    return value + ')';
  });
}

function destination(url: string, ctx: PhrasingContext, before: string, literal: boolean, after: string): string {
  if (literal) return enter(ctx, 'destinationLiteral', () => '<' + safe(url, ctx.stack, before + '<', '>') + '>');
  return enter(ctx, 'destinationRaw', () => safe(url, ctx.stack, before, after));
}

function quotedTitle(title: string, ctx: PhrasingContext, before: string): string {
  return enter(ctx, 'titleQuote', () => ' "' + safe(title, ctx.stack, before + ' "', '"') + '"');
}

function writeImage(node: Extract<Inline, { type: 'image' }>, ctx: PhrasingContext): string {
  return enter(ctx, 'image', () => {
    let value = '![' + enter(ctx, 'label', () => safe(node.alt, ctx.stack, '![', ']')) + '](';
    value += destination(node.url, ctx, value, (!node.url && Boolean(node.title)) || /^<|[\0- \u007F]/.test(node.url), node.title ? ' ' : ')');
    if (node.title) value += quotedTitle(node.title, ctx, value);
    return value + ')';
  });
}

function writeInlineCode(node: Extract<Inline, { type: 'inlineCode' }>, ctx: PhrasingContext): string {
  let value = node.value;
  let sequence = '`';
  // A fence longer than any run of backticks of its length inside.
  while (new RegExp('(^|[^`])' + sequence + '([^`]|$)').test(value)) sequence += '`';
  if (/[^\n\r ]/.test(value) && ((/^[\n\r ]/.test(value) && /[\n\r ]$/.test(value)) || /^`|`$/.test(value))) value = ' ' + value + ' ';
  value = sequence + breaksToSpaces(value) + sequence;
  if (!ctx.stack.includes('tableCell') || value.indexOf('|') < 0) return value;
  // In a table cell a pipe ends the cell even in code, unless escaped.
  let out = '';
  let start = 0;
  for (let index = value.indexOf('|'); index !== -1; index = value.indexOf('|', index + 1)) {
    let backslashes = index;
    while (backslashes > start && value.charCodeAt(backslashes - 1) === 92) backslashes--;
    out += value.slice(start, index);
    if ((index - backslashes) % 2 === 0) out += '\\';
    start = index;
  }
  return out + value.slice(start);
}

function writeBreak(node: Extract<Inline, { type: 'break' }>, ctx: PhrasingContext, before: string): string {
  // A line break cannot stand in an ATX heading or a table cell.
  if (ctx.stack.includes('headingAtx') || ctx.stack.includes('tableCell')) return /[ \t]/.test(before) ? '' : ' ';
  return node.style === 'backslash' ? '\\\n' : '  \n';
}

/** The text of a construct that is not attention. */
function handle(node: Inline, ctx: PhrasingContext, before: string, after: string): string {
  switch (node.type) {
    case 'text':
      return safe(node.value, ctx.stack, before, after);
    case 'link':
      return writeLink(node, ctx, before);
    case 'image':
      return writeImage(node, ctx);
    case 'inlineCode':
      return writeInlineCode(node, ctx);
    case 'break':
      return writeBreak(node, ctx, before);
    case 'raw':
      return node.value;
    case 'math':
      return inlineMathText(node.value, node.style, node.delimiters);
    default:
      return '';
  }
}

/** The first character a construct is written with, as its neighbour sees it. */
function peek(node: Inline, ctx: PhrasingContext): string {
  switch (node.type) {
    case 'emphasis':
      return ctx.emphasis;
    case 'strong':
      return ctx.strong;
    case 'delete':
      return '~';
    case 'inlineCode':
      return '`';
    case 'link':
      return isAutolink(node) ? '<' : '[';
    case 'image':
      return '!';
    case 'raw':
      return node.value.charAt(0);
    case 'math':
      return node.style === 'dollar' ? '$' : '\\';
    case 'text':
      if (startsPlain(node.value, ctx.stack)) return firstCharacter(node.value);
      return firstCharacter(handle(node, ctx, '', ''));
    default:
      return firstCharacter(handle(node, ctx, '', ''));
  }
}

// ------------------------------------------------------------ attention

interface Attention {
  children: Piece[];
  /** Marker sequences that may write it, the preferred first. */
  sequences: string[];
}
type Piece = string | Attention;

const ATTENTION_CONSTRUCT = { emphasis: 'emphasis', strong: 'strong', delete: 'strikethrough' } as const;

function attentionSequences(node: Extract<Inline, { type: 'emphasis' | 'strong' | 'delete' }>, ctx: PhrasingContext): string[] {
  if (node.type === 'delete') return ['~~', '~'];
  const size = node.type === 'strong' ? 2 : 1;
  const marker = node.type === 'strong' ? ctx.strong : ctx.emphasis;
  const markers = marker === '*' ? ['*', '_'] : ['_', '*'];
  return markers.map((mk) => mk.repeat(size));
}

/**
 * The pieces of a list of inline constructs: text as written, attention
 * with its pieces and the markers it may take (chosen when the whole run
 * is written).
 */
function phrasing(children: readonly Inline[], ctx: PhrasingContext, outerBefore: string, outerAfter: string): Piece[] {
  const results: Piece[] = [];
  let before = outerBefore;
  for (let index = 0; index < children.length; index++) {
    const child = children[index];
    const after = index + 1 < children.length ? firstCharacter(peek(children[index + 1], ctx)) : outerAfter;
    if (child.type === 'emphasis' || child.type === 'strong' || child.type === 'delete') {
      const sequences = attentionSequences(child, ctx);
      const inner = enter(ctx, ATTENTION_CONSTRUCT[child.type], () => phrasing(child.children, ctx, sequences[0], sequences[0]));
      // Empty attention cannot form.
      if (inner.length === 0) continue;
      results.push({ children: inner, sequences });
      before = lastCharacter(sequences[0]);
      continue;
    }
    let value = handle(child, ctx, before, after);
    if (!value) continue;
    // Raw HTML at the start of a line would open an HTML block; four blanks keep it in the paragraph.
    if (child.type === 'raw' && results.length > 0 && (before === '\n' || before === '\r') && opensHtmlBlock(value)) value = '    ' + value;
    results.push(value);
    before = lastCharacter(value);
  }
  return results;
}

/** Inline constructs written after `before` and before `after`. */
export function writePhrasing(children: readonly Inline[], ctx: PhrasingContext, before: string, after: string): string {
  return serialize(phrasing(children, ctx, before, after), before, after);
}

interface Token {
  value: string;
  attention: Attention | undefined;
}

/** The marker runs of attention next to each other, as the parser pairs them. */
interface Run {
  tokens: Token[];
  markers: Token[];
  start: number;
  end: number;
  open: boolean;
  close: boolean;
  split: boolean;
}

/** Asterisks split runs by the rule of three; underscores do too but form only at word edges. */
const BUILTINS = new Map([
  ['*', false],
  ['_', true],
]);

/** Writes pieces, choosing attention markers so that the parser pairs every one as meant. */
function serialize(items: Piece[], before: string, after: string): string {
  const guessed = new Map<Attention, string>();
  guess(items, guessed, before, after);
  const tokens =
    (guessed.size > 0 ? fix(items, guessed, before, after) : undefined) ?? fix(items, new Map(), before, after) ?? render(items, new Map(), before, after);
  let result = '';
  for (const token of tokens) result += token.value;
  return result;
}

/** Prefers a marker unlike the characters beside it, throughout. */
function guess(items: Piece[], chosen: Map<Attention, string>, before: string, after: string): void {
  let previous = before;
  for (let index = 0; index < items.length; index++) {
    const item = items[index];
    if (typeof item === 'string') {
      previous = '';
      continue;
    }
    const next = index === items.length - 1 ? after : '';
    const sequence =
      item.sequences.find((value) => {
        const marker = value.charAt(0);
        return (marker !== previous.charAt(0) && marker !== next.charAt(0)) || (items.length === 1 && BUILTINS.has(marker) && value.length > before.length);
      }) ?? item.sequences[0];
    if (sequence !== item.sequences[0]) chosen.set(item, sequence);
    guess(item.children, chosen, sequence, sequence);
    previous = sequence;
  }
}

function fix(items: Piece[], start: Map<Attention, string>, before: string, after: string): Token[] | undefined {
  let chosen = start;
  let tokens = render(items, chosen, before, after);
  let mistake = check(tokens, before, after);
  while (mistake) {
    const next = improve(items, chosen, mistake, before, after);
    if (!next) return undefined;
    chosen = next.chosen;
    tokens = next.tokens;
    mistake = next.mistake;
  }
  return tokens;
}

function improve(items: Piece[], chosen: Map<Attention, string>, mistake: Mistake, before: string, after: string) {
  for (const attention of mistake.attention) {
    const current = chosen.get(attention) ?? attention.sequences[0];
    for (const sequence of attention.sequences) {
      if (sequence === current) continue;
      const trial = new Map(chosen);
      trial.set(attention, sequence);
      const tokens = render(items, trial, before, after);
      const next = check(tokens, before, after);
      if (!next || next.index > mistake.index) return { chosen: trial, mistake: next, tokens };
    }
  }
  return undefined;
}

/** Puts a character reference for the first (or last) character of the text at the start (or end) of `tokens`. */
function encode(tokens: Token[], start: boolean): void {
  const token = tokens[start ? 0 : tokens.length - 1];
  if (!token || token.attention) return;
  const character = start ? firstCharacter(token.value) : lastCharacter(token.value);
  const reference = characterReference(character.codePointAt(0)!);
  if (start) {
    token.value = reference + token.value.slice(character.length);
  } else {
    let value = token.value.slice(0, token.value.length - character.length);
    let escapes = 0;
    while (value.charCodeAt(value.length - 1 - escapes) === 92) escapes++;
    // An odd number would escape the "&".
    if (escapes % 2) value += '\\';
    token.value = value + reference;
  }
}

/** Which side of a marker must be encoded for it to form, from the characters outside and inside it. */
function encodeInfo(outside: number, inside: number, marker: string): { inside: boolean; outside: boolean } {
  const outsideKind = classify(outside);
  const insideKind = classify(inside);
  if (outsideKind === 0) {
    if (insideKind === 0) return marker === '_' ? { inside: true, outside: true } : { inside: false, outside: false };
    return insideKind === 1 ? { inside: true, outside: true } : { inside: false, outside: true };
  }
  if (outsideKind === 1) return insideKind === 1 ? { inside: true, outside: true } : { inside: false, outside: false };
  return insideKind === 1 ? { inside: true, outside: false } : { inside: false, outside: false };
}

function render(items: Piece[], chosen: Map<Attention, string>, before: string, after: string): Token[] {
  const tokens: Token[] = [];
  let encodeAfter: string | undefined;
  let previous = lastCharacter(before);
  for (let index = 0; index < items.length; index++) {
    const item = items[index];
    if (typeof item === 'string') {
      const token: Token = { value: item, attention: undefined };
      // Attention before had to encode the character after it.
      if (encodeAfter && encodeAfter === firstCharacter(item)) encode([token], true);
      encodeAfter = undefined;
      tokens.push(token);
      if (token.value) previous = lastCharacter(token.value);
      continue;
    }
    const sequence = chosen.get(item) ?? item.sequences[0];
    const marker = sequence.charAt(0);
    const next = items[index + 1];
    const outsideBefore = previous;
    let outsideAfter = firstCharacter(next === undefined ? after : typeof next === 'string' ? next : (chosen.get(next) ?? next.sequences[0]));
    const inside = render(item.children, chosen, sequence, sequence);
    let end = inside.length;
    // Backslash breaks at the end go after the closing marker.
    while (end && inside[end - 1].value === '\\\n') end--;
    const breaks = inside.splice(end);
    if (breaks.length > 0) outsideAfter = '\\';
    if (inside.length === 0) {
      tokens.push(...breaks);
      previous = '\n';
      continue;
    }
    const head = inside[0].value;
    const open = encodeInfo(outsideBefore.charCodeAt(outsideBefore.length - 1), head.charCodeAt(0), marker);
    if (open.inside) encode(inside, true);
    const tail = lastCharacter(inside[inside.length - 1].value);
    const close = encodeInfo(outsideAfter.charCodeAt(0), tail.charCodeAt(tail.length - 1), marker);
    if (close.inside) encode(inside, false);
    if (open.outside && outsideBefore !== '\n' && outsideBefore !== '\r') encode(tokens, false);
    if (close.outside) encodeAfter = outsideAfter;
    tokens.push({ value: sequence, attention: item }, ...inside, { value: sequence, attention: item }, ...breaks);
    previous = breaks.length > 0 ? '\n' : sequence.charAt(sequence.length - 1);
  }
  return tokens;
}

interface Mistake {
  attention: Attention[];
  index: number;
}

/** The first marker the parser would pair otherwise than meant, and the attention involved. */
function check(tokens: Token[], before: string, after: string): Mistake | undefined {
  const runs: Run[] = [];
  const wrong = new Map<Token, Token[]>();
  const runOf = new Map<Token, Run>();
  let index = 0;
  while (index < tokens.length) {
    if (!tokens[index].attention) {
      index++;
      continue;
    }
    const marker = tokens[index].value.charAt(0);
    const strict = BUILTINS.get(marker);
    let end = index + 1;
    while (end < tokens.length && tokens[end].attention && tokens[end].value.charAt(0) === marker) end++;
    const head = index ? tokens[index - 1].value : before;
    const previous = classify(head.charCodeAt(head.length - 1));
    const next = classify((end < tokens.length ? tokens[end].value : after).charCodeAt(0));
    const open = next === 0 || (next === 2 && previous !== 0);
    const close = previous === 0 || (previous === 2 && next !== 0);
    const run: Run = {
      tokens: tokens.slice(index, end),
      markers: [],
      start: 0,
      end: 0,
      open: strict ? open && (previous !== 0 || !close) : open,
      close: strict ? close && (next !== 0 || !open) : close,
      split: strict !== undefined,
    };
    for (const token of run.tokens) {
      // Every sequence is wrong until it pairs with its other sequence.
      wrong.set(token, [...run.tokens]);
      runOf.set(token, run);
      for (let size = token.value.length; size--; ) run.markers.push(token);
    }
    run.end = run.markers.length;
    runs.push(run);
    index = end;
  }
  pair(runs, wrong);
  for (index = 0; index < tokens.length; index++) {
    const involved = wrong.get(tokens[index]);
    if (involved) return { attention: candidates(tokens, involved, runOf), index };
  }
  return undefined;
}

function candidates(tokens: Token[], involved: Token[], runOf: Map<Token, Run>): Attention[] {
  const related = new Set<Attention>();
  for (const token of tokens) {
    const siblings = runOf.get(token);
    if (siblings && token.attention && involved.some((d) => d.attention === token.attention)) {
      for (const sibling of siblings.tokens) related.add(sibling.attention!);
    }
  }
  const ordered: Attention[] = [];
  for (const token of tokens) if (token.attention && related.delete(token.attention)) ordered.push(token.attention);
  // Later first: attention that opens later is inner or next.
  return ordered.reverse();
}

/** Pairs marker runs as the parser does; pairs that join two sequences of one attention are right. */
function pair(runs: Run[], wrong: Map<Token, Token[]>): void {
  const openersByMarker = new Map<string, Run[]>();
  for (const closer of runs) {
    const marker = closer.tokens[0].value.charAt(0);
    let openers = openersByMarker.get(marker);
    if (!openers) openersByMarker.set(marker, (openers = []));
    let open = closer.close ? openers.length : 0;
    while (open-- && closer.start < closer.end) {
      const opener = openers[open];
      const openerSize = opener.end - opener.start;
      const closerSize = closer.end - closer.start;
      if (
        closer.split
          ? (opener.close || closer.open) && closerSize % 3 && !((openerSize + closerSize) % 3)
          : openerSize !== opener.markers.length || openerSize !== closerSize
      ) {
        continue;
      }
      const size = closer.split ? (openerSize > 1 && closerSize > 1 ? 2 : 1) : closerSize;
      const opening = opener.markers.slice(opener.end - size, opener.end);
      const closing = closer.markers.slice(closer.start, closer.start + size);
      const openToken = opening[0];
      const closeToken = closing[0];
      if (
        openToken === opening[size - 1] &&
        openToken.value.length === size &&
        closeToken === closing[size - 1] &&
        closeToken.value.length === size &&
        openToken.attention === closeToken.attention
      ) {
        wrong.delete(openToken);
        wrong.delete(closeToken);
      } else {
        const involved = [...new Set([...opening, ...closing])];
        for (const token of involved) {
          const list = wrong.get(token);
          if (list) list.push(...involved);
        }
      }
      opener.end -= size;
      closer.start += size;
      if (opener.start === opener.end) openers.splice(open, 1);
      // Search again from the start, as this run may close more.
      open = openers.length;
    }
    if (closer.open && closer.start < closer.end) openers.push(closer);
  }
}
