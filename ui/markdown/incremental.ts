// The save path: unchanged top-level blocks are copied from the text the
// document was parsed from, only new or changed blocks are written afresh
// (in the line ending the body mostly uses), and the save guard checks that
// the result reads back as the document.
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from './schema';
import { parseBody, type BlockSpan } from './parse';
import { docToMarkdown, defaultStyle, styleKey, type MarkdownStyle } from './serialize';
import { lineEndingOf, leadingMark, withLineEnding, type LineEnding } from './lineEndings';
import { trailingBreaksStart } from './frontMatter';
import { matchBlocks, type FlatPairs } from './blockMatch';
import { separateMeetings, writePlan, type PlanPiece, type WrittenPlan } from './savePlan';
import { checkWritten, itemsNotAlone, readerFor, recordLoneItems, recordMeetings, widen } from './saveGuard';

/** The parse a document came from, kept so that a save copies what did not change. */
export interface SerialisationBaseline {
  /** The body text that was parsed. */
  body: string;
  /** Per top-level block, its lines and offsets in `body`. */
  spans: BlockSpan[];
  /** The top-level document nodes, in order, parallel to `spans`. */
  blocks: PMNode[];
  /** The body has a top-level link reference or footnote definition. */
  hasReferences: boolean;
}

/** A baseline with nothing to copy (plain-text documents). */
export function emptyBaseline(body = ''): SerialisationBaseline {
  return { body, spans: [], blocks: [], hasReferences: false };
}

/** The marker style a text uses (the bullet of its first top-level list item, else its most used one). */
export function styleFromSource(written: string): MarkdownStyle {
  const text = written.charCodeAt(0) === 0xfeff ? written.slice(1) : written;
  const first = /^([-*+])[ \t]/m.exec(text);
  if (first) return { ...defaultStyle, bullet: first[1] as MarkdownStyle['bullet'] };
  const counts: Record<string, number> = { '-': 0, '*': 0, '+': 0 };
  for (const m of text.matchAll(/^[ \t]*([-*+])\s/gm)) counts[m[1]]++;
  const bullet =
    counts['+'] > counts['-'] && counts['+'] > counts['*'] ? '+' : counts['*'] > counts['-'] ? '*' : '-';
  return { ...defaultStyle, bullet };
}

/** Parses a body into its baseline; a parse error propagates. */
export function buildBaseline(body: string): SerialisationBaseline {
  const { doc, spans } = parseBody(body);
  const blocks: PMNode[] = [];
  doc.forEach((block) => blocks.push(block));
  const valid = spans.length === blocks.length && spans.every((s) => s.startLine >= 1 && s.endLine >= s.startLine);
  return {
    body,
    spans: valid ? spans : [],
    blocks: valid ? blocks : [],
    hasReferences: blocks.some(
      (b) =>
        b.type === schema.nodes.rawBlock &&
        (b.attrs.preview?.kind === 'footnote-definition' || /^ {0,3}\[[^\]]*\]:/.test(String(b.attrs.value))),
    ),
  };
}

const blockTexts = new WeakMap<PMNode, Map<string, string>>();

/**
 * The Markdown of one top-level block on its own, trailing line breaks
 * removed; cached per block object and style (a list is written in the
 * marker of the list it replaces, which may not be the document's).
 */
export function blockText(block: PMNode, style: MarkdownStyle = defaultStyle): string {
  const key = styleKey(style);
  let texts = blockTexts.get(block);
  const cached = texts?.get(key);
  if (cached !== undefined) return cached;
  const text = docToMarkdown(schema.nodes.doc.create(null, block), style).replace(/[\r\n]+$/, '');
  if (!texts) blockTexts.set(block, (texts = new Map()));
  if (texts.size >= 4) texts.clear();
  texts.set(key, text);
  return text;
}

// A big list is not compared by its text (that would serialise all of it):
// it matches only itself, and a changed one is written item by item.
const BIG_LIST_ITEMS = 64;
const bigListKeys = new WeakMap<PMNode, string>();
let bigListCount = 0;

