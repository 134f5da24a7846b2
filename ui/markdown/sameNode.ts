// Whether two document nodes hold the same content, compared with an explicit
// stack (nesting has no limit). Raw previews are left out: they are derived
// from the raw value and from definitions elsewhere in the body, not written.
// So is a list's marker: a spelling, which the writer changes where a list
// would otherwise join the list before it.
import type { Mark, Node as PMNode } from 'prosemirror-model';

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Attributes equal, leaving out `preview` and a list's `marker`. */
export function sameAttrs(a: PMNode, b: PMNode): boolean {
  for (const name of Object.keys(a.attrs)) {
    if (name !== 'preview' && name !== 'marker' && !sameValue(a.attrs[name], b.attrs[name])) return false;
  }
  return true;
}

function sameMarks(a: readonly Mark[], b: readonly Mark[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i].type !== b[i].type || !sameValue(a[i].attrs, b[i].attrs)) return false;
  }
  return true;
}

/** Type, attributes, marks, text and children equal, all the way down. */
export function sameNode(a: PMNode, b: PMNode): boolean {
  const stack: Array<[PMNode, PMNode]> = [[a, b]];
  while (stack.length) {
    const [x, y] = stack.pop()!;
    if (x === y) continue;
    if (x.type !== y.type || x.childCount !== y.childCount || x.text !== y.text) return false;
    if (!sameMarks(x.marks, y.marks) || !sameAttrs(x, y)) return false;
    for (let i = 0; i < x.childCount; i++) stack.push([x.child(i), y.child(i)]);
  }
  return true;
}

/** Both lists of nodes pairwise the same. */
export function sameNodes(a: readonly PMNode[], b: readonly PMNode[]): boolean {
  return a.length === b.length && a.every((node, i) => sameNode(node, b[i]));
}
