// How deep a document nests. The engine has no depth limit; the rich view,
// which renders with recursion (the structure-editor framework and the
// browser's layout), shows documents only up to a depth it is known to take.
import type { Node as PMNode } from 'prosemirror-model';

/** The deepest nesting (counted in nodes below the document) the rich view is asked to render. */
export const MAX_RICH_VIEW_DEPTH = 500;

/** Whether some node of `doc` lies deeper than `limit` levels below it (an explicit stack, stopping at the first). */
export function nestsDeeperThan(doc: PMNode, limit: number): boolean {
  const stack: Array<{ node: PMNode; depth: number }> = [{ node: doc, depth: 0 }];
  while (stack.length) {
    const { node, depth } = stack.pop()!;
    if (depth > limit) return true;
    if (node.isTextblock || node.isLeaf) continue;
    for (let i = 0; i < node.childCount; i++) stack.push({ node: node.child(i), depth: depth + 1 });
  }
  return false;
}

/** Whether the rich view can show `doc` (otherwise it is edited as source text only). */
export function fitsRichView(doc: PMNode): boolean {
  return !nestsDeeperThan(doc, MAX_RICH_VIEW_DEPTH);
}
