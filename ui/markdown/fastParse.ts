// The parse of one chunk, with the common blocks read by the fast path
// (fastBlocks.ts, fastInline.ts) and the rest by micromark. The chunk is cut
// at every fresh top-level start; a segment the fast path reads gives its
// mdast directly, runs of the others are parsed together by micromark, and
// the pieces are joined as the chunks of a body are (a list that goes on
// across a cut becomes one list). The tree is the one micromark gives for
// the whole chunk.
import type { List, Root, RootContent } from 'mdast';
import { splitSegments } from './chunks';
import { parseSyntax, type DefinedLabels } from './syntax';
import { parseSegment } from './fastBlocks';
import { Points } from './fastPoints';
import { isClosed, listMarker } from './pieces';

/** Characters read by the fast path and by micromark since the last reset (benchmarks). */
export const fastPathStats = { fast: 0, slow: 0 };

/** Segments the fast path does not try: line endings with CR, definitions, NUL. */
const NOT_FAST = /\r|\]:|\0/;

function shift(node: RootContent | Root, offset: number, lines: number): void {
  const p = node.position;
  if (p) {
    p.start = { line: p.start.line + lines, column: p.start.column, offset: p.start.offset! + offset };
    p.end = { line: p.end.line + lines, column: p.end.column, offset: p.end.offset! + offset };
  }
  if ('children' in node) for (const child of node.children) shift(child as RootContent, offset, lines);
}

/** Micromark's nodes for `text[from, to)`, positions in `text`. */
function slowNodes(text: string, from: number, to: number, labels: DefinedLabels, points: Points): RootContent[] {
  const tree = parseSyntax(text.slice(from, to), labels);
  if (from > 0) {
    const line = points.point(from).line - 1;
    for (const child of tree.children) shift(child, from, line);
  }
  return tree.children;
}

/** Parses a chunk to the mdast micromark gives for it. */
export function parseSyntaxFast(text: string, labels: DefinedLabels): Root {
  const points = new Points(text);
  const pieces: RootContent[][] = [];
  let slowFrom = -1;
  let lastWasSlow = false;
  const flushSlow = (to: number): boolean => {
    if (slowFrom < 0) return true;
    const nodes = slowNodes(text, slowFrom, to, labels, points);
    const last = nodes[nodes.length - 1];
    if (to < text.length && last && !isClosed(last, text)) return false;
    fastPathStats.slow += to - slowFrom;
    pieces.push(nodes);
    lastWasSlow = true;
    slowFrom = -1;
    return true;
  };
  let complete = true;
  for (const segment of splitSegments(text)) {
    const source = text.slice(segment.from, segment.to);
    const nodes = NOT_FAST.test(source) ? null : parseSegment(text, segment.from, segment.to, points, slowFrom >= 0 || pieces.length > 0 && lastWasSlow);
    if (!nodes) {
      if (slowFrom < 0) slowFrom = segment.from;
      continue;
    }
    if (!flushSlow(segment.from)) {
      // Something micromark read did not close before the cut: read the rest with it too.
      complete = false;
      break;
    }
    fastPathStats.fast += segment.to - segment.from;
    pieces.push(nodes);
    lastWasSlow = false;
  }
  if (!complete || slowFrom >= 0) flushSlow(text.length);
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
      out.push(...piece.slice(1));
    } else {
      out.push(...piece);
    }
  }
  return out;
}
