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
import { separateMeetings, writePlan, type PlanPiece } from './savePlan';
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
function guardedWrite(plan: PlanPiece[], baseline: SerialisationBaseline, style: MarkdownStyle, eol: LineEnding): string | null {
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
    if (!failures.length) return written.text;
    for (const failure of failures) if (!widen(plan, written.units, failure, baseline)) return null;
  }
}

/**
 * Writes a document against the baseline it was parsed from: unchanged
 * top-level blocks keep their source bytes and the separators between them,
 * new and changed blocks are written in the line ending the body mostly
 * uses, and the save guard checks that what was written reads back as the
 * document (widening the rewrite where it does not). Writes everything
 * afresh when the baseline has no usable spans or the document is empty.
 */
export function docToMarkdownIncremental(
  doc: PMNode,
  baseline: SerialisationBaseline,
  style: MarkdownStyle = defaultStyle,
): string {
  const { body, spans, blocks: base } = baseline;
  if (isEmptyDoc(doc) && base.length === 0 && !body.trim()) return body;
  const eol = lineEndingOf(body);
  if (spans.length === 0 || spans.length !== base.length || isEmptyDoc(doc)) return rewrittenBody(doc, body, style, eol);
  const current: PMNode[] = [];
  doc.forEach((block) => current.push(block));
  const plan = planOf(matchBlocks(base, current, (block) => matchKey(block, style)), base, current);
  return guardedWrite(plan, baseline, style, eol) ?? rewrittenBody(doc, body, style, eol);
}
