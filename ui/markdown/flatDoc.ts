// A document as a flat list of its nodes in document order, each with the
// number of its children: the form a parsed document crosses to another
// thread in. Unlike the nested JSON form, building it, copying it between
// threads and building the nodes back need no recursion, so nesting has no
// depth limit.
import type { Mark, Node as PMNode, Schema } from 'prosemirror-model';
import { markdownSchema } from './schema';

export interface FlatNode {
  type: string;
  attrs?: Record<string, unknown>;
  marks?: Array<{ type: string; attrs?: Record<string, unknown> }>;
  text?: string;
  /** Number of children (they follow, each with its own descendants). */
  children: number;
}

function flatMarks(marks: readonly Mark[]): FlatNode['marks'] {
  if (!marks.length) return undefined;
  return marks.map((mark) => (Object.keys(mark.attrs).length ? { type: mark.type.name, attrs: mark.attrs } : { type: mark.type.name }));
}

/** The nodes of `doc`, itself first, in document order. */
export function flattenDoc(doc: PMNode): FlatNode[] {
  const out: FlatNode[] = [];
  const stack: PMNode[] = [doc];
  while (stack.length) {
    const node = stack.pop()!;
    const flat: FlatNode = { type: node.type.name, children: node.childCount };
    if (Object.keys(node.attrs).length) flat.attrs = node.attrs;
    const marks = flatMarks(node.marks);
    if (marks) flat.marks = marks;
    if (node.isText) flat.text = node.text;
    out.push(flat);
    for (let i = node.childCount - 1; i >= 0; i--) stack.push(node.child(i));
  }
  return out;
}

/** Builds the document back from its flat form. */
export function unflattenDoc(flat: readonly FlatNode[], schema: Schema = markdownSchema): PMNode {
  interface Open {
    flat: FlatNode;
    children: PMNode[];
  }
  const stack: Open[] = [];
  const build = (node: FlatNode, children: PMNode[]): PMNode => {
    const marks = (node.marks ?? []).map((mark) => schema.mark(mark.type, mark.attrs));
    if (node.text !== undefined) return schema.text(node.text, marks);
    const type = schema.nodes[node.type];
    if (!type) throw new RangeError('unknown node type in a flat document: ' + node.type);
    return type.create(node.attrs ?? null, children, marks);
  };
  let result: PMNode | null = null;
  for (const node of flat) {
    if (node.children > 0) {
      stack.push({ flat: node, children: [] });
      continue;
    }
    let done = build(node, []);
    // Close every node whose last child this was.
    for (;;) {
      const parent = stack[stack.length - 1];
      if (!parent) {
        result = done;
        break;
      }
      parent.children.push(done);
      if (parent.children.length < parent.flat.children) break;
      stack.pop();
      done = build(parent.flat, parent.children);
    }
  }
  if (!result || stack.length) throw new Error('flat document is incomplete');
  return result;
}
