/**
 * Preview descriptors: what a math or code node asks the preview renderer to draw. A view
 * renders again only when its descriptor changed.
 */

import type { Node as PMNode } from 'prosemirror-model';

export type PreviewKind = 'math' | 'code';

/** What one element should show: a formula, or a fenced block that an engine may draw. */
export interface PreviewRequest {
  readonly kind: PreviewKind;
  readonly source: string;
  /** Display (block) math; always false for code. */
  readonly display: boolean;
  /** The fence language of a code block as written (trimmed); empty for math nodes. */
  readonly lang: string;
}

/** Fence languages whose code is typeset as a display formula. */
export const MATH_FENCE_LANGUAGES: readonly string[] = ['math', 'latex', 'tex'];

/** True when a fence language is typeset as math. */
export function isMathFence(lang: string): boolean {
  return MATH_FENCE_LANGUAGES.includes(lang.trim().toLowerCase());
}

/** The descriptor of a node, or null when the node has no preview. */
export function previewRequest(node: PMNode): PreviewRequest | null {
  switch (node.type.name) {
    case 'mathBlock':
      return { kind: 'math', source: String(node.attrs.value), display: true, lang: '' };
    case 'mathInline': {
      const display = Number(node.attrs.delimiters) >= 2 || node.attrs.style === 'bracket';
      return { kind: 'math', source: String(node.attrs.value), display, lang: '' };
    }
    case 'codeBlock': {
      const lang = typeof node.attrs.lang === 'string' ? node.attrs.lang.trim() : '';
      if (!lang) return null;
      return { kind: isMathFence(lang) ? 'math' : 'code', source: node.textContent, display: isMathFence(lang), lang };
    }
    default:
      return null;
  }
}

/** Two descriptors are equal when kind, source, display and language are. */
export function sameRequest(a: PreviewRequest | null, b: PreviewRequest | null): boolean {
  if (a === null || b === null) return a === b;
  return a.kind === b.kind && a.source === b.source && a.display === b.display && a.lang === b.lang;
}
