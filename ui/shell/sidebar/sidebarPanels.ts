/**
 * The sidebar as the shell composes it: the frame (panel, query, width), the file tree with its
 * file-name search, the note list of the tree root, the outline and the content search, and the
 * two operations that lead from the panels into documents: Open Folder and openAt (a search hit
 * opened at its line). The shell reports the tree root, the active path and every new rich editor
 * through `follow`, and the rich document's changes through `documentChanged`.
 */

import type { Node as PMNode } from 'prosemirror-model';

import type { HostClient } from '../../host';
import type { KeyValueStorage } from '../../settings/storage';
import type { CommandHandler } from '../commands';
import { nextFrame } from '../frames';
import { samePath } from '../paths';
import { ContentSearch } from './contentSearch';
import { FileNameSearch } from './fileNameSearch';
import { FileTree } from './fileTree';
import { NoteList } from './noteList';
import { Outline } from './outline';
import { SidebarFrame, type SidebarPanel } from './sidebarFrame';

/** A document must be active, and its editor mounted, within this many frames for a jump to its line. */
const OPEN_AT_FRAMES = 30;

export interface SidebarParts {
  host: Pick<HostClient, 'pickFolder' | 'authorizePath' | 'listDir' | 'searchDir' | 'searchContent' | 'cancelSearch' | 'onSearchResults'>;
  storage: KeyValueStorage | null;
  /** Makes `folder` (authorised) the tree root. */
  setTreeRoot(folder: string): void;
  openPath(path: string): Promise<boolean>;
  activePath(): string | null;
  hasDocument(): boolean;
  richDocument(): PMNode | null;
  /** The top-level block holding the rich caret (0 when the caret is outside the editor). */
  caretBlock(): number;
  /** Caret to the start of block `index` in the editor the mode shows, focused and in view. */
  revealBlock(index: number): void;
  /** Caret to a file line and column in the editor the mode shows; false until that editor is there. */
  revealFileLine(line: number, column: number): boolean;
  showError(error: unknown): void;
}

/** What the sidebar follows of the shell. */
export interface SidebarFollow {
  root: string | null;
  activePath: string | null;
  /** Moves on with every rich editor built from new text (another document, a reload). */
  generation: number;
}

export class SidebarPanels {
  readonly frame: SidebarFrame;
  readonly tree: FileTree;
  readonly fileNames: FileNameSearch;
  readonly outline: Outline;
  readonly search: ContentSearch;
  private readonly notes: NoteList;
  private followed: SidebarFollow = { root: null, activePath: null, generation: -1 };
  private readonly stops: (() => void)[] = [];

  constructor(private readonly parts: SidebarParts) {
    this.frame = new SidebarFrame(parts.storage);
    this.tree = new FileTree({ host: parts.host, storage: parts.storage });
    this.fileNames = new FileNameSearch(parts.host);
    this.notes = new NoteList(parts.host);
    this.search = new ContentSearch(parts.host);
    this.outline = new Outline({
      hasDocument: () => parts.hasDocument(),
      document: () => parts.richDocument(),
      caretBlock: () => parts.caretBlock(),
      reveal: (index) => parts.revealBlock(index),
    });
  }

  start(): void {
    this.stops.push(this.search.start());
    if (typeof window !== 'undefined') {
      const resized = () => this.frame.windowResized();
      window.addEventListener('resize', resized);
      this.stops.push(() => window.removeEventListener('resize', resized));
    }
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.search.dispose();
    this.outline.dispose();
  }

  commands(): Record<string, CommandHandler> {
    return {
      openFolder: () => this.openFolder(),
      globalSearch: () => this.focusSearch(),
    };
  }

  /** The shell's tree root, active path and rich editor, after every change it renders. */
  follow(next: SidebarFollow): void {
    const previous = this.followed;
    if (next.root === previous.root && next.activePath === previous.activePath && next.generation === previous.generation) return;
    this.followed = next;
    if (next.root !== previous.root) {
      this.tree.setRoot(next.root);
      this.notes.setRoot(next.root);
      this.queryChanged();
    }
    if (next.generation !== previous.generation) this.outline.documentLoaded();
    else if (next.activePath !== previous.activePath) this.outline.schedule();
    void this.tree.follow(next.activePath);
  }

  /** The rich document or its selection changed. */
  documentChanged(): void {
    this.outline.schedule();
  }

  /** The note names the rich editor offers after "[[" (the active document's own left out). */
  noteNames(): readonly string[] {
    return this.notes.names(this.parts.activePath());
  }

  // -------------------------------------------------------------------------------------------
  // The frame, as the view drives it

  selectPanel(panel: SidebarPanel): void {
    const before = this.frame.get().panel;
    this.frame.select(panel);
    if (panel !== before) this.panelChanged(before);
  }

  /** A document opened from outside shows the outline, unless the user chose a panel before. */
  showOutlineUnlessChosen(): void {
    const before = this.frame.get().panel;
    this.frame.showOutlineUnlessChosen();
    if (this.frame.get().panel !== before) this.panelChanged(before);
  }

  setQuery(query: string): void {
    this.frame.setQuery(query);
    this.queryChanged();
  }

  setShowAll(showAll: boolean): void {
    this.tree.setShowAll(showAll);
    this.queryChanged();
  }

  setCaseSensitive(caseSensitive: boolean): void {
    this.search.setCaseSensitive(caseSensitive);
  }

  async refreshTree(): Promise<void> {
    const refreshed = this.tree.refresh();
    this.fileNames.rescan();
    await refreshed;
  }

  /** Expands the sidebar on the search panel, chosen by the user, with its field focused. */
  focusSearch(): void {
    const before = this.frame.get().panel;
    this.frame.focusSearch('search');
    if (before !== 'search') this.panelChanged(before);
  }

  private panelChanged(before: SidebarPanel): void {
    if (before === 'search') this.search.leave();
    this.queryChanged();
  }

  /** Runs the search of the panel shown for the query in the field. */
  private queryChanged(): void {
    const { panel, query } = this.frame.get();
    const { root, showAll } = this.tree.get();
    if (panel === 'files' && root && query.trim()) this.fileNames.search(root, !showAll, query);
    else this.fileNames.clear();
    if (panel === 'search') this.search.show(root, query);
  }

  // -------------------------------------------------------------------------------------------
  // Into documents

  /** The folder dialog; the chosen folder becomes the tree root and the files panel shows. */
  async openFolder(): Promise<void> {
    const { host } = this.parts;
    try {
      const folder = await host.pickFolder();
      if (!folder) return;
      await host.authorizePath(folder);
      this.parts.setTreeRoot(folder);
      this.selectPanel('files');
    } catch (error) {
      this.parts.showError(error);
    }
  }

  /** Opens `path` and puts the caret on its file `line` and `column`, in every mode. */
  async openAt(path: string, line: number, column: number): Promise<boolean> {
    const { parts } = this;
    if (!(await parts.openPath(path))) return false;
    // Up to 30 frames for the document to become active, and as many for its editor.
    for (let i = 0; i < 2 * OPEN_AT_FRAMES; i++) {
      const active = parts.activePath();
      if (active !== null && samePath(active, path) && parts.revealFileLine(line, column)) return true;
      await nextFrame();
    }
    return false;
  }
}
