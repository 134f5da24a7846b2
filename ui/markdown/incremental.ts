// The save path: unchanged top-level blocks are copied from the text the
// document was parsed from, only new or changed blocks are written afresh.
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from './schema';
import { parseBody, type BlockSpan } from './parse';
import { docToMarkdown, defaultStyle, styleKey, type MarkdownStyle } from './serialize';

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
export function styleFromSource(text: string): MarkdownStyle {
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

const blockTexts = new WeakMap<PMNode, { key: string; text: string }>();

/**
 * The Markdown of one top-level block on its own, trailing line breaks
 * removed; cached per block object and style.
 */
export function blockText(block: PMNode, style: MarkdownStyle = defaultStyle): string {
  const key = styleKey(style);
  const cached = blockTexts.get(block);
  if (cached && cached.key === key) return cached.text;
  const text = docToMarkdown(schema.nodes.doc.create(null, block), style).replace(/[\r\n]+$/, '');
  blockTexts.set(block, { key, text });
  return text;
}

const MAX_LCS_CELLS = 1_000_000;

function isEmptyDoc(doc: PMNode): boolean {
  return doc.childCount === 1 && doc.firstChild!.type === schema.nodes.paragraph && doc.firstChild!.content.size === 0;
}

/**
 * One piece of the written text: a baseline block copied, or a current block
 * serialised. A current block that takes the place of exactly one baseline
 * block (a gap of changed blocks as long on both sides) records its index,
 * so the separators around it are the ones the file had.
 */
type Piece = { kind: 'base'; index: number } | { kind: 'current'; node: PMNode; replaces: number | null };

const indexOf = (piece: Piece) => (piece.kind === 'base' ? piece.index : piece.replaces);

/**
 * Pairs of equal blocks in the middle ranges (a longest common subsequence
 * over block texts), or null when the table would be too large.
 */
function matchMiddle(base: string[], current: string[]): Array<[number, number]> | null {
  const m = base.length;
  const n = current.length;
  if ((m + 1) * (n + 1) > MAX_LCS_CELLS) return null;
  const width = n + 1;
  const table = new Uint32Array((m + 1) * width);
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      table[i * width + j] =
        base[i] === current[j]
          ? table[(i + 1) * width + j + 1] + 1
          : Math.max(table[(i + 1) * width + j], table[i * width + j + 1]);
    }
  }
  const pairs: Array<[number, number]> = [];
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (base[i] === current[j]) {
      pairs.push([i, j]);
      i++;
      j++;
    } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) i++;
    else j++;
  }
  return pairs;
}

/**
 * Writes a document against the baseline it was parsed from: unchanged
 * top-level blocks keep their source bytes and the separators between them,
 * new and changed blocks are serialised. Falls back to the full
 * serialisation when the baseline has no usable spans, the document is
 * empty, or the changed middle is too large to match.
 */
export function docToMarkdownIncremental(
  doc: PMNode,
  baseline: SerialisationBaseline,
  style: MarkdownStyle = defaultStyle,
): string {
  const { body, spans, blocks: base } = baseline;
  if (isEmptyDoc(doc) && base.length === 0 && !body.trim()) return body;
  if (spans.length === 0 || spans.length !== base.length || isEmptyDoc(doc)) return docToMarkdown(doc, style);
  const current: PMNode[] = [];
  doc.forEach((block) => current.push(block));
  const same = (a: PMNode, b: PMNode) => a === b || blockText(a, style) === blockText(b, style);

  let prefix = 0;
  while (prefix < base.length && prefix < current.length && same(base[prefix], current[prefix])) prefix++;
  let suffix = 0;
  while (
    suffix < base.length - prefix &&
    suffix < current.length - prefix &&
    same(base[base.length - 1 - suffix], current[current.length - 1 - suffix])
  ) {
    suffix++;
  }
  const baseMiddle = base.slice(prefix, base.length - suffix);
  const currentMiddle = current.slice(prefix, current.length - suffix);
  const pairs = matchMiddle(
    baseMiddle.map((b) => blockText(b, style)),
    currentMiddle.map((b) => blockText(b, style)),
  );
  if (!pairs) return docToMarkdown(doc, style);

  const plan: Piece[] = [];
  for (let i = 0; i < prefix; i++) plan.push({ kind: 'base', index: i });
  let nextCurrent = 0;
  let nextBase = 0;
  const gap = (baseEnd: number, currentEnd: number) => {
    const oneForOne = baseEnd - nextBase === currentEnd - nextCurrent;
    for (let k = 0; nextCurrent < currentEnd; nextCurrent++, k++) {
      plan.push({ kind: 'current', node: currentMiddle[nextCurrent], replaces: oneForOne ? prefix + nextBase + k : null });
    }
  };
  for (const [bi, ci] of pairs) {
    gap(bi, ci);
    plan.push({ kind: 'base', index: prefix + bi });
    nextBase = bi + 1;
    nextCurrent = ci + 1;
  }
  gap(baseMiddle.length, currentMiddle.length);
  for (let i = base.length - suffix; i < base.length; i++) plan.push({ kind: 'base', index: i });
  return writePlan(plan, baseline, style);
}

function writePlan(plan: Piece[], baseline: SerialisationBaseline, style: MarkdownStyle): string {
  const { body, spans } = baseline;
  const eol = body.includes('\r\n') ? '\r\n' : '\n';
  const out: string[] = [];
  let previous: Piece | null = null;
  for (const piece of plan) {
    const index = indexOf(piece);
    const previousIndex = previous ? indexOf(previous) : null;
    if (previous === null) {
      if (index === 0) out.push(body.slice(0, spans[0].from));
    } else if (index !== null && previousIndex !== null && previousIndex === index - 1) {
      // The separator exactly as it was, blank lines with spaces included.
      out.push(body.slice(spans[previousIndex].to, spans[index].from));
    } else {
      out.push(eol + eol);
    }
    if (piece.kind === 'base') {
      out.push(body.slice(spans[piece.index].from, spans[piece.index].to));
    } else {
      const text = blockText(piece.node, style);
      out.push(eol === '\n' ? text : text.replace(/\r?\n/g, eol));
    }
    previous = piece;
  }
  const lastIndex = previous ? indexOf(previous) : null;
  if (lastIndex === spans.length - 1) out.push(body.slice(spans[lastIndex].to));
  return out.join('');
}
