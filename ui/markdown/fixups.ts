// Fix-up passes over the parsed tree where this editor's dialect differs
// from the parser's: leading spaces of top-level paragraphs, backslash math,
// the dollar count of inline math, and details blocks written as raw HTML
// around Markdown content.
import type { Html, Nodes, Paragraph, Parents, PhrasingContent, Root, RootContent, Text } from 'mdast';
import type { InlineMath, Math as MathNode } from 'mdast-util-math';
import type { Point, Position } from 'unist';

/** Math written with backslash delimiters or a known dollar count. */
export interface MathStyleData {
  inkoraStyle?: 'dollar' | 'bracket' | 'paren';
  inkoraDelimiters?: number;
}

/** A details group formed from raw "<details>" HTML around sibling blocks. */
export interface DetailsGroup {
  type: 'detailsGroup';
  head: string;
  close: string;
  summary: string;
  open: boolean;
  children: RootContent[];
  position?: Position;
}

declare module 'mdast' {
  interface RootContentMap {
    detailsGroup: DetailsGroup;
  }
}

/** Source text of a node: its slice of `source`, or its value, or its type. */
export function sourceOf(node: Nodes, source: string): string {
  const p = node.position;
  if (p && p.start.offset !== undefined && p.end.offset !== undefined) return source.slice(p.start.offset, p.end.offset);
  return 'value' in node && typeof node.value === 'string' ? node.value : node.type;
}

/**
 * A setext heading right after a link reference definition starts, as the
 * parser reports it, at the definition: move such a start past the previous
 * sibling, to its first character after blanks and line breaks.
 */
export function repairOverlappingStarts(root: Root, source: string): void {
  for (let i = 1; i < root.children.length; i++) {
    const p = root.children[i].position;
    const previous = root.children[i - 1].position;
    if (!p || !previous || p.start.offset === undefined || previous.end.offset === undefined) continue;
    if (p.start.offset >= previous.end.offset) continue;
    let offset = previous.end.offset;
    let line = previous.end.line;
    let lineStart = offset - (previous.end.column - 1);
    while (offset < p.end.offset! && /\s/.test(source[offset])) {
      if (source[offset] === '\n') {
        line++;
        lineStart = offset + 1;
      }
      offset++;
    }
    p.start = { line, column: offset - lineStart + 1, offset };
  }
}

/**
 * Pass 1: spaces (one to three) before a top-level paragraph go back to the
 * front of its text, and its start moves to the line start.
 */
export function restoreParagraphIndent(root: Root, source: string): void {
  for (const node of root.children) {
    if (node.type !== 'paragraph' || !node.position) continue;
    const start = node.position.start;
    if (start.offset === undefined || start.column <= 1) continue;
    const lineStart = start.offset - (start.column - 1);
    const lead = source.slice(lineStart, start.offset);
    if (!/^ {1,3}$/.test(lead)) continue;
    const first = node.children[0];
    if (first && first.type === 'text') {
      first.value = lead + first.value;
      if (first.position) first.position.start = { line: start.line, column: 1, offset: lineStart };
    } else {
      const text: Text = {
        type: 'text',
        value: lead,
        position: { start: { line: start.line, column: 1, offset: lineStart }, end: { ...start } },
      };
      node.children.unshift(text);
    }
    node.position.start = { line: start.line, column: 1, offset: lineStart };
  }
}

/**
 * Drops container prefixes from the continuation lines of a nested node's
 * source: up to `column - 1` spaces, tabs and ">" (fewer where a line has
 * less, as a lazy line or a ">" without its space does).
 */
export function stripContinuationPrefixes(text: string, column: number): string {
  if (column <= 1 || !text.includes('\n')) return text;
  const width = column - 1;
  return text
    .split('\n')
    .map((line, i) => (i > 0 ? line.slice(/^[ \t>]*/.exec(line.slice(0, width))![0].length) : line))
    .join('\n');
}

