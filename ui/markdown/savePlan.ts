// Writing a save plan: the top-level blocks of the edited document in order,
// each copied from the text the document was parsed from or written anew.
// Besides the text, the writer reports each piece's place in it (a "unit":
// one top-level block, one item of a list written item by item, or a run of
// blocks written together) with what that place must read back as, which is
// what the save guard checks.
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from './schema';
import { docToMarkdown, type MarkdownStyle } from './serialize';
import { ownMarker } from './write/flow';
import { withLineEnding, leadingMark, type LineEnding } from './lineEndings';
import type { BlockSpan } from './parse';

/** One top-level place of the written document. */
export interface PlanPiece {
  /** The baseline block this piece copies or takes the place of; null for a new block. */
  base: number | null;
  /** The block to write; null copies the baseline block. */
  node: PMNode | null;
  /** A list written item by item: items written anew although unchanged. */
  forcedItems?: Set<number>;
  /** Written as a whole, never item by item. */
  whole?: boolean;
  /** Consecutive pieces with one joint id are written together, as one document. */
  joint?: number;
  /** How far the save guard has widened around this piece (0: not at all). */
  stage: number;
}

/** What the written text must read back as at one unit. */
export type Expected =
  /** A baseline block copied: that block. */
  | { kind: 'copied'; base: number }
  /** Blocks written anew: as their text reads on its own. */
  | { kind: 'written'; text: string }
  /** One item of a top-level list (`list` gives kind, start and looseness): the item copied, or as its text reads on its own. */
  | { kind: 'item'; list: PMNode; index: number; item: PMNode | null; text: string | null };

export interface Unit {
  from: number;
  to: number;
  rewritten: boolean;
  /** Index of the piece in the plan. */
  piece: number;
  expected: Expected;
}

export interface WrittenPlan {
  text: string;
  units: Unit[];
  /** Per plan piece, where its block stands in the text; null inside a run written together. */
  pieces: Array<{ from: number; to: number } | null>;
}

export interface PlanSource {
  body: string;
  spans: readonly BlockSpan[];
  blocks: readonly PMNode[];
}

interface WriteContext {
  source: PlanSource;
  style: MarkdownStyle;
  eol: LineEnding;
  /** Text of one block on its own (cached per block object and style). */
  blockText: (block: PMNode, style: MarkdownStyle) => string;
}

const ITEM_MARKER = /^[ \t]*(?:([-+*])|\d+([.)]))/;

/** The marker of a baseline list ("-", "*", "+", "." or ")"), from its first item's source line; null for other blocks. */
function baseMarker(source: PlanSource, index: number): string | null {
  const first = source.spans[index].items?.[0];
  const m = first ? ITEM_MARKER.exec(source.body.slice(first.from, first.from + 16)) : null;
  return m ? (m[1] ?? m[2]) : null;
}

/** A style that writes lists with `marker` (a bullet or an ordered delimiter). */
function withMarker(style: MarkdownStyle, marker: string | null): MarkdownStyle {
  if (marker === null) return style;
  if (marker === '.' || marker === ')') return (style.ordered ?? '.') === marker ? style : { ...style, ordered: marker };
  return marker === style.bullet ? style : { ...style, bullet: marker as MarkdownStyle['bullet'] };
}

/** The marker spelling of a baseline list, from its first item's source line. */
function listStyle(source: PlanSource, index: number, style: MarkdownStyle): MarkdownStyle {
  return withMarker(style, baseMarker(source, index));
}

/**
 * The marker a list written anew takes: the one of the list it replaces (else
 * the document's), or another one when a list right before or after it uses
 * that marker (two such lists would read as one).
 */
function markerBeside(wanted: string, ordered: boolean, neighbours: ReadonlyArray<string | null>): string {
  const choices = ordered ? [wanted, wanted === '.' ? ')' : '.'] : [wanted, ...['-', '*', '+'].filter((m) => m !== wanted)];
  return choices.find((marker) => !neighbours.includes(marker)) ?? wanted;
}

/** Why a copied block must be written afresh where it now stands (see `separateMeetings`). */
export type Meeting = 'lists meet with the same marker' | 'an indented block meets a list above it' | 'an ordered-list marker no longer follows indented code';

/** Paragraph text that starts like an ordered list item: a paragraph only after indented code (a quirk of the parser). */
const ORDERED_LIKE = /^ {0,3}\d{1,9}[.)](?:[ \t]|$)/;

/**
 * Copied blocks that would read otherwise next to what now stands before
 * them (a block between them was removed, or they were moved), written
 * afresh: a list next to a list with the same marker (the two would read as
 * one; written whole, it takes another marker), a block indented by blanks
 * under a list (it would go on in the list's last item; written afresh, it
 * starts at the margin), and a paragraph that reads as text only because
 * indented code stood above it ("3) three"; written afresh, it is escaped).
 */
