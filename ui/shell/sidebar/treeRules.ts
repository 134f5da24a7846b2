/**
 * The pure rules of the file tree: which entries a folder shows, the rows of the expanded tree in
 * display order, the folders between the root and a file, and the ranking of the file-name search.
 */

import { fuzzyMatch, lowerInPlace } from '../../editor/fuzzyName';
import type { DirEntry, FoundFile } from '../../host/types';
import { baseName, folderOf, isInsideFolder, isOpenableTextPath, samePath } from '../paths';

/** Folders never shown (exact, case-sensitive names). */
export const SKIPPED_FOLDERS: ReadonlySet<string> = new Set(['.git', 'node_modules', 'target', 'dist']);

/** A folder's entries as the tree shows them: every folder and Markdown file, or everything with `showAll`. */
export function visibleEntries(entries: readonly DirEntry[], showAll: boolean): DirEntry[] {
  return entries.filter((entry) => (entry.isDir ? !SKIPPED_FOLDERS.has(entry.name) : showAll || entry.hasMd));
}

/** What the tree knows of its folders. */
export interface TreeListing {
  children: ReadonlyMap<string, readonly DirEntry[]>;
  expanded: ReadonlySet<string>;
  loading: ReadonlySet<string>;
  errors: ReadonlyMap<string, unknown>;
}

export type TreeRow =
  | {
      kind: 'entry';
      key: string;
      /** 0 for the root's own entries. */
      depth: number;
      entry: DirEntry;
      open: boolean;
      current: boolean;
      onPath: boolean;
      /** A file that is not an openable text path. */
      plain: boolean;
    }
  | { kind: 'loading'; key: string; depth: number }
  | { kind: 'error'; key: string; depth: number; error: unknown };

/**
 * The rows of the tree below `root` in display order: each expanded folder's shown entries after
 * it, a loading row while it is listed, an error row when listing it failed. Walked with a stack,
 * however deep the folders go.
 */
export function treeRows(root: string, listing: TreeListing, showAll: boolean, activePath: string | null): TreeRow[] {
  const rows: TreeRow[] = [];
  // Rows still to emit and folders still to open, the next one last.
  const pending: (TreeRow | { folder: string; depth: number })[] = [{ folder: root, depth: 0 }];
  while (pending.length > 0) {
    const next = pending.pop()!;
    if ('kind' in next) {
      rows.push(next);
      continue;
    }
    const { folder, depth } = next;
    const after: (TreeRow | { folder: string; depth: number })[] = [];
    if (listing.loading.has(folder)) after.push({ kind: 'loading', key: `${folder}\u0000loading`, depth });
    else if (listing.errors.has(folder)) after.push({ kind: 'error', key: `${folder}\u0000error`, depth, error: listing.errors.get(folder) });
    for (const entry of visibleEntries(listing.children.get(folder) ?? [], showAll)) {
      const open = entry.isDir && listing.expanded.has(entry.path);
      after.push({
        kind: 'entry',
        key: entry.path,
        depth,
        entry,
        open,
        current: !entry.isDir && activePath !== null && samePath(entry.path, activePath),
        onPath: entry.isDir && activePath !== null && isInsideFolder(activePath, entry.path),
        plain: !entry.isDir && !isOpenableTextPath(entry.path),
      });
      if (open) after.push({ folder: entry.path, depth: depth + 1 });
    }
    for (let i = after.length - 1; i >= 0; i--) pending.push(after[i]!);
  }
  return rows;
}

/**
 * The names of the folders between `root` and the file `path` (the file's own name left out), or
 * null when the path does not lie inside the root.
 */
export function foldersBetween(root: string, path: string): string[] | null {
  if (!isInsideFolder(path, root)) return null;
  const trimmed = root.replace(/[\\/]+$/, '');
  const rest = path.slice(trimmed.length + 1);
  const segments = rest.split(/[\\/]/).filter(Boolean);
  segments.pop();
  return segments;
}

/** The folder of `path` relative to `root`, its segments joined by " / " ("" directly in the root). */
export function relativeFolder(root: string, path: string): string {
  const segments = foldersBetween(root, path);
  if (segments) return segments.join(' / ');
  return folderOf(path);
}

// ---------------------------------------------------------------------------------------------
// File-name search

/** A found file with its lowered name, prepared once per scan. */
export interface ScannedFile extends FoundFile {
  lowered: string;
}

export interface RankedFile {
  file: FoundFile;
  score: number;
  ranges: [number, number][];
}

let collator: Intl.Collator | null = null;

/** The name order of the tree and the search: the "zh-Hans-CN" collation. */
export function compareNames(a: string, b: string): number {
  collator ??= new Intl.Collator('zh-Hans-CN');
  return collator.compare(a, b);
}

/** A scan's files, lowered once and put in the order of equal scores: smaller depth, then by name. */
export function scannedFiles(files: readonly FoundFile[]): ScannedFile[] {
  return files
    .map((file) => ({ ...file, name: file.name || baseName(file.path), lowered: lowerInPlace(file.name || baseName(file.path)) }))
    .sort((a, b) => a.depth - b.depth || compareNames(a.name, b.name));
}

/**
 * The files whose names match `query`: higher score first, then smaller depth, then by name. The
 * files come in the tie order already (`scannedFiles`), so a keystroke sorts by score alone (the
 * sort is stable) and never calls the collation.
 */
export function rankFiles(files: readonly ScannedFile[], query: string): RankedFile[] {
  const ranked: RankedFile[] = [];
  for (const file of files) {
    const match = fuzzyMatch(query, file.name, file.lowered);
    if (match) ranked.push({ file, score: match.score, ranges: match.ranges });
  }
  return ranked.sort((a, b) => b.score - a.score);
}
