// Block structure of one segment (text between two fresh top-level starts)
// for the common constructs: paragraphs, ATX headings, fenced code and math,
// thematic breaks and tight lists of plain items. Builds the mdast that
// micromark and mdast-util-from-markdown build for the segment, or gives up
// (null) on anything else so that the segment goes through micromark.
import type { Blockquote, List, ListItem, Paragraph, PhrasingContent, RootContent, Table, TableCell, TableRow } from 'mdast';
import { scanInline, type InlineLine, type KnownLabels } from './fastInline';
import type { Points } from './fastPoints';
import { normalizeIdentifier } from 'micromark-util-normalize-identifier';

class Bail extends Error {}
const BAIL = new Bail();

interface Line {
  start: number;
  end: number;
  /** Offset of the first character that is not a space. */
  first: number;
  blank: boolean;
}

const SPACE = 32;

const ATX = /^(#{1,6})(?: +|$)/;
const FENCE = /^(`{3,}|~{3,})(.*)$/;
const MATH_FENCE = /^(\${2,})(.*)$/;
const THEMATIC = /^(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$/;
const TASK = /^\[([ xX])\] [^ \\`$*_~[\]<!&@|]/;
const BULLET = /^([-*+]) (?=[^ ])/;
const ORDERED = /^(\d{1,9})([.)]) (?=[^ ])/;
/** Starts of content that may open a block inside a paragraph or an item, or mean a table or lazy trick. */
const BLOCK_START = /^(?:#{1,6}(?: |$)|>|<|```|~~~|\$\$|::|\||[-*+](?: |$)|\d{1,9}[.)](?: |$)|=+ *$|-[-:| ]*$|:|\[[ xX]\])/;

// Definitions in their plainest form, one line each: a label of word characters, a destination
// without escapes, entities or brackets, an optional double-quoted title; a footnote's text on
// its line alone. Anything else with "]:" is left to micromark (see `onlyPlainDefinitions`).
const LABEL = '[A-Za-z0-9_.:/#+-]+(?: [A-Za-z0-9_.:/#+-]+)*';
const LINK_DEFINITION = new RegExp(`^\\[(${LABEL})\\]: +([A-Za-z0-9_./:#?=%~+@,;-]+)(?: +"([^"\\\\&\\n]*)")?$`);
const FOOTNOTE_DEFINITION = /^\[\^([A-Za-z0-9_.-]+)\]: +(?=[^ ])/;
const DEFINITION_LINES = new RegExp(`^(?:\\[(?:${LABEL})\\]: +[A-Za-z0-9_./:#?=%~+@,;-]+(?: +"[^"\\\\&\\n]*")?|\\[\\^[A-Za-z0-9_.-]+\\]: +[^ \\n][^\\n]*)$`, 'gm');

/** Whether every "]:" of a text stands in a definition of the plain form this path reads. */
export function onlyPlainDefinitions(text: string): boolean {
  return !text.replace(DEFINITION_LINES, (line) => line.slice(line.indexOf(']:') + 2)).includes(']:');
}

function splitLines(source: string, from: number, to: number): Line[] {
  const lines: Line[] = [];
  let pos = from;
  while (pos < to) {
    let next = source.indexOf('\n', pos);
    if (next < 0 || next > to) next = to;
    // A line ends before its CR LF or LF.
    const end = next > pos && source.charCodeAt(next - 1) === 13 ? next - 1 : next;
    let first = pos;
    while (first < end && source.charCodeAt(first) === SPACE) first++;
    if (first < end && source.charCodeAt(first) === 9) throw BAIL;
    lines.push({ start: pos, end, first, blank: first === end });
    pos = next + 1;
  }
  return lines;
}

interface Context {
  /**
   * The segment follows one that micromark reads. After indented code
   * micromark does not let an ordered list that starts at another number
   * than 1 begin, as if it were interrupting a paragraph.
   */
  afterSlow?: boolean;
  /** No label is defined in the body (so "[x]" alone is text). */
  noDefinitions: boolean;
  /** Every label defined, when all of them are known (null otherwise). */
  known: KnownLabels | null;
  source: string;
  points: Points;
  lines: Line[];
}

function inline(ctx: Context, lines: InlineLine[], nested = false): PhrasingContent[] {
  const children = scanInline(ctx.source, lines, ctx.points, nested, ctx.noDefinitions, ctx.known);
  if (!children) throw BAIL;
  return children;
}

function rest(ctx: Context, line: Line): string {
  return ctx.source.slice(line.first, line.end);
}

/**
 * Lines from `i` that continue a paragraph begun on line `i - 1`: not blank
 * and not able to start anything. Returns the index after the last one.
 */
function continuation(ctx: Context, i: number, minIndent: number): number {
  const { lines } = ctx;
  while (i < lines.length && !lines[i].blank) {
    const line = lines[i];
    const indent = line.first - line.start;
    if (indent < minIndent) break;
    // A marker at an item's content column starts a nested list.
    if (minIndent > 0 && indent === minIndent && marker(rest(ctx, line))) break;
    const text = rest(ctx, line);
    if (BLOCK_START.test(text) || THEMATIC.test(text) || text.includes(']:')) throw BAIL;
    i++;
  }
  return i;
}

/** A definition of the plain form on line `i` (see LINK_DEFINITION), or null when the line is none. */
function definition(ctx: Context, i: number): { node: RootContent; next: number } | null {
  const { lines, source, points } = ctx;
  const line = lines[i];
  const text = source.slice(line.start, line.end);
  const next = i + 1 < lines.length ? lines[i + 1] : null;
  const link = LINK_DEFINITION.exec(text);
  if (link) {
    // A title may stand on the next line.
    if (link[3] === undefined && next && !next.blank && /^ {0,3}["'(]/.test(source.slice(next.start, next.end))) throw BAIL;
    return {
      node: {
        type: 'definition',
        identifier: normalizeIdentifier(link[1]).toLowerCase(),
        label: link[1],
        title: link[3] ?? null,
        url: link[2],
        position: points.span(line.start, line.end),
      },
      next: i + 1,
    };
  }
  const footnote = FOOTNOTE_DEFINITION.exec(text);
  if (!footnote) return null;
  // Its text on its line alone: any line under it would go on in it.
  if (next && !next.blank) throw BAIL;
  const from = line.start + footnote[0].length;
  const content = source.slice(from, line.end);
  if (BLOCK_START.test(content) || THEMATIC.test(content) || content.includes(']:') || / $/.test(content)) throw BAIL;
  const paragraph: Paragraph = { type: 'paragraph', children: inline(ctx, [{ from, to: line.end }], true), position: points.span(from, line.end) };
  return {
    node: {
      type: 'footnoteDefinition',
      identifier: normalizeIdentifier(footnote[1]).toLowerCase(),
      label: footnote[1],
      children: [paragraph],
      position: points.span(line.start, line.end),
    },
    next: i + 1,
  };
}

function paragraph(ctx: Context, from: number, lines: Line[], contentStart: number, nested: boolean): Paragraph {
  const inlineLines: InlineLine[] = lines.map((line, k) => ({ from: k === 0 ? contentStart : line.first, to: line.end }));
  return {
    type: 'paragraph',
    children: inline(ctx, inlineLines, nested),
    position: ctx.points.span(from, lines[lines.length - 1].end),
  };
}

/** An item marker at the start of `text`: its kind key, width and number. */
function marker(text: string): { key: string; width: number; start: number | null } | null {
  const bullet = BULLET.exec(text);
  if (bullet) return { key: bullet[1], width: 2, start: null };
  const ordered = ORDERED.exec(text);
  if (ordered) return { key: ordered[2], width: ordered[0].length, start: Number.parseInt(ordered[1], 10) };
  return null;
}

/** A list being read: its marker, the items so far, and the item whose nested list is being read. */
interface ListFrame {
  indent: number;
  nested: boolean;
  head: NonNullable<ReturnType<typeof marker>>;
  items: ListItem[];
  item: { line: Line; width: number; task: boolean; checked: boolean | null; children: ListItem['children'] } | null;
}

/**
 * A tight list whose markers sit at `indent`, starting on line `i`; returns
 * the list and the next line. Nested lists are read with an explicit stack,
 * so that nesting has no depth limit.
 */
function list(ctx: Context, i: number, indent: number, nested: boolean): { node: List; next: number } {
  const { lines, source, points } = ctx;
  const stack: ListFrame[] = [];
  const begin = (at: number, markerIndent: number, inner: boolean) => {
    const head = marker(rest(ctx, lines[at]))!;
    // Nested, it cannot interrupt the item's paragraph.
    if ((inner || (at === 0 && ctx.afterSlow)) && head.start !== null && head.start !== 1) throw BAIL;
    stack.push({ indent: markerIndent, nested: inner, head, items: [], item: null });
  };
  begin(i, indent, nested);
  for (;;) {
    const frame = stack[stack.length - 1];
    let closed = false;
    if (frame.item === null) {
      const line = lines[i];
      const m = i < lines.length && !line.blank && line.first - line.start === frame.indent ? marker(rest(ctx, line)) : null;
      if (!m || m.key !== frame.head.key || THEMATIC.test(rest(ctx, line))) closed = true;
      else {
        const width = frame.indent + m.width;
        let contentStart = line.first + m.width;
        // A task item: the check box and one blank, then plain text.
        const task = TASK.exec(source.slice(contentStart, Math.min(line.end, contentStart + 5)));
        if (task) contentStart += 4;
        const content = source.slice(contentStart, line.end);
        if (BLOCK_START.test(content) || THEMATIC.test(content)) throw BAIL;
        const end = continuation(ctx, i + 1, width);
        const first = paragraph(ctx, contentStart, lines.slice(i, end), contentStart, true);
        // The task transform moves the paragraph's start past the check box only when it begins with text.
        if (task && first.children[0]?.type !== 'text') first.position!.start = points.point(contentStart - 4);
        frame.item = { line, width, task: task !== null, checked: task ? task[1] !== ' ' : null, children: [first] };
        i = end;
        if (i < lines.length && !lines[i].blank && lines[i].first - lines[i].start === width && marker(rest(ctx, lines[i]))) {
          begin(i, width, true);
          continue;
        }
      }
    }
    if (!closed) {
      const { line, width, checked, children } = frame.item!;
      frame.item = null;
      const last = children[children.length - 1];
      frame.items.push({
        type: 'listItem',
        spread: false,
        checked,
        children,
        position: { start: points.point(line.first), end: last.position!.end },
      });
      // What follows an item: the next item, the end of this list, or something this path does not follow.
      if (i < lines.length && !lines[i].blank) {
        const next = lines[i];
        const nextIndent = next.first - next.start;
        const nextMarker = marker(rest(ctx, next));
        if (nextIndent === frame.indent && nextMarker && nextMarker.key === frame.head.key) continue;
        if (!frame.nested || nextIndent >= width || !nextMarker) throw BAIL;
      }
    }
    if (frame.items.length === 0) throw BAIL;
    const { items, head } = frame;
    const node: List = {
      type: 'list',
      ordered: head.start !== null,
      start: head.start,
      spread: false,
      children: items,
      position: { start: items[0].position!.start, end: items[items.length - 1].position!.end },
    };
    stack.pop();
    if (stack.length === 0) return { node, next: i };
    stack[stack.length - 1].item!.children.push(node);
  }
}

/**
 * A block quote whose every line starts with ">" at column one and whose
 * content is paragraphs (blank quote lines between them).
 */
function quote(ctx: Context, i: number): { node: Blockquote; next: number } {
  const { lines, source, points } = ctx;
  const inner: Line[] = [];
  let j = i;
  for (; j < lines.length && !lines[j].blank; j++) {
    const line = lines[j];
    if (source.charCodeAt(line.start) !== 62) throw BAIL; // a lazy line
    const start = line.start + (source.charCodeAt(line.start + 1) === SPACE ? 2 : 1);
    let first = start;
    while (first < line.end && source.charCodeAt(first) === SPACE) first++;
    if (first < line.end && source.charCodeAt(first) === 9) throw BAIL;
    inner.push({ start, end: line.end, first, blank: first === line.end });
  }
  const children: Paragraph[] = [];
  let k = 0;
  while (k < inner.length) {
    if (inner[k].blank) {
      k++;
      continue;
    }
    const line = inner[k];
    const text = source.slice(line.first, line.end);
    if (line.first > line.start || BLOCK_START.test(text) || THEMATIC.test(text) || ATX.test(text)) throw BAIL;
    let end = k + 1;
    while (end < inner.length && !inner[end].blank) {
      const next = source.slice(inner[end].first, inner[end].end);
      if (BLOCK_START.test(next) || THEMATIC.test(next)) throw BAIL;
      end++;
    }
    children.push(paragraph(ctx, line.first, inner.slice(k, end), line.first, true));
    k = end;
  }
  if (children.length === 0) throw BAIL;
  return {
    node: { type: 'blockquote', children, position: points.span(lines[i].start, lines[j - 1].end) },
    next: j,
  };
}

const DELIMITER_CELL = /^ *(:?)-+(:?) *$/;

/** The cells of a table row written "| a | b |": each from its pipe up to the next one, the last one with its closing pipe. */
function rowCells(source: string, line: Line): Array<{ from: number; to: number; content: [number, number] }> | null {
  if (source.charCodeAt(line.start) !== 124 || source.charCodeAt(line.end - 1) !== 124 || line.end - line.start < 2) return null;
  const cells: Array<{ from: number; to: number; content: [number, number] }> = [];
  let pipe = line.start;
  for (let i = line.start + 1; i < line.end; i++) {
    if (source.charCodeAt(i) !== 124) continue;
    let from = pipe + 1;
    let to = i;
    while (from < to && source.charCodeAt(from) === SPACE) from++;
    while (to > from && source.charCodeAt(to - 1) === SPACE) to--;
    // Content must have a space on both sides, so that it reads as it would on its own.
    if (from < to && (from === pipe + 1 || to === i)) return null;
    cells.push({ from: pipe, to: i === line.end - 1 ? line.end : i, content: [from, to] });
    pipe = i;
  }
  return cells;
}

/** A pipe table: header row, delimiter row, body rows, every row "| … |" with as many cells. */
function table(ctx: Context, i: number): { node: Table; next: number } {
  const { lines, source, points } = ctx;
  if (i + 1 >= lines.length || lines[i + 1].blank) throw BAIL;
  const header = rowCells(source, lines[i]);
  const delimiter = lines[i + 1];
  const delimiterText = source.slice(delimiter.start, delimiter.end);
  if (!header || !/^\|(?:[^|]*\|)+$/.test(delimiterText)) throw BAIL;
  const align = delimiterText.slice(1, -1).split('|').map((cell) => {
    const m = DELIMITER_CELL.exec(cell);
    if (!m) throw BAIL;
    return m[1] && m[2] ? 'center' : m[1] ? 'left' : m[2] ? 'right' : null;
  });
  if (align.length !== header.length) throw BAIL;
  const rows: TableRow[] = [];
  const row = (line: Line, cells: NonNullable<ReturnType<typeof rowCells>>): TableRow => ({
    type: 'tableRow',
    children: cells.map(
      (cell): TableCell => ({
        type: 'tableCell',
        children: cell.content[0] === cell.content[1] ? [] : inline(ctx, [{ from: cell.content[0], to: cell.content[1] }]),
        position: points.span(cell.from, cell.to),
      }),
    ),
    position: points.span(line.start, line.end),
  });
  rows.push(row(lines[i], header));
  let j = i + 2;
  for (; j < lines.length && !lines[j].blank; j++) {
    const cells = rowCells(source, lines[j]);
    if (!cells || cells.length !== header.length) throw BAIL;
    rows.push(row(lines[j], cells));
  }
  const last = j > i + 2 ? lines[j - 1] : delimiter;
  return {
    node: { type: 'table', align: align as Table['align'], children: rows, position: points.span(lines[i].start, last.end) },
    next: j,
  };
}

function fencedCode(ctx: Context, i: number): { node: RootContent; next: number } {
  const { lines, source, points } = ctx;
  const line = lines[i];
  const m = FENCE.exec(source.slice(line.start, line.end))!;
  const fence = m[1];
  const info = m[2];
  if ((fence[0] === '`' && info.includes('`')) || /[\\&\t]/.test(info)) throw BAIL;
  const close = new RegExp('^ {0,3}' + (fence[0] === '`' ? '`' : '~') + '{' + fence.length + ',} *$');
  for (let j = i + 1; j < lines.length; j++) {
    if (!close.test(source.slice(lines[j].start, lines[j].end))) continue;
    // The meta keeps its trailing blanks; blanks alone are no meta.
    const split = /^ *(\S+) *(.*)$/.exec(info);
    const value = j > i + 1 ? source.slice(lines[i + 1].start, lines[j - 1].end) : '';
    return {
      node: {
        type: 'code',
        lang: split ? split[1] : null,
        meta: split && split[2] ? split[2] : null,
        value,
        position: points.span(line.start, lines[j].end),
      },
      next: j + 1,
    };
  }
  throw BAIL;
}

function mathBlock(ctx: Context, i: number): { node: RootContent; next: number } {
  const { lines, source, points } = ctx;
  const line = lines[i];
  const m = MATH_FENCE.exec(source.slice(line.start, line.end))!;
  const meta = /^ *(.*)$/.exec(m[2])![1];
  if (/[$\\&\t]/.test(m[2])) throw BAIL;
  const close = new RegExp('^ {0,3}\\${' + m[1].length + ',} *$');
  for (let j = i + 1; j < lines.length; j++) {
    if (!close.test(source.slice(lines[j].start, lines[j].end))) continue;
    const value = j > i + 1 ? source.slice(lines[i + 1].start, lines[j - 1].end) : '';
    const node = {
      type: 'math',
      meta: meta.trim() ? meta : null,
      value,
      data: {
        hName: 'pre',
        hChildren: [
          { type: 'element', tagName: 'code', properties: { className: ['language-math', 'math-display'] }, children: [{ type: 'text', value }] },
        ],
      },
      position: points.span(line.start, lines[j].end),
    };
    return { node: node as unknown as RootContent, next: j + 1 };
  }
  throw BAIL;
}

/**
 * The blocks of `source[from, to)`, a segment that starts at a fresh
 * top-level line, or null when it holds anything this path does not follow.
 */
export function parseSegment(
  source: string,
  from: number,
  to: number,
  points: Points,
  state: { afterSlow: boolean; noDefinitions: boolean; known: KnownLabels | null },
): RootContent[] | null {
  try {
    return segmentBlocks({ source, points, lines: splitLines(source, from, to), ...state });
  } catch (error) {
    if (error === BAIL) return null;
    throw error;
  }
}

function segmentBlocks(ctx: Context): RootContent[] {
  const { lines, source, points } = ctx;
  const out: RootContent[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.blank) {
      i++;
      continue;
    }
    // After a list, quote or table anything but blank lines may continue it.
    if (out.length && ['list', 'blockquote', 'table'].includes(out[out.length - 1].type)) throw BAIL;
    const indent = line.first - line.start;
    if (indent > 0) throw BAIL;
    const text = source.slice(line.start, line.end);
    const atx = ATX.exec(text);
    if (atx) {
      const contentFrom = line.start + atx[0].length;
      let contentTo = line.end;
      while (contentTo > contentFrom && source.charCodeAt(contentTo - 1) === SPACE) contentTo--;
      if (contentTo === contentFrom || source.charCodeAt(contentTo - 1) === 35) throw BAIL;
      out.push({
        type: 'heading',
        depth: atx[1].length as 1,
        children: inline(ctx, [{ from: contentFrom, to: line.end }]),
        position: points.span(line.start, line.end),
      });
      i++;
      continue;
    }
    if (THEMATIC.test(text)) {
      out.push({ type: 'thematicBreak', position: points.span(line.start, line.end) });
      i++;
      continue;
    }
    if (FENCE.test(text)) {
      const { node, next } = fencedCode(ctx, i);
      out.push(node);
      i = next;
      continue;
    }
    if (MATH_FENCE.test(text)) {
      const { node, next } = mathBlock(ctx, i);
      out.push(node);
      i = next;
      continue;
    }
    if (text.charCodeAt(0) === 62) {
      const { node, next } = quote(ctx, i);
      out.push(node);
      i = next;
      continue;
    }
    if (text.charCodeAt(0) === 124) {
      const { node, next } = table(ctx, i);
      out.push(node);
      i = next;
      continue;
    }
    if (marker(text)) {
      const { node, next } = list(ctx, i, 0, false);
      out.push(node);
      i = next;
      continue;
    }
    if (text.charCodeAt(0) === 91) {
      const found = definition(ctx, i);
      if (found) {
        out.push(found.node);
        i = found.next;
        continue;
      }
    }
    if (BLOCK_START.test(text) || text.includes(']:')) throw BAIL;
    const end = continuation(ctx, i + 1, 0);
    out.push(paragraph(ctx, line.start, lines.slice(i, end), line.start, false));
    i = end;
  }
  return out;
}
