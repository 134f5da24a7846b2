/**
 * The document records of the shell and the pure rules around them: tab ids, which tab an open
 * reuses, where the focus goes after closing, the close-many sets, the reopen stack, joining a
 * draft for saving, titles, the recent submenu, dropped paths and link targets.
 */

import { FsFailure } from '../host/errors';
import type { RecentItem, RecentMenuItem } from '../host/types';
import {
  joinDocument,
  type DocumentDraft,
  type SerialisationBaseline,
} from '../markdown/index';
import { limitBytes, type Settings } from '../settings/settings';
import { baseName, extensionOf, folderOf, isMarkdownPath, isOpenableTextPath } from './paths';

/** One entry of the tab list: a snapshot, refreshed when the user leaves the tab. */
export interface DocumentTab {
  /** "tab-" and a counter that only grows during the run. */
  id: string;
  path: string | null;
  baseMtime: number;
  sizeBytes: number;
  dirty: boolean;
  /** The text as read when clean; the current content joined back into one text when dirty. */
  raw: string;
  /** The rich pane's scroll offset when the tab was left. */
  scrollTop: number;
  parseFailed: boolean;
}

/** The live state of the active tab. */
export interface ActiveDocument {
  path: string | null;
  /** Passed as `expectedMtime` on the next plain Save. */
  baseMtime: number;
  draft: DocumentDraft;
  /** The full text as last read from or written to disk (style detection, fallback serialisation). */
  styleSource: string;
  baseline: SerialisationBaseline;
  sizeBytes: number;
  plainText: boolean;
  dirty: boolean;
}

/** Makes tab ids "tab-1", "tab-2", … for one run. */
export function tabIdCounter(): () => string {
  let next = 1;
  return () => `tab-${next++}`;
}

/** An open or a new document replaces the active tab in place when it is untitled, clean and empty. */
export function canReuseActiveTab(active: ActiveDocument | null): boolean {
  return active !== null && active.path === null && !active.dirty && active.draft.frontMatter === null && active.draft.body === '';
}

/** The tab a cycle by `step` lands on, or null with fewer than two tabs. */
export function cycledIndex(index: number, step: number, count: number): number | null {
  if (count < 2) return null;
  return (((index + step) % count) + count) % count;
}

/** After closing the tab at `index` of `count`: the index that takes its place, or the new last one. */
export function indexAfterClose(index: number, count: number): number | null {
  const remaining = count - 1;
  if (remaining <= 0) return null;
  return Math.min(index, remaining - 1);
}

/** The ways of closing several tabs from the tab context menu. */
export type CloseManyKind = 'all' | 'others' | 'right' | 'unmodified';

/**
 * The ids a close-many request closes, in tab order. `dirty` judges a tab by the live flag for the
 * active tab and by the entry's flag for the others.
 */
export function closeManyIds(
  kind: CloseManyKind,
  tabs: readonly DocumentTab[],
  clickedId: string,
  dirty: (tab: DocumentTab) => boolean,
): string[] {
  const clicked = tabs.findIndex((tab) => tab.id === clickedId);
  return tabs
    .filter((tab, index) => {
      switch (kind) {
        case 'all':
          return true;
        case 'others':
          return tab.id !== clickedId;
        case 'right':
          return clicked >= 0 && index > clicked;
        case 'unmodified':
          return !dirty(tab);
      }
    })
    .map((tab) => tab.id);
}

/**
 * The active tab after closing `closed`: the active one when it stays, else the first remaining
 * tab to its right, else the last remaining tab; null when none remains.
 */
export function activeAfterCloseMany(tabs: readonly DocumentTab[], closed: ReadonlySet<string>, activeId: string | null): string | null {
  const remaining = tabs.filter((tab) => !closed.has(tab.id));
  if (remaining.length === 0) return null;
  if (activeId !== null && !closed.has(activeId)) return activeId;
  const at = tabs.findIndex((tab) => tab.id === activeId);
  const right = tabs.slice(at + 1).find((tab) => !closed.has(tab.id));
  return (right ?? remaining[remaining.length - 1]!).id;
}