export function separateMeetings(plan: PlanPiece[], source: PlanSource): Meeting[] {
  const meetings: Meeting[] = [];
  const fixedMarker = (piece: PlanPiece): string | null => {
    if (piece.base === null || (piece.node !== null && !byItems(piece, source))) return null;
    return baseMarker(source, piece.base);
  };
  const isList = (piece: PlanPiece) => (piece.node ?? source.blocks[piece.base!]).type === schema.nodes.list;
  for (let p = 0; p + 1 < plan.length; p++) {
    const [a, b] = [plan[p], plan[p + 1]];
    if (b.base === null) continue;
    const follows = a.base !== null && b.base === a.base + 1;
    const from = source.spans[b.base].from;
    let meeting: Meeting | null = null;
    const marker = fixedMarker(a);
    if (!follows && marker !== null && marker === fixedMarker(b)) meeting = 'lists meet with the same marker';
    else if (!follows && b.node === null && isList(a) && /^[ \t]/.test(source.body.charAt(from))) meeting = 'an indented block meets a list above it';
    else if (
      !(follows && a.node === null) &&
      b.node === null &&
      source.blocks[b.base].type === schema.nodes.paragraph &&
      ORDERED_LIKE.test(source.body.slice(from, source.spans[b.base].to))
    ) {
      meeting = 'an ordered-list marker no longer follows indented code';
    }
    if (meeting) {
      b.node ??= source.blocks[b.base];
      b.whole = true;
      meetings.push(meeting);
    }
  }
  return meetings;
}

/** Whether a piece's list can be written item by item against the list it replaces. */
function byItems(piece: PlanPiece, source: PlanSource): boolean {
  if (piece.whole || piece.node === null || piece.base === null || piece.node.type !== schema.nodes.list) return false;
  const base = source.blocks[piece.base];
  const items = source.spans[piece.base].items;
  return base.sameMarkup(piece.node) && base.childCount === piece.node.childCount && items !== undefined && items.length === base.childCount;
}

/** The text of one item written on its own, as its list would write it at its place. */
function itemText(list: PMNode, index: number, ctx: WriteContext, listIndex: number): string {
  const ordered = list.attrs.kind === 'ordered';
  const start = Number(list.attrs.start);
  let counted = 0;
  for (let i = 0; i < index; i++) if (list.child(i).attrs.aligned !== true) counted++;
  const alone = schema.nodes.list.create(
    { ...list.attrs, start: ordered ? (Number.isFinite(start) && start >= 0 ? start : 1) + counted : 1 },
    list.child(index),
  );
  return ctx.blockText(alone, listStyle(ctx.source, listIndex, ctx.style));
}