const removeEscapes = (text: string) => text.replace(/\\([!-/:-@[-`{-~])/g, '$1');

const PHRASING_PARENTS = new Set(['paragraph', 'heading', 'tableCell', 'emphasis', 'strong', 'delete', 'link', 'linkReference']);

/** Pass 2: backslash math in paragraphs ("\[…\]") and in text ("\(…\)", "\[…\]"). */
export function liftBackslashMath(root: Root, source: string): void {
  // Every parent once, with an explicit stack (nesting has no limit); the root's children are the top level.
  const stack: Parents[] = [root];
  while (stack.length) {
    const parent = stack.pop()!;
    const topLevel = parent === root;
    const children = parent.children as Nodes[];
    for (let i = 0; i < children.length; i++) {
      const node = children[i];
      if (node.type === 'paragraph') {
        const math = bracketMathBlock(node, source, topLevel);
        if (math) {
          children[i] = math;
          continue;
        }
      }
      if (!('children' in node)) continue;
      if (PHRASING_PARENTS.has(node.type)) {
        (node as Parents).children = splitInlineMath((node as Parents).children as PhrasingContent[], source) as never;
      }
      stack.push(node as Parents);
    }
  }
}

function bracketMathBlock(node: Paragraph, source: string, topLevel: boolean): MathNode | null {
  const p = node.position;
  if (!p) return null;
  let text = sourceOf(node, source);
  if (!topLevel) text = stripContinuationPrefixes(text, p.start.column);
  if (!text.startsWith('\\[') || !text.endsWith('\\]')) return null;
  const value = text.slice(2, -2);
  if (!value.trim() || value.includes('\\]')) return null;
  const data: MathStyleData = { inkoraStyle: 'bracket' };
  return { type: 'math', value, meta: null, position: p, data: data as MathNode['data'] };
}

/** Splits the text nodes of a sibling list around "\(…\)" and "\[…\]" pairs. */
function splitInlineMath(children: PhrasingContent[], source: string): PhrasingContent[] {
  let out: PhrasingContent[] | null = null;
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    const pieces = child.type === 'text' ? splitTextMath(child, source) : null;
    if (pieces) {
      out ??= children.slice(0, i);
      for (const piece of pieces) out.push(piece);
    } else if (out) {
      out.push(child);
    }
  }
  return out ?? children;
}

/**
 * The source of a text node as its text reads it: continuation lines lose
 * their container prefix and leading blanks (the parser strips both), and
 * the space reference the writer puts before a leading blank reads as a
 * space, and the bracket reference it writes beside backslash math as a
 * bracket; the source offset of every character is kept.
 */
/** Character references the writer puts in text: a space (group 1) or an opening bracket. */
const WRITER_REFERENCE = /^&#(?:(x20|32)|x5b|91);/i;

function textSource(source: string, from: number, to: number): { text: string; offsets: number[] } {
  let text = '';
  const offsets: number[] = [];
  let atLineStart = false;
  for (let i = from; i < to; i++) {
    const ch = source[i];
    if (atLineStart && (ch === ' ' || ch === '\t' || ch === '>')) continue;
    atLineStart = ch === '\n';
    const reference = ch === '&' ? WRITER_REFERENCE.exec(source.slice(i, i + 6)) : null;
    if (reference) {
      text += reference[1] ? ' ' : '[';
      offsets.push(i);
      i += reference[0].length - 1;
      continue;
    }
    text += ch;
    offsets.push(i);
  }
  offsets.push(to);
  return { text, offsets };
}

function splitTextMath(node: Text, source: string): PhrasingContent[] | null {
  const p = node.position;
  if (!p || p.start.offset === undefined || p.end.offset === undefined) return null;
  const raw = source.slice(p.start.offset, p.end.offset);
  if (!raw.includes('\\(') && !raw.includes('\\[')) return null;
  const { text: slice, offsets } = textSource(source, p.start.offset, p.end.offset);
  if (removeEscapes(slice) !== node.value) return null;
  const at = (i: number) => pointAt(source, offsets[i], p.start);
  const pieces: PhrasingContent[] = [];
  let textFrom = 0;
  let i = 0;
  while (i < slice.length) {
    const open = nextOpener(slice, i);
    if (open < 0) break;
    const kind = slice[open + 1];
    const closer = kind === '(' ? '\\)' : '\\]';
    const close = nearestCloser(slice, open + 2);
    if (close < 0) break;
    const value = slice.slice(open + 2, close);
    if (!slice.startsWith(closer, close) || value.length === 0) {
      i = open + 1;
      continue;
    }
    if (open > textFrom) pieces.push(textPiece(slice, textFrom, open, at));
    const math: InlineMath = {
      type: 'inlineMath',
      value,
      position: { start: at(open), end: at(close + 2) },
      data: { inkoraStyle: kind === '(' ? 'paren' : 'bracket', inkoraDelimiters: 1 } as InlineMath['data'],
    };
    pieces.push(math);
    textFrom = close + 2;
    i = textFrom;
  }
  if (pieces.length === 0) return null;
  if (textFrom < slice.length) pieces.push(textPiece(slice, textFrom, slice.length, at));
  return pieces;
}

/** Index of the next unescaped "\(" or "\[" at or after `from`. */
function nextOpener(text: string, from: number): number {
  for (let i = from; i < text.length - 1; i++) {
    if (text[i] !== '\\') continue;
    const next = text[i + 1];
    if (next === '(' || next === '[') return i;
    i++; // an escape: skip the escaped character
  }
  return -1;
}

function nearestCloser(text: string, from: number): number {
  for (let i = from; i < text.length - 1; i++) {
    if (text[i] !== '\\') continue;
    const next = text[i + 1];
    if (next === ')' || next === ']') return i;
    i++;
  }
  return -1;
}

function textPiece(slice: string, from: number, to: number, at: (i: number) => Point): Text {
  return { type: 'text', value: removeEscapes(slice.slice(from, to)), position: { start: at(from), end: at(to) } };
}

/** Line and column of an offset (counted back to the previous line break). */
function pointAt(source: string, offset: number, hint?: { line: number; column: number; offset?: number }) {
  let line = 1;
  let lineStart = 0;
  if (hint && hint.offset !== undefined && hint.offset <= offset) {
    line = hint.line;
    lineStart = hint.offset - (hint.column - 1);
  }
  for (let i = lineStart; i < offset; i++) {
    if (source.charCodeAt(i) === 10) {
      line++;
      lineStart = i + 1;
    }
  }
  return { line, column: offset - lineStart + 1, offset };
}

/** Pass 3: the delimiter count of dollar math is the number of "$" its source starts with. */
export function countDollars(root: Root, source: string): void {
  const stack: Nodes[] = [root];
  while (stack.length) {
    const node = stack.pop()!;
    if (node.type === 'inlineMath') {
      const data = (node.data ??= {}) as MathStyleData;
      if (data.inkoraStyle === undefined || data.inkoraStyle === 'dollar') {
        data.inkoraStyle = 'dollar';
        data.inkoraDelimiters = node.position ? /^\$*/.exec(sourceOf(node, source))![0].length || 1 : 1;
      }
    }
    if ('children' in node) for (const child of node.children) stack.push(child);
  }
}

const DETAILS_OPEN = /<details(?=[\s>/])/gi;
const DETAILS_CLOSE = /<\/details\s*>/gi;

function countMatches(text: string, pattern: RegExp): number {
  pattern.lastIndex = 0;
  let n = 0;
  while (pattern.exec(text)) n++;
  return n;
}

/** Opening minus closing details tags of an HTML chunk. */
export function detailsBalance(html: string): number {
  return countMatches(html, DETAILS_OPEN) - countMatches(html, DETAILS_CLOSE);
}

/** Whether an HTML chunk opens a details group (it starts with "<details" and leaves it open). */
export function opensDetails(html: string): boolean {
  return /^\s*<details(?=[\s>/]|$)/i.test(html) && detailsBalance(html) > 0;
}

/** Whether an HTML chunk is nothing but one closing details tag. */
export function isDetailsClose(html: string): boolean {
  return /^\s*<\/details\s*>\s*$/i.test(html);
}

/** The attributes of a details opener as read from its head. */
export function detailsHeadInfo(head: string): { summary: string; open: boolean } {
  const summary = /<summary(?:\s[^>]*)?>([\s\S]*?)<\/summary\s*>/i.exec(head);
  const tag = /<details([^>]*)>?/i.exec(head);
  const attrs = tag ? tag[1] : '';
  return { summary: summary ? summary[1].trim() : '', open: /(?:^|\s)open(?=\s|=|\/|$)/i.test(attrs) };
}

/**
 * Pass 4 over one list of siblings: an opener, the siblings up to a lone
 * closing tag that balances it, and that closer become one group (formed
 * again inside each group). `htmlOf` gives the HTML text of an item that is
 * an HTML chunk, `group` builds the group.
 */
export function groupDetails<T>(
  items: T[],
  htmlOf: (item: T) => string | null,
  group: (opener: T, children: T[], closer: T, head: string, close: string) => T,
): T[] {
  if (!items.some((item) => htmlOf(item) !== null)) return items;
  // One frame per list of siblings being grouped; a group's children are a
  // frame of their own, finished before the group is made (nesting has no limit).
  interface Frame {
    items: T[];
    i: number;
    out: T[];
    /** The group this frame's result completes: opener, closer and the texts of both. */
    pending: { opener: T; closer: T; head: string; close: string } | null;
  }
  const stack: Frame[] = [{ items, i: 0, out: [], pending: null }];
  for (;;) {
    const frame = stack[stack.length - 1];
    if (frame.i >= frame.items.length) {
      stack.pop();
      if (!frame.pending) return frame.out;
      const { opener, closer, head, close } = frame.pending;
      stack[stack.length - 1].out.push(group(opener, frame.out, closer, head, close));
      continue;
    }
    const { items: list, i } = frame;
    const html = htmlOf(list[i]);
    if (html !== null && opensDetails(html)) {
      let balance = detailsBalance(html);
      let j = i + 1;
      for (; j < list.length; j++) {
        const inner = htmlOf(list[j]);
        if (inner === null) continue;
        balance += detailsBalance(inner);
        if (balance <= 0) break;
      }
      if (j < list.length && isDetailsClose(htmlOf(list[j])!)) {
        frame.i = j + 1;
        const pending = { opener: list[i], closer: list[j], head: html.replace(/\r\n/g, '\n'), close: htmlOf(list[j])!.trim() };
        stack.push({ items: list.slice(i + 1, j), i: 0, out: [], pending });
        continue;
      }
    }
    frame.out.push(list[i]);
    frame.i = i + 1;
  }
}

/** Pass 4 on mdast siblings. */
export function groupDetailsNodes(children: RootContent[]): RootContent[] {
  return groupDetails<RootContent>(
    children,
    (node) => (node.type === 'html' ? (node as Html).value : null),
    (opener, inner, closer, head, close) => {
      const info = detailsHeadInfo(head);
      const group: DetailsGroup = { type: 'detailsGroup', head, close, ...info, children: inner };
      if (opener.position && closer.position) group.position = { start: opener.position.start, end: closer.position.end };
      return group;
    },
  );
}