function matchKey(node: PMNode, style: MarkdownStyle): string {
  if (!(node.type === schema.nodes.list && node.childCount >= BIG_LIST_ITEMS)) return blockText(node, style);
  let key = bigListKeys.get(node);
  if (!key) bigListKeys.set(node, (key = '\u0000list ' + ++bigListCount));
  return key;
}

function isEmptyDoc(doc: PMNode): boolean {
  return doc.childCount === 1 && doc.firstChild!.type === schema.nodes.paragraph && doc.firstChild!.content.size === 0;
}

/** The whole body written afresh, in the body's line endings and with its byte-order mark. */
function fullText(doc: PMNode, body: string, style: MarkdownStyle, eol: LineEnding): string {
  const text = docToMarkdown(doc, style);
  return text ? leadingMark(body) + withLineEnding(text, eol) : '';
}

/** The body written afresh in place of a saved one: it ends as the saved body ended (its trailing line breaks and blank lines). */
function rewrittenBody(doc: PMNode, body: string, style: MarkdownStyle, eol: LineEnding): string {
  const text = fullText(doc, body, style, eol);
  if (!text || !body) return text;
  return text.slice(0, trailingBreaksStart(text)) + body.slice(trailingBreaksStart(body));
}

/**
 * The full serialisation of a document in place of `body`: in the line
 * ending the body mostly uses and with the byte-order mark it starts with.
 */
export function docToMarkdownForBody(doc: PMNode, body: string, style: MarkdownStyle = defaultStyle): string {
  return fullText(doc, body, style, lineEndingOf(body));
}

/**
 * The plan of a save: every current block, in order, as the baseline block
 * it matched (copied) or as itself (written). A written block that takes the
 * place of exactly one baseline block (a stretch of changed blocks as long
 * on both sides) records that block, so that the separators around it are
 * the ones the file had and a list can be written item by item.
 */
function planOf(pairs: FlatPairs, base: readonly PMNode[], current: readonly PMNode[]): PlanPiece[] {
  const plan: PlanPiece[] = [];
  let nextBase = 0;
  let nextCurrent = 0;
  const gap = (baseEnd: number, currentEnd: number) => {
    const oneForOne = baseEnd - nextBase === currentEnd - nextCurrent;
    for (let k = 0; nextCurrent < currentEnd; nextCurrent++, k++) {
      plan.push({ base: oneForOne ? nextBase + k : null, node: current[nextCurrent], stage: 0 });
    }
  };
  for (let k = 0; k < pairs.length; k += 2) {
    const i = pairs[k];
    const j = pairs[k + 1];
    gap(i, j);
    plan.push({ base: i, node: null, stage: 0 });
    nextBase = i + 1;
    nextCurrent = j + 1;
  }
  gap(base.length, current.length);
  return plan;
}

/** Writes the plan, widening where the guard finds the written text reads back otherwise; null: write everything afresh. */
function guardedWrite(plan: PlanPiece[], baseline: SerialisationBaseline, style: MarkdownStyle, eol: LineEnding): WrittenPlan | null {
  recordMeetings(separateMeetings(plan, baseline));
  for (;;) {
    const written = writePlan(plan, baseline, style, eol, blockText);
    const read = readerFor(written.text);
    // An item that does not read back as one item on its own: its list is written whole.
    const loners = itemsNotAlone(written.units, read);
    if (loners.length) {
      for (const k of loners) {
        const piece = plan[written.units[k].piece];
        piece.whole = true;
        piece.stage = Math.max(piece.stage, 2);
      }
      recordLoneItems(loners.length);
      continue;
    }
    const failures = checkWritten(written, plan, baseline, read);
    if (!failures.length) return written;
    for (const failure of failures) if (!widen(plan, written.units, failure, baseline)) return null;
  }
}

/**
 * Where each top-level block of a written body stands, three numbers per block: its first offset,
 * its end, and 1 when it was written anew (how it reads is then known only by parsing it), else 0.
 */
export type BlockRanges = Int32Array;

/** A body written from a document, with its blocks' ranges when they are known. */
export interface WrittenBody {
  text: string;
  ranges: BlockRanges | null;
}

