/**
 * The outline's pure rules: the headings of a rich document, the tree they form (each heading the
 * child of the nearest preceding heading of a lower level) with collapsed branches hidden, the
 * heading that holds the caret, and the flat list that a heading query filters.
 */

import type { Node as PMNode } from 'prosemirror-model';

import { lowerInPlace } from '../../editor/fuzzyName';

export interface OutlineItem {
  /** The heading's top-level block index. */
  index: number;
  /** 1…6. */
  level: number;
  text: string;
}

/** Heading fields by node: a long document's unchanged headings are not read again. */
const headingCache = new WeakMap<PMNode, { level: number; text: string }>();

function headingOf(node: PMNode): { level: number; text: string } {
  let heading = headingCache.get(node);
  if (!heading) {
    const raw = Number(node.attrs.level);
    const level = Number.isFinite(raw) && raw >= 1 ? Math.min(6, Math.floor(raw)) : 1;
    heading = { level, text: node.textContent };
    headingCache.set(node, heading);
  }
  return heading;
}

/** Every top-level heading of `doc`, in order. */
export function outlineItems(doc: PMNode): OutlineItem[] {
  const items: OutlineItem[] = [];
  const count = doc.childCount;
  for (let index = 0; index < count; index++) {
    const node = doc.child(index);
    if (node.type.name === 'heading') items.push({ index, ...headingOf(node) });
  }
  return items;
}

/** The block index of the last heading at or before `block`, or null when none is. */
export function activeHeading(items: readonly OutlineItem[], block: number): number | null {
  let low = 0;
  let high = items.length - 1;
  let found: number | null = null;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (items[mid]!.index <= block) {
      found = items[mid]!.index;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

export interface OutlineRow {
  item: OutlineItem;
  depth: number;
  hasChildren: boolean;
  /** Highlighted [start, end) ranges of the text (a query's occurrences). */
  hits: [number, number][];
}

/** The heading tree without the descendants of collapsed headings (by block index). */
export function outlineTree(items: readonly OutlineItem[], collapsed: ReadonlySet<number>): OutlineRow[] {
  const rows: OutlineRow[] = [];
  const ancestors: { level: number; hides: boolean }[] = [];
  items.forEach((item, i) => {
    while (ancestors.length > 0 && ancestors[ancestors.length - 1]!.level >= item.level) ancestors.pop();
    const parent = ancestors[ancestors.length - 1];
    const hidden = parent?.hides ?? false;
    const hasChildren = (items[i + 1]?.level ?? 0) > item.level;
    if (!hidden) rows.push({ item, depth: ancestors.length, hasChildren, hits: [] });
    ancestors.push({ level: item.level, hides: hidden || collapsed.has(item.index) });
  });
  return rows;
}

/** Every non-overlapping occurrence of `needle` (lowered) in `text`, ignoring case. */
function occurrences(text: string, needle: string): [number, number][] {
  const haystack = lowerInPlace(text);
  const hits: [number, number][] = [];
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) hits.push([at, at + needle.length]);
  return hits;
}

/** The headings whose text contains the trimmed query, flat (indented by level), occurrences marked. */
export function filterOutline(items: readonly OutlineItem[], query: string): OutlineRow[] {
  const needle = lowerInPlace(query.trim());
  if (!needle) return [];
  const rows: OutlineRow[] = [];
  for (const item of items) {
    const hits = occurrences(item.text, needle);
    if (hits.length > 0) rows.push({ item, depth: item.level - 1, hasChildren: false, hits });
  }
  return rows;
}
