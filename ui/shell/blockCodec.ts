/**
 * A compact form of document blocks for the way from the parse worker to the main thread. A long
 * document's blocks as JSON objects cost more to copy between threads and rebuild than to parse:
 * here every node is four numbers in one typed array (its type, attributes, marks, and its child
 * count or text length), all text is one string, and the attribute and mark sets that occur are
 * listed once, as one JSON text. The array moves to the main thread without a copy, and the
 * blocks are rebuilt with the schema's own constructors, without a JSON object per node.
 */

import { Fragment, Mark, Node as PMNode, type Attrs, type NodeType } from 'prosemirror-model';

import { markdownSchema } from '../markdown/index';

/** Blocks in compact form (see the module comment). */
export interface PackedBlocks {
  /** Per node, in document order: type index, attribute set (-1: the defaults), mark set (-1: none), child count or text length. */
  nodes: Int32Array;
  /** The text of every text node, in order. */
  text: string;
  /** `{ attrs: Attrs[], marks: [markType, attrs][][] }` as JSON. */
  tables: string;
  /** The number of top-level blocks. */
  count: number;
}

const NODE_TYPES: readonly NodeType[] = Object.values(markdownSchema.nodes);
const NODE_INDEX = new Map(NODE_TYPES.map((type, i) => [type, i]));
const MARK_TYPES = Object.values(markdownSchema.marks);
const MARK_INDEX = new Map(MARK_TYPES.map((type, i) => [type, i]));
const TEXT = markdownSchema.nodes.text;

interface Tables {
  attrs: unknown[];
  marks: [number, number][][];
}

/**
 * Numbers values by their JSON text (equal texts, one number), looked up first by the object they
 * stand for: nodes made with the defaults share one attribute object, and a run of text one mark
 * set, so most are found without a JSON text.
 */
class Numbering<K extends object, T> {
  readonly values: T[] = [];
  private readonly byText = new Map<string, number>();
  private readonly byObject = new Map<K, number>();

  /** The number of `key`, whose value `valueOf` gives (asked once per object). */
  idOf(key: K, valueOf: (key: K) => T): number {
    let id = this.byObject.get(key);
    if (id !== undefined) return id;
    const value = valueOf(key);
    const text = JSON.stringify(value);
    id = this.byText.get(text);
    if (id === undefined) {
      id = this.values.length;
      this.values.push(value);
      this.byText.set(text, id);
    }
    this.byObject.set(key, id);
    return id;
  }
}

/** Packs `blocks` (nodes of the document schema). */
export function packBlocks(blocks: readonly PMNode[]): PackedBlocks {
  let nodes = new Int32Array(Math.max(64, blocks.length * 32));
  let at = 0;
  const text: string[] = [];
  const attrNumbers = new Numbering<Attrs, Attrs>();
  const markNumbers = new Numbering<readonly Mark[], [number, number][]>();
  const attrsId = (attrs: Attrs): number => attrNumbers.idOf(attrs, (same) => same);
  const marksId = (marks: readonly Mark[]): number =>
    marks.length === 0 ? -1 : markNumbers.idOf(marks, (set) => set.map((mark): [number, number] => [MARK_INDEX.get(mark.type)!, attrsId(mark.attrs)]));
  const visit = (node: PMNode) => {
    if (at + 4 > nodes.length) {
      const grown = new Int32Array(nodes.length * 2);
      grown.set(nodes);
      nodes = grown;
    }
    const type = node.type;
    nodes[at] = NODE_INDEX.get(type)!;
    nodes[at + 1] = Object.keys(node.attrs).length === 0 ? -1 : attrsId(node.attrs);
    nodes[at + 2] = marksId(node.marks);
    if (node.isText) {
      nodes[at + 3] = node.text!.length;
      text.push(node.text!);
      at += 4;
      return;
    }
    nodes[at + 3] = node.childCount;
    at += 4;
    node.forEach(visit);
  };
  blocks.forEach(visit);
  const tables: Tables = { attrs: attrNumbers.values, marks: markNumbers.values };
  return { nodes: nodes.slice(0, at), text: text.join(''), tables: JSON.stringify(tables), count: blocks.length };
}

/**
 * The model's own node constructors, which take attributes already complete and marks already in
 * order. A long document's blocks are rebuilt from a few hundred attribute and mark sets, which
 * `NodeType.create` and `Schema.text` would complete, check and sort again for every node (the
 * sets were made by the schema in the worker); here each set is completed once.
 */
type NodeConstructor = new (type: NodeType, attrs: Attrs, content: Fragment, marks: readonly Mark[]) => PMNode;
type TextConstructor = new (type: NodeType, attrs: Attrs, text: string, marks: readonly Mark[]) => PMNode;
const NodeOf = PMNode as unknown as NodeConstructor;
const TextOf = markdownSchema.text('x').constructor as unknown as TextConstructor;

/** The blocks of `packed`, rebuilt. */
export function unpackBlocks(packed: PackedBlocks): PMNode[] {
  const { nodes, text } = packed;
  const tables = JSON.parse(packed.tables) as Tables;
  const markSets: (readonly Mark[] | undefined)[] = [];
  const marksOf = (id: number): readonly Mark[] => {
    if (id < 0) return Mark.none;
    let set = markSets[id];
    if (!set) {
      set = Mark.setFrom(tables.marks[id]!.map(([type, attrs]) => MARK_TYPES[type]!.create(tables.attrs[attrs] as Attrs)));
      markSets[id] = set;
    }
    return set;
  };
  // Completed attributes per node type and attribute set.
  const attrSets = new Map<number, Attrs>();
  const attrsOf = (typeIndex: number, id: number): Attrs => {
    const key = (id + 1) * NODE_TYPES.length + typeIndex;
    let attrs = attrSets.get(key);
    if (!attrs) {
      attrs = NODE_TYPES[typeIndex]!.create(id < 0 ? null : (tables.attrs[id] as Attrs)).attrs;
      attrSets.set(key, attrs);
    }
    return attrs;
  };
  const textAttrs = markdownSchema.text('x').attrs;
  let at = 0;
  let textAt = 0;
  const build = (): PMNode => {
    const typeIndex = nodes[at]!;
    const type = NODE_TYPES[typeIndex]!;
    const id = nodes[at + 1]!;
    const marks = marksOf(nodes[at + 2]!);
    const n = nodes[at + 3]!;
    at += 4;
    if (type === TEXT) {
      const value = text.slice(textAt, textAt + n);
      textAt += n;
      return new TextOf(TEXT, textAttrs, value, marks);
    }
    const children = new Array<PMNode>(n);
    for (let i = 0; i < n; i++) children[i] = build();
    return new NodeOf(type, attrsOf(typeIndex, id), n === 0 ? Fragment.empty : Fragment.fromArray(children), marks);
  };
  const blocks = new Array<PMNode>(packed.count);
  for (let i = 0; i < packed.count; i++) blocks[i] = build();
  return blocks;
}