/** The ranges of blocks read from a body, as its spans give them. */
export function rangesOfSpans(spans: readonly BlockSpan[]): BlockRanges {
  const ranges = new Int32Array(spans.length * 3);
  spans.forEach((span, i) => {
    ranges[3 * i] = span.from;
    ranges[3 * i + 1] = span.to;
  });
  return ranges;
}

/** The plan of `doc` against `baseline` written and checked; null when only a full rewrite holds. */
function writeAgainst(doc: PMNode, baseline: SerialisationBaseline, style: MarkdownStyle, eol: LineEnding): { written: WrittenPlan; plan: PlanPiece[] } | null {
  const current: PMNode[] = [];
  doc.forEach((block) => current.push(block));
  const plan = planOf(matchBlocks(baseline.blocks, current, (block) => matchKey(block, style)), baseline.blocks, current);
  const written = guardedWrite(plan, baseline, style, eol);
  return written === null ? null : { written, plan };
}

/** Writes the ranges of a plan's pieces into `ranges` from block `at` on, `shift` added; false when one is unknown. */
function putPieceRanges(ranges: BlockRanges, at: number, written: WrittenPlan, plan: readonly PlanPiece[], shift: number): boolean {
  for (let p = 0; p < plan.length; p++) {
    const range = written.pieces[p];
    if (!range) return false;
    const k = 3 * (at + p);
    ranges[k] = range.from + shift;
    ranges[k + 1] = range.to + shift;
    ranges[k + 2] = plan[p].node === null ? 0 : 1;
  }
  return true;
}

/**
 * Unchanged blocks kept on each side of the changed ones when a save is written around them: the
 * guard reads a copied block on each side of what it checks, and looks back over up to eight more.
 */
export const WINDOW_CONTEXT = 12;

interface BaselineFacts {
  eol: LineEnding;
  /** The body may define link labels (or footnotes) that text anywhere reads with. */
  defines: boolean;
}

const baselineFacts = new WeakMap<SerialisationBaseline, BaselineFacts>();

function factsOf(baseline: SerialisationBaseline): BaselineFacts {
  let facts = baselineFacts.get(baseline);
  if (!facts) baselineFacts.set(baseline, (facts = { eol: lineEndingOf(baseline.body), defines: baseline.body.includes(']:') }));
  return facts;
}

/** Whether `doc`'s top-level blocks are the baseline's own, all of them in order. */
function isBaselineDoc(doc: PMNode, blocks: readonly PMNode[]): boolean {
  if (doc.childCount !== blocks.length) return false;
  for (let i = 0; i < blocks.length; i++) if (doc.child(i) !== blocks[i]) return false;
  return true;
}

/**
 * The save of a document whose blocks differ from the baseline's in one stretch only (a long
 * document edited in one place, the common case), written by running the plan on that stretch
 * and `context` unchanged blocks on each side, and splicing the result into the body: the rest
 * of the body is copied as it is, so the cost follows the edit, not the document. Null when that
 * does not apply: no usable spans, nothing changed, definitions the window would not see, an edit
 * near both ends, or a guard that had to widen up to the window's edge.
 */
