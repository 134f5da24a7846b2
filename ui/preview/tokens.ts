/**
 * Highlight tokens: the kinds a code block is coloured with, taken from the highlighter's class
 * names, and the flat token ranges of a highlighted text.
 */

export type TokenKind =
  | 'comment' | 'keyword' | 'builtin' | 'number' | 'string' | 'regex' | 'variable'
  | 'attribute' | 'tag' | 'function' | 'type' | 'meta';

/** A coloured run of a code text: offsets into the text, end exclusive. */
export interface TokenRange {
  readonly from: number;
  readonly to: number;
  readonly kind: TokenKind;
}

/** The class (and highlight) name a kind is painted with. */
export const tokenClass = (kind: TokenKind): string => 'md-hl-' + kind;

export const TOKEN_KINDS: readonly TokenKind[] = [
  'comment', 'keyword', 'builtin', 'number', 'string', 'regex', 'variable', 'attribute', 'tag', 'function', 'type', 'meta',
];

const KIND_OF_SCOPE: Readonly<Record<string, TokenKind>> = {
  comment: 'comment', quote: 'comment', doctag: 'comment', deletion: 'comment',
  keyword: 'keyword', 'selector-tag': 'keyword',
  built_in: 'builtin', symbol: 'builtin', bullet: 'builtin',
  literal: 'number', number: 'number',
  string: 'string', addition: 'string',
  regex: 'regex', regexp: 'regex',
  variable: 'variable', 'template-variable': 'variable', params: 'variable',
  attr: 'attribute', attribute: 'attribute', property: 'attribute',
  tag: 'tag', name: 'tag', 'selector-id': 'tag', 'selector-class': 'tag',
  section: 'function',
  meta: 'meta',
};

/**
 * The kind of a highlighter element from its class names ("hljs-title", "class_" …), or null.
 * A title is a function name unless it names a class or type.
 */
export function tokenKind(classNames: readonly string[]): TokenKind | null {
  const scopes = classNames.map((name) => (name.startsWith('hljs-') ? name.slice(5) : name));
  if (scopes.includes('title')) {
    return scopes.some((scope) => scope === 'class_' || scope === 'type' || scope.startsWith('class')) ? 'type' : 'function';
  }
  for (const scope of scopes) {
    const kind = KIND_OF_SCOPE[scope];
    if (kind) return kind;
  }
  return null;
}

/** The part of a highlighter syntax tree that is read: elements with class names and text. */
export interface HighlightTree {
  type: string;
  value?: string;
  properties?: { className?: unknown };
  children?: HighlightTree[];
}

function classNamesOf(node: HighlightTree): string[] {
  const names = node.properties?.className;
  if (Array.isArray(names)) return names.map(String);
  return typeof names === 'string' ? names.split(/\s+/) : [];
}

/**
 * The token ranges of a highlighter tree: each text run gets the kind of its innermost classed
 * element; adjacent runs of one kind merge. Walks the tree without recursion.
 */
export function tokenRanges(root: HighlightTree): TokenRange[] {
  const out: { from: number; to: number; kind: TokenKind }[] = [];
  let offset = 0;
  const stack: { nodes: HighlightTree[]; index: number; kind: TokenKind | null }[] = [{ nodes: root.children ?? [], index: 0, kind: null }];
  while (stack.length) {
    const frame = stack[stack.length - 1]!;
    const node = frame.nodes[frame.index++];
    if (!node) {
      stack.pop();
      continue;
    }
    if (node.type === 'text') {
      const length = (node.value ?? '').length;
      if (frame.kind && length) {
        const last = out[out.length - 1];
        if (last && last.kind === frame.kind && last.to === offset) last.to += length;
        else out.push({ from: offset, to: offset + length, kind: frame.kind });
      }
      offset += length;
    } else if (node.children) {
      stack.push({ nodes: node.children, index: 0, kind: tokenKind(classNamesOf(node)) ?? frame.kind });
    }
  }
  return out;
}
