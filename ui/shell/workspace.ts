/**
 * What surrounds the documents: the file tree's root (it follows the active document), the
 * recent-files list with the native submenu made from it, the landing page's
 * offer to become the default app for Markdown files, and the tab menu's actions on a file.
 */

import { copyText } from '../editor/blocks/clipboardText';
import type { HostClient } from '../host';
import type { RecentItem } from '../host/types';
import { ownsEveryExtension } from '../settings/assoc';
import { readItem, writeItem, type KeyValueStorage } from '../settings/storage';
import { STORAGE_KEYS } from '../settings/storageKeys';
import { recentMenuItems } from './documents';
import { folderOf, isInsideFolder } from './paths';
import type { ShellState } from './shellState';

export type WorkspaceView = Pick<ShellState, 'recent' | 'treeRoot' | 'assoc' | 'assocDismissed'>;

export interface WorkspaceParts {
  host: Pick<HostClient, 'authorizePath' | 'recentList' | 'recentPush' | 'recentRemove' | 'setMenuRecent' | 'revealInFolder' | 'environment'>;
  /** Where the dismissed default-app offer is remembered. */
  storage: KeyValueStorage | null;
  statusKey(key: string): void;
  showError(error: unknown): void;
  /** The sidebar shows the files panel, as the user's choice. */
  showFiles(): void;
  changed(): void;
}

export class ShellWorkspace {
  private view: WorkspaceView = {
    recent: [],
    treeRoot: null,
    assoc: null,
    assocDismissed: false,
  };
  private treeToken = 0;

  constructor(private readonly parts: WorkspaceParts) {}

  get(): WorkspaceView {
    return this.view;
  }

  private update(change: Partial<WorkspaceView>): void {
    this.view = { ...this.view, ...change };
    this.parts.changed();
  }

  /** At start: whether the default-app offer was dismissed. */
  start(): void {
    this.update({ assocDismissed: readItem(this.parts.storage, STORAGE_KEYS.assocHint) === '1' });
  }

  // -------------------------------------------------------------------------------------------
  // Recent files

  loadRecent(): void {
    this.parts.host.recentList().then((list) => this.setRecent(list), (error) => this.parts.showError(error));
  }

  private setRecent(list: RecentItem[]): void {
    this.update({ recent: list });
    this.parts.host.setMenuRecent(recentMenuItems(list)).catch(() => undefined);
  }

  /** Puts `path` on top of the recent list; a failure goes to the banner when `report`. */
  async pushRecent(path: string, report: boolean): Promise<void> {
    try {
      this.setRecent(await this.parts.host.recentPush(path));
    } catch (error) {
      if (report) this.parts.showError(error);
    }
  }

  removeRecent = async (path: string): Promise<void> => {
    try {
      this.setRecent(await this.parts.host.recentRemove(path));
    } catch (error) {
      this.parts.showError(error);
    }
  };

  // -------------------------------------------------------------------------------------------
  // The tree root

  /** An authorised folder the user chose becomes the tree root; earlier requests are dropped. */
  setTreeRoot(folder: string): void {
    this.treeToken++;
    this.update({ treeRoot: folder });
  }

  /** The file tree follows the active document: its folder becomes the root unless it lies inside. */
  revealInTree(path: string): void {
    const root = this.view.treeRoot;
    if (root && isInsideFolder(path, root)) return;
    const folder = folderOf(path);
    if (!folder) return;
    const token = ++this.treeToken;
    this.parts.host.authorizePath(folder).then(
      () => {
        if (token === this.treeToken) this.update({ treeRoot: folder });
      },
      () => undefined,
    );
  }

  /** A first save of an untitled document: its folder becomes the tree root when there is none. */
  adoptFolderOf(path: string): void {
    if (this.view.treeRoot) return;
    const folder = folderOf(path);
    if (folder) this.parts.host.authorizePath(folder).then(() => this.update({ treeRoot: folder }), () => undefined);
  }

  /** Shows the files panel with the path's folder. */
  showInTree(path: string): void {
    this.parts.showFiles();
    this.revealInTree(path);
  }

  // -------------------------------------------------------------------------------------------
  // The default app

  assoc(): ShellState['assoc'] {
    return this.view.assoc;
  }

  setAssoc(assoc: NonNullable<ShellState['assoc']>): void {
    this.update({ assoc });
  }

  /** Whether the landing page offers to become the default app for Markdown files. */
  offersDefaultApp(): boolean {
    const { assoc, assocDismissed } = this.view;
    return !!assoc && assoc.supported && !ownsEveryExtension(assoc) && !assocDismissed;
  }

  dismissDefaultApp = (): void => {
    writeItem(this.parts.storage, STORAGE_KEYS.assocHint, '1');
    this.update({ assocDismissed: true });
  };

  // -------------------------------------------------------------------------------------------
  // The tab menu's actions on a file

  async copyPath(text: string): Promise<void> {
    // The host's web view refuses the clipboard interface to the page; copyText falls back to the copy command.
    this.parts.statusKey((await copyText(text)) ? 'tab.pathCopied' : 'tab.copyPathFailed');
  }

  async revealInFileManager(path: string): Promise<void> {
    let shown = false;
    try {
      shown = await this.parts.host.revealInFolder(path);
    } catch (error) {
      this.parts.showError(error);
      return;
    }
    if (!shown || this.parts.host.environment === 'browser') this.parts.statusKey('context.revealUnsupported');
  }
}
