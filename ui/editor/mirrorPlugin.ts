/**
 * The mixed-mode selection mirror: the top-level blocks (flat indices) holding the source editor's selection are
 * decorated "md-mirror-selected". The decoration is set by a transaction meta and dropped on the
 * next document change.
 */

import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';

import type { Span } from './positions';
import { forEachTopBlock } from './sections';

export const MIRROR_CLASS = 'md-mirror-selected';

export const mirrorKey = new PluginKey<DecorationSet>('mirror');

function decorate(state: EditorState, blocks: Span | null): DecorationSet {
  if (!blocks) return DecorationSet.empty;
  const decorations: Decoration[] = [];
  forEachTopBlock(state.doc, blocks.first, blocks.last + 1, (node, pos) => decorations.push(Decoration.node(pos, pos + node.nodeSize, { class: MIRROR_CLASS })));
  return DecorationSet.create(state.doc, decorations);
}

export function mirrorPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: mirrorKey,
    state: {
      init: () => DecorationSet.empty,
      apply(tr, current, _old, state) {
        const meta = tr.getMeta(mirrorKey) as { blocks: Span | null } | undefined;
        if (meta) return decorate(state, meta.blocks);
        return tr.docChanged ? DecorationSet.empty : current;
      },
    },
    props: {
      decorations: (state) => mirrorKey.getState(state),
    },
  });
}

/** A transaction that mirrors `blocks` (null clears). */
export function setMirror(tr: Transaction, blocks: Span | null): Transaction {
  return tr.setMeta(mirrorKey, { blocks }).setMeta('addToHistory', false);
}