/** Moves the tab `fromId` to the index of `toId` (the others shift); dropping on itself changes nothing. */
export function moveTab<T extends { id: string }>(tabs: readonly T[], fromId: string, toId: string): T[] {
  const from = tabs.findIndex((tab) => tab.id === fromId);
  const to = tabs.findIndex((tab) => tab.id === toId);
  if (from < 0 || to < 0 || from === to) return [...tabs];
  const next = [...tabs];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/** Paths of closed tabs, newest last. */
export const REOPEN_LIMIT = 12;

/** The stack with `paths` pushed in order, keeping the newest 12. */
export function pushReopen(stack: readonly string[], paths: readonly (string | null)[]): string[] {
  const next = [...stack, ...paths.filter((p): p is string => p !== null)];
  return next.slice(Math.max(0, next.length - REOPEN_LIMIT));
}

/**
 * The text Save writes: front matter and body joined. A body with content that joins to nothing
 * stops the save with the host-style error "short_write" rather than emptying the file.
 */
export function joinForSave(draft: DocumentDraft): string {
  const joined = joinDocument(draft);
  if (joined === '' && /[^\r\n]/.test(draft.body)) {
    throw new FsFailure('short_write', 'body did not survive serialization', {
      expected: String(draft.body.length),
      actual: '0',
    });
  }
  return joined;
}

/** Which text `currentMarkdown` takes. */
export type BodySource = 'source' | 'rich' | 'draft' | 'none';

/**
 * The source of the current body: the source editor's text after a parse failure or in "source"
 * mode (and in "mixed" mode after a source edit); the rich document serialised when dirty; the
 * unchanged body when clean.
 */
export function currentBodySource(input: {
  parseFailed: boolean;
  mode: string;
  hasSourceText: boolean;
  hasRichEditor: boolean;
  lastEditedSource: boolean;
  dirty: boolean;
}): BodySource {
  if ((input.parseFailed || input.mode === 'source') && input.hasSourceText) return 'source';
  if (!input.hasRichEditor) return input.hasSourceText ? 'source' : 'none';
  if (input.mode === 'mixed' && input.lastEditedSource && input.hasSourceText) return 'source';
  return input.dirty ? 'rich' : 'draft';
}

/** The name a document is shown by: its base name, or `untitled` ("app.untitled"). */
export function displayName(path: string | null, untitled: string): string {
  return path === null ? untitled : baseName(path);
}

/** The window title: the active document's name, or "Inkora" when none is open. No dirty marker. */
export function windowTitle(active: { path: string | null } | null, untitled: string): string {
  return active ? displayName(active.path, untitled) : 'Inkora';
}

/**
 * The recent submenu: one item per valid entry, labelled by base name; base names shared by two or
 * more valid entries get " — " and the parent folder's base name.
 */
export function recentMenuItems(recent: readonly RecentItem[]): RecentMenuItem[] {
  const valid = recent.filter((item) => item.valid);
  const counts = new Map<string, number>();
  for (const item of valid) counts.set(baseName(item.path), (counts.get(baseName(item.path)) ?? 0) + 1);
  return valid.map((item) => {
    const name = baseName(item.path);
    const label = (counts.get(name) ?? 0) > 1 ? `${name} — ${baseName(folderOf(item.path))}` : name;
    return { id: `recent:${item.path}`, label };
  });
}

/** The size above which an open asks first: the Markdown limit for Markdown paths, else the text limit. */
export function openLimitFor(path: string, settings: Settings): number {
  return limitBytes(isMarkdownPath(path) ? settings.markdownLimitMB : settings.textLimitMB);
}

const DROP_DOCUMENTS = new Set(['md', 'markdown', 'mdown', 'mkd', 'txt']);
const DROP_IMAGES = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico', 'avif']);

/** Dropped paths sorted by kind, each list in drop order. */
export interface DropClasses {
  documents: string[];
  images: string[];
  rejected: string[];
}

export function classifyDrop(paths: readonly string[]): DropClasses {
  const out: DropClasses = { documents: [], images: [], rejected: [] };
  for (const path of paths) {
    const ext = extensionOf(path);
    if (DROP_DOCUMENTS.has(ext)) out.documents.push(path);
    else if (DROP_IMAGES.has(ext)) out.images.push(path);
    else out.rejected.push(path);
  }
  return out;
}

/** What a followed link asks for. */
export type LinkTarget =
  | { kind: 'external'; url: string }
  | { kind: 'anchor'; anchor: string }
  | { kind: 'document'; path: string; anchor: string | null }
  | { kind: 'refused' };

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
const ABSOLUTE_PATH = /^(?:[\\/]|[A-Za-z]:[\\/])/;

function externalUrl(text: string): string | null {
  try {
    const url = new URL(text);
    return EXTERNAL_SCHEMES.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

function decodePercent(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The path of a "file://" URL (a leading slash before a drive letter dropped), or null. */
function fileUrlPath(text: string): string | null {
  if (!/^file:\/\//i.test(text)) return null;
  let rest = text.slice('file://'.length);
  const slash = rest.indexOf('/');
  if (slash > 0) rest = rest.slice(slash); // a host part ("localhost") is dropped
  const path = decodePercent(rest);
  return /^\/[A-Za-z]:[\\/]/.test(path) ? path.slice(1) : path;
}

/** `relative` joined to `folder` segment by segment ("." skipped, ".." up) with the folder's separator. */
export function joinRelative(folder: string, relative: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  const rooted = /^(?:[\\/]|[A-Za-z]:)/.test(folder);
  const base = folder === '' ? [] : folder.split(/[\\/]/);
  if (base.length > 1 && base[base.length - 1] === '') base.pop();
  for (const segment of relative.split(/[\\/]/)) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (base.length > (rooted ? 1 : 0)) base.pop();
    } else {
      base.push(segment);
    }
  }
  return base.join(separator) || separator;
}

/**
 * Where a link leads: an external address (http, https, mailto, tel), an anchor of this
 * document, or a text document with an optional anchor; refused when it cannot be resolved
 * (a relative link from an untitled document) or is not an openable text path.
 */
export function resolveLink(href: string, docPath: string | null): LinkTarget {
  const text = href.trim();
  if (!text) return { kind: 'refused' };
  const url = externalUrl(text);
  if (url) return { kind: 'external', url };
  if (text.startsWith('#')) return { kind: 'anchor', anchor: text.slice(1) };
  const hash = text.indexOf('#');
  const part = hash < 0 ? text : text.slice(0, hash);
  const anchor = hash < 0 ? null : text.slice(hash + 1) || null;
  let path = fileUrlPath(part);
  if (path === null) {
    if (/^[A-Za-z][A-Za-z0-9+.-]*:/.test(part) && !/^[A-Za-z]:[\\/]/.test(part)) return { kind: 'refused' };
    const decoded = decodePercent(part);
    if (ABSOLUTE_PATH.test(decoded)) path = decoded;
    else {
      // Paths of the browser fallback may sit at the virtual root, whose folder is "".
      if (docPath === null || !decoded) return { kind: 'refused' };
      const folder = folderOf(docPath);
      path = joinRelative(folder, decoded);
    }
  }
  if (!path || !isOpenableTextPath(path)) return { kind: 'refused' };
  return { kind: 'document', path, anchor };
}
