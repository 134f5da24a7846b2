/**
 * Images that stand alone on their line carry the attribute `data-alone`: a block raw image, and
 * every image of a paragraph that holds nothing but images, hard breaks and blank text. The
 * marks are node decorations kept across edits; a change looks again only at the text blocks it
 * touched, and the editor is handed only those in the displayed blocks of a long document.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';

import { markdownSchema } from '../../markdown/index';
import { rawPreviewOf } from '../../markdown/schema';
import { shownDecorations } from '../blockWindow';
import { changedRanges } from '../blocks/changedRanges';

const { image, hardBreak, rawBlock, rawInline, paragraph } = markdownSchema.nodes;

const ALONE = { 'data-alone': '' };

const isRawImage = (node: PMNode) => rawPreviewOf(node.attrs.preview)?.kind === 'image';

/** An inline image node: an image, or an inline raw node shown as one. */
export const isImageNode = (node: PMNode): boolean => node.type === image || (node.type === rawInline && isRawImage(node));

/** True when every child of `block` is an image, a hard break or blank text, and one is an image. */
export function holdsOnlyImages(block: PMNode): boolean {
  let images = 0;
  let other = false;
  block.forEach((child) => {
    if (isImageNode(child)) images++;
    else if (child.type !== hardBreak && !(child.isText && !/\S/.test(child.text ?? ''))) other = true;
  });
  return images > 0 && !other;
}

/** The decorations of the images in `node` (a text block or a raw block) at `pos`. */
function marksOf(node: PMNode, pos: number): Decoration[] {
  if (node.type === rawBlock) return isRawImage(node) ? [Decoration.node(pos, pos + node.nodeSize, ALONE)] : [];
  if (node.type !== paragraph || !holdsOnlyImages(node)) return [];
  const out: Decoration[] = [];
  node.forEach((child, offset) => {
    if (isImageNode(child)) out.push(Decoration.node(pos + 1 + offset, pos + 1 + offset + child.nodeSize, ALONE));
  });
  return out;
}

function rebuild(set: DecorationSet, doc: PMNode, from: number, to: number): DecorationSet {
  let next = set;
  const added: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock && node.type !== rawBlock) return true;
    // Only this block's own: a neighbour's decoration may touch its edges.
    const end = pos + node.nodeSize;
    const old = next.find(pos, end).filter((decoration) => decoration.from >= pos && decoration.to <= end);
    if (old.length) next = next.remove(old);
    added.push(...marksOf(node, pos));
    return false;
  });
  return added.length ? next.add(doc, added) : next;
}

function apply(tr: Transaction, set: DecorationSet): DecorationSet {
  if (!tr.docChanged) return set;
  let next = set.map(tr.mapping, tr.doc);
  const size = tr.doc.content.size;
  for (const range of changedRanges(tr)) next = rebuild(next, tr.doc, Math.max(0, range.from - 1), Math.min(size, range.to + 1));
  return next;
}

export const aloneImagesKey = new PluginKey<DecorationSet>('aloneImages');

export function aloneImagesPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: aloneImagesKey,
    state: {
      init: (_config, state) => rebuild(DecorationSet.empty, state.doc, 0, state.doc.content.size),
      apply,
    },
    props: {
      decorations: (state) => shownDecorations(state, aloneImagesKey.getState(state)),
    },
  });
}
