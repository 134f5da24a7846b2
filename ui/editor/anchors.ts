/** Heading anchors: the slug rule and the heading a "#…" link points at. */

import type { Node as PMNode } from 'prosemirror-model';

const ASCII_PUNCTUATION = /[!-,./:-@[-^`{-~]/g;

/** The slug of a heading text: trimmed, lower-cased, blanks to "-", ASCII punctuation other than "-" and "_" removed. */
export function headingSlug(text: string): string {
  return text.trim().toLowerCase().replace(/\s+/g, '-').replace(ASCII_PUNCTUATION, '');
}

/** The slug an anchor asks for: percent-decoded (as written when that fails), leading "#" dropped. */
export function anchorSlug(href: string): string {
  let text = href.startsWith('#') ? href.slice(1) : href;
  try {
    text = decodeURIComponent(text);
  } catch {
    // used as written
  }
  return headingSlug(text);
}

/** The position of the first heading whose slug equals the anchor's, or null (an empty slug matches nothing). */
export function findAnchorHeading(doc: PMNode, href: string): number | null {
  const slug = anchorSlug(href);
  if (!slug) return null;
  let found: number | null = null;
  doc.descendants((node, pos) => {
    if (found !== null) return false;
    if (node.type.name === 'heading') {
      if (headingSlug(node.textContent) === slug) found = pos;
      return false;
    }
    return node.isBlock && !node.isTextblock;
  });
  return found;
}
