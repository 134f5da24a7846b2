// What joining separately parsed pieces of a body needs to know about their
// top-level nodes: whether the last one closed on its own, and which lists
// continue each other.
import type { List, Nodes, RootContent } from 'mdast';
import { htmlRawEnd } from './chunks';
import { sourceOf } from './fixups';

const CODE_FENCE_LINE = /^ {0,3}(`{3,}|~{3,}|\${2,}|:{3,})/;

const CONTAINERS = new Set(['list', 'listItem', 'blockquote', 'footnoteDefinition']);

/**
 * Whether a top-level node ended on its own rather than at the end of the
 * chunk: a fence or the like left open, also as the last block inside a
 * list or quote, means it did not.
 */
export function isClosed(top: RootContent, text: string): boolean {
  let node = top as Nodes;
  while (CONTAINERS.has(node.type) && 'children' in node && node.children.length) node = node.children[node.children.length - 1];
  if (!['code', 'math', 'html', 'containerDirective'].includes(node.type)) return true;
  const source = sourceOf(node as Nodes, text);
  const lines = source.split('\n');
  const first = lines[0];
  if (node.type === 'html') {
    const end = htmlRawEnd(first);
    return !end || end.test(source.replace(/^ {0,3}/, '').slice(2));
  }
  const open = CODE_FENCE_LINE.exec(first);
  if (!open) return true; // indented code, or math made from "\[…\]"
  if (lines.length < 2) return false;
  const close = CODE_FENCE_LINE.exec(lines[lines.length - 1]);
  return (
    close !== null &&
    close[1][0] === open[1][0] &&
    close[1].length >= open[1].length &&
    /^[ \t]*\r?$/.test(lines[lines.length - 1].replace(CODE_FENCE_LINE, ''))
  );
}

/** The marker that decides which lists continue each other. */
export function listMarker(node: List, text: string): string {
  const start = node.position?.start.offset ?? 0;
  const m = /^[ \t]*(?:([-+*])|\d+([.)]))/.exec(text.slice(start, start + 16));
  return m ? (m[1] ?? m[2]) : '';
}