export function writeWindow(doc: PMNode, baseline: SerialisationBaseline, style: MarkdownStyle, context = WINDOW_CONTEXT): WrittenBody | null {
  const { body, spans, blocks: base } = baseline;
  const m = base.length;
  const n = doc.childCount;
  if (spans.length === 0 || spans.length !== m || isEmptyDoc(doc)) return null;
  const facts = factsOf(baseline);
  if (facts.defines) return null;
  let start = 0;
  while (start < m && start < n && base[start] === doc.child(start)) start++;
  if (start === m && start === n) return null;
  let end = 0;
  while (end < m - start && end < n - start && base[m - 1 - end] === doc.child(n - 1 - end)) end++;
  const first = Math.max(0, start - context);
  const baseLast = Math.min(m, m - end + context);
  const currentLast = n - (m - baseLast);
  // The window must keep copied blocks at both edges, unless it reaches the body's ends.
  if (first === 0 && baseLast === m) return null;
  const from = first === 0 ? 0 : spans[first].from;
  const to = baseLast === m ? body.length : spans[baseLast - 1].to;
  const windowBase: SerialisationBaseline = {
    body: body.slice(from, to),
    spans: spans.slice(first, baseLast).map((span) => shiftSpan(span, from, spans[first].startLine - 1)),
    blocks: base.slice(first, baseLast),
    hasReferences: false,
  };
  const nodes: PMNode[] = [];
  for (let i = first; i < currentLast; i++) nodes.push(doc.child(i));
  const result = writeAgainst(doc.type.create(doc.attrs, nodes), windowBase, style, facts.eol);
  if (!result) return null;
  const { plan, written } = result;
  const copiedEdge = (piece: PlanPiece | undefined, at: number) => piece !== undefined && piece.node === null && piece.joint === undefined && piece.base === at;
  if (first > 0 && !copiedEdge(plan[0], 0)) return null;
  if (baseLast < m && !copiedEdge(plan[plan.length - 1], windowBase.blocks.length - 1)) return null;
  const text = body.slice(0, from) + written.text + body.slice(to);
  // Blocks before the window stand where they stood; those after it moved by what the window grew.
  let ranges: BlockRanges | null = new Int32Array(n * 3);
  for (let i = 0; i < first; i++) {
    ranges[3 * i] = spans[i].from;
    ranges[3 * i + 1] = spans[i].to;
  }
  if (!putPieceRanges(ranges, first, written, plan, from)) ranges = null;
  const grown = written.text.length - (to - from);
  for (let j = currentLast; ranges && j < n; j++) {
    const span = spans[j - n + m];
    ranges[3 * j] = span.from + grown;
    ranges[3 * j + 1] = span.to + grown;
  }
  return { text, ranges };
}

function shiftSpan(span: BlockSpan, offset: number, lines: number): BlockSpan {
  const shifted: BlockSpan = { startLine: span.startLine - lines, endLine: span.endLine - lines, from: span.from - offset, to: span.to - offset };
  if (span.items) shifted.items = span.items.map((item) => ({ from: item.from - offset, to: item.to - offset }));
  return shifted;
}

/**
 * Writes a document against the baseline it was parsed from, with where each of its blocks
 * stands in the text when that is known (see `docToMarkdownIncremental`).
 */
export function writeBody(doc: PMNode, baseline: SerialisationBaseline, style: MarkdownStyle = defaultStyle): WrittenBody {
  const { body, spans, blocks: base } = baseline;
  if (isEmptyDoc(doc) && base.length === 0 && !body.trim()) return { text: body, ranges: null };
  const eol = factsOf(baseline).eol;
  if (spans.length === 0 || spans.length !== base.length || isEmptyDoc(doc)) return { text: rewrittenBody(doc, body, style, eol), ranges: null };
  // Nothing changed: every block is copied with what stands between them, which is the body.
  if (isBaselineDoc(doc, base)) return { text: body, ranges: rangesOfSpans(spans) };
  const windowed = writeWindow(doc, baseline, style);
  if (windowed !== null) return windowed;
  const result = writeAgainst(doc, baseline, style, eol);
  if (!result) return { text: rewrittenBody(doc, body, style, eol), ranges: null };
  const ranges = new Int32Array(doc.childCount * 3);
  return { text: result.written.text, ranges: putPieceRanges(ranges, 0, result.written, result.plan, 0) ? ranges : null };
}

/**
 * Writes a document against the baseline it was parsed from: unchanged
 * top-level blocks keep their source bytes and the separators between them,
 * new and changed blocks are written in the line ending the body mostly
 * uses, and the save guard checks that what was written reads back as the
 * document (widening the rewrite where it does not). Writes everything
 * afresh when the baseline has no usable spans or the document is empty.
 * A document changed in one stretch is written around that stretch only.
 */
export function docToMarkdownIncremental(
  doc: PMNode,
  baseline: SerialisationBaseline,
  style: MarkdownStyle = defaultStyle,
): string {
  return writeBody(doc, baseline, style).text;
}
