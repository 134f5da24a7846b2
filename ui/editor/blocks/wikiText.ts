/**
 * Wiki links ('[[note#anchor|alias]]'), embeds ('![[…]]') and tags ('#topic/sub') found in a run
 * of ordinary text, and the link a wiki link opens when no note of the folder matches it.
 */

export interface WikiLink {
  /** Offsets in the text, end exclusive, including the brackets and the "!" of an embed. */
  readonly from: number;
  readonly to: number;
  readonly embed: boolean;
  readonly target: string;
  readonly anchor: string | null;
  readonly alias: string | null;
}

export interface Tag {
  readonly from: number;
  readonly to: number;
  /** The tag without its "#". */
  readonly tag: string;
}

const WIKI_LINK = /(!?)\[\[([^[\]\n]+)\]\]/g;

/** Every wiki link and embed of a text; an empty target is no link. */
export function findWikiLinks(text: string): WikiLink[] {
  const links: WikiLink[] = [];
  for (const match of text.matchAll(WIKI_LINK)) {
    const inner = match[2]!;
    const bar = inner.indexOf('|');
    const head = bar < 0 ? inner : inner.slice(0, bar);
    const hash = head.indexOf('#');
    const target = (hash < 0 ? head : head.slice(0, hash)).trim();
    if (!target) continue;
    const anchor = hash < 0 ? null : head.slice(hash + 1).trim() || null;
    const alias = bar < 0 ? null : inner.slice(bar + 1).trim() || null;
    const from = match.index!;
    links.push({ from, to: from + match[0].length, embed: match[1] === '!', target, anchor, alias });
  }
  return links;
}

/** What may stand right before a tag's "#": white space or an opening or separating mark. */
const BEFORE_TAG = /[\s\u3000(（【「『《"'“‘，、。；：!！？?]/u;
const TAG = /#([\p{L}\p{N}_\-/]+)/gu;

/** Every tag of a text: not purely numeric, and not inside one of the `skip` ranges (wiki links). */
export function findTags(text: string, skip: readonly { from: number; to: number }[] = []): Tag[] {
  const tags: Tag[] = [];
  for (const match of text.matchAll(TAG)) {
    const from = match.index!;
    const to = from + match[0].length;
    const before = from > 0 ? text[from - 1]! : '';
    if (before && !BEFORE_TAG.test(before)) continue;
    const tag = match[1]!;
    if (/^\p{N}+$/u.test(tag)) continue;
    if (skip.some((range) => from < range.to && to > range.from)) continue;
    tags.push({ from, to, tag });
  }
  return tags;
}

/** Note extensions a wiki target may already carry. */
const NOTE_EXTENSION = /\.(md|markdown|mdown|mkd|txt|text)$/i;
const URL_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** The relative link of a wiki target: ".md" appended unless it has a note extension or a scheme, and the anchor after "#". */
export function wikiLinkHref(target: string, anchor: string | null): string {
  const path = NOTE_EXTENSION.test(target) || URL_SCHEME.test(target) ? target : target + '.md';
  return anchor ? `${path}#${anchor}` : path;
}

const IMAGE_EXTENSION = /\.(png|jpe?g|gif|webp|svg|bmp|ico|avif)$/i;

/** True when an embed's target names an image. */
export const isImageTarget = (target: string): boolean => IMAGE_EXTENSION.test(target);
