/**
 * The file tree of the tree root: the listed folders (each listed lazily, when it is expanded or
 * lies on the way to the active document), the expanded ones, those being listed and the errors
 * of listing, and the persisted "show all files" flag. Listings run in parallel and write into the
 * state as they finish; those asked for under an older root or before a refresh are dropped.
 */

import type { HostClient } from '../../host';
import type { DirEntry } from '../../host/types';
import { readItem, writeItem, type KeyValueStorage } from '../../settings/storage';
import { STORAGE_KEYS } from '../../settings/storageKeys';
import { samePath } from '../paths';
import { LiveValue } from '../shellState';
import { foldersBetween, type TreeListing } from './treeRules';

export interface FileTreeView extends TreeListing {
  root: string | null;
  showAll: boolean;
  refreshing: boolean;
}

export interface FileTreeParts {
  host: Pick<HostClient, 'listDir'>;
  storage: KeyValueStorage | null;
}

const EMPTY: TreeListing = { children: new Map(), expanded: new Set(), loading: new Set(), errors: new Map() };

export class FileTree {
  readonly value: LiveValue<FileTreeView>;
  /** Moves on with every new root and refresh: listings asked for before are dropped. */
  private epoch = 0;
  private readonly inFlight = new Map<string, Promise<readonly DirEntry[] | null>>();
  /** The root and active path last followed. */
  private followed: { root: string; path: string } | null = null;

  constructor(private readonly parts: FileTreeParts) {
    this.value = new LiveValue<FileTreeView>({
      ...EMPTY,
      root: null,
      showAll: readItem(parts.storage, STORAGE_KEYS.treeShowAll) === '1',
      refreshing: false,
    });
  }

  get(): FileTreeView {
    return this.value.get();
  }

  private update(change: Partial<FileTreeView>): void {
    this.value.set({ ...this.value.get(), ...change });
  }

  /** A new root: the tree starts afresh with the root open and listed. */
  setRoot(root: string | null): void {
    if (root === this.get().root) return;
    this.epoch++;
    this.inFlight.clear();
    this.followed = null;
    this.update({ ...EMPTY, root, expanded: new Set(root ? [root] : []), refreshing: false });
    if (root) void this.list(root);
  }

  setShowAll(showAll: boolean): void {
    if (showAll === this.get().showAll) return;
    writeItem(this.parts.storage, STORAGE_KEYS.treeShowAll, showAll ? '1' : '0');
    this.update({ showAll });
  }

  /** Expands a folder (listing it when its children are not known) or collapses it. */
  toggleFolder(folder: string): void {
    const view = this.get();
    const expanded = new Set(view.expanded);
    if (expanded.delete(folder)) {
      this.update({ expanded });
      return;
    }
    expanded.add(folder);
    this.update({ expanded });
    if (!view.children.has(folder)) void this.list(folder);
  }

  /**
   * Lists `folder` (once at a time); its entries, or null when the listing was dropped. A failure
   * keeps the error and an empty list.
   */
  list(folder: string): Promise<readonly DirEntry[] | null> {
    const running = this.inFlight.get(folder);
    if (running) return running;
    const epoch = this.epoch;
    const loading = new Set(this.get().loading).add(folder);
    const errors = new Map(this.get().errors);
    errors.delete(folder);
    this.update({ loading, errors });
    const done = (entries: readonly DirEntry[], error: unknown) => {
      if (epoch !== this.epoch) return null;
      this.inFlight.delete(folder);
      const view = this.get();
      const next: Partial<FileTreeView> = { children: new Map(view.children).set(folder, entries) };
      const still = new Set(view.loading);
      still.delete(folder);
      next.loading = still;
      if (error !== undefined) next.errors = new Map(view.errors).set(folder, error);
      this.update(next);
      return entries;
    };
    const run = this.parts.host.listDir(folder).then(
      (entries) => done(entries, undefined),
      (error: unknown) => done([], error ?? new Error('listing failed')),
    );
    this.inFlight.set(folder, run);
    return run;
  }

  /** Lists the root, every expanded folder and every listed one again, in parallel. */
  async refresh(): Promise<void> {
    const view = this.get();
    if (!view.root || view.refreshing) return;
    const folders = new Set([view.root, ...view.expanded, ...view.children.keys()]);
    this.epoch++;
    this.inFlight.clear();
    this.update({ children: new Map(), loading: new Set(), errors: new Map(), refreshing: true });
    const epoch = this.epoch;
    await Promise.all([...folders].map((folder) => this.list(folder)));
    if (epoch === this.epoch) this.update({ refreshing: false });
  }

  /**
   * Opens the folders down to `path` when it lies inside the root (each listed when needed and
   * matched by exact name), once per root and path; stops at the first folder not found.
   */
  async follow(path: string | null): Promise<void> {
    const root = this.get().root;
    if (!root || !path) return;
    if (this.followed && this.followed.root === root && samePath(this.followed.path, path)) return;
    const names = foldersBetween(root, path);
    if (!names) return;
    this.followed = { root, path };
    const epoch = this.epoch;
    let folder = root;
    this.expand(folder);
    for (const name of names) {
      const entries = this.get().children.get(folder) ?? (await this.list(folder));
      if (!entries || epoch !== this.epoch) return;
      const child = entries.find((entry) => entry.isDir && entry.name === name);
      if (!child) return;
      folder = child.path;
      this.expand(folder);
      if (!this.get().children.has(folder)) void this.list(folder);
    }
  }

  private expand(folder: string): void {
    const { expanded } = this.get();
    if (!expanded.has(folder)) this.update({ expanded: new Set(expanded).add(folder) });
  }
}
