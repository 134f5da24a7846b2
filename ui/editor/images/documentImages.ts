/**
 * The images and models of a rich document as sources: collected in document order, and
 * rewritten from a map of old to new sources in one transaction. Images are the `image` nodes;
 * models are the model-viewer references inside the HTML blocks, whose text and preview are
 * rewritten together.
 */

import type { Node as PMNode } from 'prosemirror-model';
import type { EditorState, Transaction } from 'prosemirror-state';

import { htmlBlockPreview } from '../blocks/htmlBlockView';
import { modelSources, rewriteModelSources } from '../blocks/modelSources';
import { rawPreviewOf } from '../../markdown/schema';

const isHtmlBlock = (node: PMNode) => node.type.name === 'rawBlock' && rawPreviewOf(node.attrs.preview)?.kind === 'html';

/** The source of every `image` node, in document order (blank ones skipped). */
export function imageSourcesOf(doc: PMNode): string[] {
  const sources: string[] = [];
  doc.descendants((node) => {
    if (node.type.name === 'image' && String(node.attrs.src).trim()) sources.push(String(node.attrs.src));
    return !node.isAtom;
  });
  return sources;
}

/** Every model reference of the HTML blocks, in document order (blank ones skipped). */
export function modelSourcesOf(doc: PMNode): string[] {
  const sources: string[] = [];
  doc.descendants((node) => {
    if (isHtmlBlock(node)) sources.push(...modelSources(String(node.attrs.value)).filter((src) => src.trim()));
    return !node.isAtom;
  });
  return sources;
}

export interface SourceChange {
  tr: Transaction;
  /** Image nodes, or model references, whose source changed. */
  changed: number;
}

/** Sets the source of every image node whose source is a key of `sources`. */
export function applyImageSources(state: EditorState, sources: ReadonlyMap<string, string>): SourceChange {
  const tr = state.tr;
  let changed = 0;
  state.doc.descendants((node, pos) => {
    if (node.type.name !== 'image') return !node.isAtom;
    const next = sources.get(String(node.attrs.src));
    if (next !== undefined && next !== node.attrs.src) {
      tr.setNodeMarkup(pos, undefined, { ...node.attrs, src: next });
      changed++;
    }
    return false;
  });
  return { tr, changed };
}

/** Rewrites every model reference that is a key of `sources` in the HTML blocks, text and preview. */
export function applyModelSources(state: EditorState, sources: ReadonlyMap<string, string>, allowModelViewer: boolean): SourceChange {
  const tr = state.tr;
  let changed = 0;
  state.doc.descendants((node, pos) => {
    if (!isHtmlBlock(node)) return !node.isAtom;
    let value = String(node.attrs.value);
    let count = 0;
    for (const src of new Set(modelSources(value))) {
      const next = sources.get(src);
      if (next === undefined || next === src) continue;
      count += modelSources(value).filter((s) => s === src).length;
      value = rewriteModelSources(value, src, next);
    }
    const preview = count > 0 ? htmlBlockPreview(value, allowModelViewer) : null;
    if (preview) {
      tr.setNodeMarkup(pos, undefined, { ...node.attrs, value, preview });
      changed += count;
    }
    return false;
  });
  return { tr, changed };
}
