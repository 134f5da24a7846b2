// The parse of one chunk, with the common blocks read by the fast path
// (fastBlocks.ts, fastInline.ts) and the rest by micromark. The chunk is cut
// at every fresh top-level start; a segment the fast path reads gives its
// mdast directly, runs of the others are parsed together by micromark, and
// the pieces are joined as the chunks of a body are (a list that goes on
// across a cut becomes one list). The tree is the one micromark gives for
// the whole chunk.
import type { List, Root, RootContent } from 'mdast';
import { splitSegments } from './chunks';
import { parseSyntax, labelSet, type DefinedLabels } from './syntax';
import { parseSegment, onlyPlainDefinitions } from './fastBlocks';
import { Points } from './fastPoints';
import { isClosed, listMarker } from './pieces';

/** Characters read by the fast path and by micromark since the last reset (benchmarks). */
export const fastPathStats = { fast: 0, slow: 0 };

/** Segments the fast path does not try: a CR not ending a line with LF, NUL (and definitions but the plainest, see `onlyPlainDefinitions`). */
const NOT_FAST = /\r(?!\n)|\0/;

function tried(segment: string): boolean {
  return !NOT_FAST.test(segment) && (!segment.includes(']:') || onlyPlainDefinitions(segment));
}

function shift(root: RootContent | Root, offset: number, lines: number): void {
  const stack: Array<RootContent | Root> = [root];
  while (stack.length) {
    const node = stack.pop()!;
    const p = node.position;
    if (p) {
      p.start = { line: p.start.line + lines, column: p.start.column, offset: p.start.offset! + offset };
      p.end = { line: p.end.line + lines, column: p.end.column, offset: p.end.offset! + offset };
    }
    if ('children' in node) for (const child of node.children) stack.push(child as RootContent);
  }
}

// Between two runs of micromark's segments in one call: a thematic break
// after a blank line ends every list, quote or footnote left open, as the
// fresh line that follows in the chunk does, and it shows where one run
// ends: it must come back as a top-level node right where it was put.
const SEPARATOR = '***\n\n';

interface Run {
  from: number;
  to: number;
  /** Offset of the run in the joined text. */
  at: number;
}

/**
 * Micromark's nodes for each run, positions in `text`, from one parse of
 * the runs joined by separators; null when a separator did not come back
 * (something in a run did not close before its end).
 */
function slowPieces(text: string, runs: Run[], labels: DefinedLabels, points: Points): RootContent[][] | null {
  let joined = '';
  for (let i = 0; i < runs.length; i++) {
    if (i > 0) joined += SEPARATOR;
    runs[i].at = joined.length;
    joined += text.slice(runs[i].from, runs[i].to);
  }
  const tree = parseSyntax(joined, labels);
  const joinedPoints = new Points(joined);
  const pieces: RootContent[][] = [];
  let k = 0;
  const children = tree.children;
  for (let i = 0; i < runs.length; i++) {
    const run = runs[i];
    if (i > 0) {
      const separator = children[k];
      const expected = run.at - SEPARATOR.length;
      if (!separator || separator.type !== 'thematicBreak' || separator.position!.start.offset !== expected) return null;
      k++;
    }
    const piece: RootContent[] = [];
    const end = run.at + (run.to - run.from);
    while (k < children.length && children[k].position!.start.offset! < end) piece.push(children[k++]);
    const last = piece[piece.length - 1];
    if (last && (last.position!.end.offset! > end || (run.to < text.length && !isClosed(last, joined)))) return null;
    const offset = run.from - run.at;
    const lines = points.point(run.from).line - joinedPoints.point(run.at).line;
    if (offset !== 0 || lines !== 0) for (const node of piece) shift(node, offset, lines);
    pieces.push(piece);
  }
  return k === children.length ? pieces : null;
}

/**
 * Parses a chunk to the mdast micromark gives for it. `ownLabelsKnown`:
 * every definition the chunk makes is in `labels`.
 */
export function parseSyntaxFast(text: string, labels: DefinedLabels, ownLabelsKnown = false): Root {
  // micromark drops a byte order mark at the start and counts positions without it.
  if (text.charCodeAt(0) === 0xfeff) {
    fastPathStats.slow += text.length;
    return parseSyntax(text, labels);
  }
  const points = new Points(text);
  // Each entry: the fast path's nodes, or the index of a micromark run.
  const order: Array<RootContent[] | number> = [];
  const runs: Run[] = [];
  let fast = 0;
  const noDefinitions = labels.links.length === 0 && labels.footnotes.length === 0 && !text.includes(']:');
  // Where every label defined is known, references and footnote uses can be read here.
  const known = ownLabelsKnown || !text.includes(']:') ? { links: labelSet(labels.links), footnotes: labelSet(labels.footnotes) } : null;
  for (const segment of splitSegments(text)) {
    const afterSlow = typeof order[order.length - 1] === 'number';
    const nodes = !tried(text.slice(segment.from, segment.to))
      ? null
      : parseSegment(text, segment.from, segment.to, points, { afterSlow, noDefinitions, known });
    if (nodes) {
      order.push(nodes);
      fast += segment.to - segment.from;
    } else if (afterSlow) {
      runs[runs.length - 1].to = segment.to;
    } else {
      order.push(runs.length);
      runs.push({ from: segment.from, to: segment.to, at: 0 });
    }
  }
  const slow = runs.length ? slowPieces(text, runs, labels, points) : [];
  if (!slow) {
    fastPathStats.slow += text.length;
    return parseSyntax(text, labels);
  }
  fastPathStats.fast += fast;
  fastPathStats.slow += text.length - fast;
  const pieces = order.map((entry) => (typeof entry === 'number' ? slow[entry] : entry));
  return { type: 'root', children: joinPieces(pieces, text), position: points.span(0, text.length) };
}

/** Concatenates the pieces; a list continued by the next piece's first list becomes one. */
function joinPieces(pieces: RootContent[][], text: string): RootContent[] {
  const out: RootContent[] = [];
  for (const piece of pieces) {
    const last = out[out.length - 1];
    const first = piece[0];
    if (
      last &&
      first &&
      last.type === 'list' &&
      first.type === 'list' &&
      listMarker(last, text) === listMarker(first, text) &&
      /^\s*$/.test(text.slice(last.position!.end.offset, first.position!.start.offset))
    ) {
      const joined: List = {
        ...last,
        spread: last.spread || first.spread || /\n[ \t]*\r?\n/.test(text.slice(last.position!.end.offset, first.position!.start.offset)),
        children: [...last.children, ...first.children],
        position: { start: last.position!.start, end: first.position!.end },
      };
      out[out.length - 1] = joined;
      for (let i = 1; i < piece.length; i++) out.push(piece[i]);
    } else {
      for (const node of piece) out.push(node);
    }
  }
  return out;
}
