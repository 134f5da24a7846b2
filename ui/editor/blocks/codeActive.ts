/**
 * Which code block holds the selection: a spec-only node decoration on that block, which its
 * view reads on every update (it adds no attribute to the DOM).
 */

import { Plugin, type EditorState } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';

const ACTIVE = 'codeActive';

function activeCodeBlock(state: EditorState): DecorationSet {
  const { $from, $to } = state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    const node = $from.node(depth);
    if (node.type.name !== 'codeBlock') continue;
    const start = $from.before(depth);
    if ($to.pos > start + node.nodeSize) return DecorationSet.empty;
    return DecorationSet.create(state.doc, [Decoration.node(start, start + node.nodeSize, {}, { [ACTIVE]: true })]);
  }
  return DecorationSet.empty;
}

/** True when a view's outer decorations mark its code block as holding the selection. */
export function isCodeActive(decorations: readonly Decoration[]): boolean {
  return decorations.some((decoration) => (decoration.spec as Record<string, unknown>)[ACTIVE] === true);
}

export function codeActivePlugin(): Plugin {
  return new Plugin({ props: { decorations: activeCodeBlock } });
}