/** Writes the plan: the text and its units. */
export function writePlan(plan: readonly PlanPiece[], source: PlanSource, style: MarkdownStyle, eol: LineEnding, blockText: WriteContext['blockText']): WrittenPlan {
  const ctx: WriteContext = { source, style, eol, blockText };
  const { body, spans } = source;
  const out: string[] = [];
  let length = 0;
  const put = (text: string) => {
    out.push(text);
    length += text.length;
  };
  const units: Unit[] = [];
  const pieces: WrittenPlan['pieces'] = [];
  // The list marker of each piece as written (null: not a list), for lists written next to lists.
  const markers: Array<string | null> = [];
  const markerOf = (q: number): string | null => {
    if (q < 0 || q >= plan.length) return null;
    if (markers[q] !== undefined) return markers[q];
    const other = plan[q];
    const block = other.node ?? source.blocks[other.base!];
    if (block.type !== schema.nodes.list) return null;
    const own = ownMarker(block);
    if (own !== null) return own;
    const ordered = block.attrs.kind === 'ordered';
    const base = other.base !== null ? baseMarker(source, other.base) : null;
    if (base !== null && (base === '.' || base === ')') === ordered) return base;
    return ordered ? (style.ordered ?? '.') : style.bullet;
  };
  let previousBase: number | null | undefined; // undefined before the first piece
  // Copied blocks that follow each other in the baseline are copied as one slice, separators and all.
  let stretch: { from: number; to: number } | null = null;
  const flush = () => {
    if (stretch) put(body.slice(stretch.from, stretch.to));
    stretch = null;
  };
  let p = 0;
  while (p < plan.length) {
    const piece = plan[p];
    // A joint run: the pieces with this piece's joint id, written as one document.
    let runEnd = p + 1;
    if (piece.joint !== undefined) while (runEnd < plan.length && plan[runEnd].joint === piece.joint) runEnd++;
    const first = piece.base;
    const last = plan[runEnd - 1].base;
    const follows = first !== null && previousBase !== undefined && previousBase !== null && previousBase === first - 1;
    if (piece.node === null && piece.joint === undefined) {
      const span = spans[first!];
      if (follows && stretch) {
        stretch.to = span.to;
      } else {
        flush();
        if (previousBase === undefined) put(first === 0 ? body.slice(0, span.from) : leadingMark(body));
        else if (!follows) put(eol + eol);
        stretch = { from: follows ? spans[previousBase!].to : span.from, to: span.to };
      }
      // Where this block lands: the stretch so far is written from `length` on.
      const at = length + (span.from - stretch.from);
      units.push({ from: at, to: at + (span.to - span.from), rewritten: false, piece: p, expected: { kind: 'copied', base: first! } });
      pieces[p] = { from: at, to: at + (span.to - span.from) };
      previousBase = first;
      p = runEnd;
      continue;
    }
    flush();
    if (previousBase === undefined) {
      put(first === 0 ? body.slice(0, spans[0].from) : leadingMark(body));
    } else if (follows) {
      // The separator exactly as it was, blank lines with blanks included.
      put(body.slice(spans[previousBase!].to, spans[first!].from));
    } else {
      put(eol + eol);
    }
    const from = length;
    if (piece.joint !== undefined) {
      const nodes = plan.slice(p, runEnd).map((q, k) => q.node ?? source.blocks[plan[p + k].base!]);
      const text = docToMarkdown(schema.nodes.doc.create(null, nodes), style).replace(/[\r\n]+$/, '');
      put(withLineEnding(text, eol));
      units.push({ from, to: length, rewritten: true, piece: p, expected: { kind: 'written', text } });
      for (let q = p; q < runEnd; q++) pieces[q] = runEnd - p === 1 ? { from, to: length } : null;
    } else if (byItems(piece, source)) {
      writeItems(piece, p, ctx, put, () => length, units);
      pieces[p] = { from, to: length };
    } else {
      let node = piece.node!;
      if (node.type === schema.nodes.list) {
        const marker = markerBeside(markerOf(p)!, node.attrs.kind === 'ordered', [markerOf(p - 1), markerOf(p + 1)]);
        markers[p] = marker;
        if (ownMarker(node) !== marker) node = node.type.create({ ...node.attrs, marker }, node.content, node.marks);
      }
      const text = blockText(node, style);
      put(withLineEnding(text, eol));
      units.push({ from, to: length, rewritten: true, piece: p, expected: { kind: 'written', text } });
      pieces[p] = { from, to: length };
    }
    previousBase = last;
    p = runEnd;
  }
  flush();
  // The file ends as it ended: the line breaks and blank lines after its last block, whatever is written last.
  if (spans.length) put(body.slice(spans[spans.length - 1].to));
  return { text: out.join(''), units, pieces };
}

/** `text` with `indent` before every line that is not empty. */
function indented(text: string, indent: string): string {
  return indent ? text.replace(/^(?=.)/gm, indent) : text;
}

/** The output ranges of the items of a copied list unit. */
export function copiedItems(unit: Unit, source: PlanSource): Array<{ from: number; to: number }> | null {
  if (unit.expected.kind !== 'copied') return null;
  const span = source.spans[unit.expected.base];
  if (!span.items) return null;
  return span.items.map((item) => ({ from: item.from - span.from + unit.from, to: item.to - span.from + unit.from }));
}

/**
 * A changed list item by item: items that are the same objects keep their
 * source lines and the separators between them, other items are written on
 * their own with the list's own marker.
 */
function writeItems(piece: PlanPiece, p: number, ctx: WriteContext, put: (text: string) => void, at: () => number, units: Unit[]): void {
  const { body, spans, blocks } = ctx.source;
  const index = piece.base!;
  const span = spans[index];
  const items = span.items!;
  const base = blocks[index];
  const list = piece.node!;
  put(body.slice(span.from, items[0].from));
  for (let i = 0; i < list.childCount; i++) {
    if (i > 0) put(body.slice(items[i - 1].to, items[i].from));
    const from = at();
    const item = list.child(i);
    if (item === base.child(i) && !piece.forcedItems?.has(i)) {
      put(body.slice(items[i].from, items[i].to));
      units.push({ from, to: at(), rewritten: false, piece: p, expected: { kind: 'item', list, index: i, item, text: null } });
    } else {
      // At the indentation of the item it replaces, so that the items after it stay its siblings.
      const text = indented(itemText(list, i, ctx, index), /^ {0,3}/.exec(body.slice(items[i].from, items[i].from + 3))![0]);
      put(withLineEnding(text, ctx.eol));
      units.push({ from, to: at(), rewritten: true, piece: p, expected: { kind: 'item', list, index: i, item: null, text } });
    }
  }
  put(body.slice(items[items.length - 1].to, span.to));
}
