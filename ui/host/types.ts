/** Records exchanged with the host. Field order matches the host's JSON. */

export interface ReadResult {
  content: string;
  mtime: number;
  size: number;
}

export interface FileStat {
  path: string;
  size: number;
  mtime: number;
  isDir: boolean;
}

export interface DirEntry {
  name: string;
  path: string;
  isDir: boolean;
  hasMd: boolean;
}

export interface FoundFile {
  name: string;
  path: string;
  depth: number;
}

export interface SearchDirResult {
  files: FoundFile[];
  truncated: boolean;
}

export interface ImagePayload {
  base64: string;
  mime: string;
  size: number;
}

export interface SavedImage {
  src: string;
  path: string;
  mime: string;
  size: number;
  reused: boolean;
}

export interface RecentItem {
  path: string;
  mtime: number;
  openedAt: number;
  valid: boolean;
}

export interface AssocExtension {
  ext: string;
  isDefault: boolean;
}

export interface AssocStatus {
  supported: boolean;
  openWithSupported: boolean;
  registered: boolean;
  extensions: AssocExtension[];
}

export interface OpenWithStatus {
  supported: boolean;
  target: string;
}

export interface ClearOpenWithStatus {
  supported: boolean;
  removedEntries: number;
  clearedDefaults: number;
}

export interface RecentMenuItem {
  id: string;
  label: string;
}

export interface ContentMatch {
  path: string;
  line: number;
  column: number;
  text: string;
  hitStart: number;
  hitEnd: number;
}

export interface SearchResultsEvent {
  id: number;
  matches: ContentMatch[];
  scanned: number;
  done: boolean;
  truncated: boolean;
}

export interface FsChangedEvent {
  path: string;
  exists: boolean;
  mtime: number | null;
  size: number | null;
}

/** The wire form of a host file error. */
export interface WireError {
  code: string;
  message: string;
  actualMtime?: number;
  vars?: Record<string, string>;
}

export interface DropPosition {
  x: number;
  y: number;
}

export type Unsubscribe = () => void;

export type ExportKind = 'html' | 'pdf' | 'png' | 'docx';

/**
 * Everything the UI may ask of the host. Two forms exist: the host-backed client inside the
 * application window, and the browser fallback (`environment === 'browser'`).
 */
export interface HostClient {
  readonly environment: string;

  authorizePath(path: string): Promise<void>;
  /** Authorises what a link in a document leads to: at most the one regular file it resolves to. */
  authorizeLink(path: string): Promise<FileStat>;
  read(path: string): Promise<ReadResult>;
  stat(path: string): Promise<FileStat>;
  write(path: string, text: string, expectedMtime?: number | null): Promise<FileStat>;
  writeBytes(path: string, base64: string): Promise<FileStat>;

  pickTextFile(): Promise<string | null>;
  pickSavePath(defaultPath?: string | null): Promise<string | null>;
  pickImageSavePath(defaultPath: string | null, label: string, ext: string): Promise<string | null>;
  pickExportPath(defaultPath: string | null, kind: ExportKind | string): Promise<string | null>;
  pickFolder(): Promise<string | null>;

  listDir(path: string): Promise<DirEntry[]>;
  searchDir(path: string, mdOnly: boolean): Promise<SearchDirResult>;

  readImage(path: string, docPath?: string | null): Promise<string | null>;
  readRemoteImage(url: string): Promise<string | null>;
  readModel(path: string, docPath?: string | null): Promise<ImagePayload | null>;
  saveDocumentImage(docPath: string, fileName: string | null, base64: string): Promise<SavedImage>;
  saveDocumentModel(docPath: string, fileName: string | null, base64: string): Promise<SavedImage>;
  saveExportAsset(exportPath: string, fileName: string, base64: string): Promise<FileStat>;

  copyImage(pngBase64: string): Promise<boolean>;
  readClipboardImage(): Promise<string | null>;
  readClipboardText(): Promise<string | null>;

  openExternal(url: string): Promise<void>;
  revealInFolder(path: string): Promise<boolean>;

  takePendingOpen(): Promise<string | null>;

  recentList(): Promise<RecentItem[]>;
  recentPush(path: string): Promise<RecentItem[]>;
  recentRemove(path: string): Promise<RecentItem[]>;

  assocStatus(): Promise<AssocStatus>;
  assocSetDefault(): Promise<AssocStatus>;
  assocAddOpenWith(): Promise<OpenWithStatus>;
  assocClearOpenWith(): Promise<ClearOpenWithStatus>;

  canExportPdfDirect(): Promise<boolean>;
  exportPdf(path: string): Promise<void>;
  printWebview(): Promise<void>;

  watchFile(path: string): Promise<void>;
  unwatchFile(): Promise<void>;
  searchContent(id: number, root: string, query: string, caseSensitive: boolean): Promise<void>;
  cancelSearch(): Promise<void>;

  onMenuCommand(f: (id: string) => void): Promise<Unsubscribe>;
  onFileOpenedFromOutside(f: (path: string) => void): Promise<Unsubscribe>;
  onFileChanged(f: (event: FsChangedEvent) => void): Promise<Unsubscribe>;
  onSearchResults(f: (event: SearchResultsEvent) => void): Promise<Unsubscribe>;
  onFilesDropped(f: (paths: string[], at: DropPosition) => void): Promise<Unsubscribe>;

  setTitle(title: string): Promise<void>;
  closeWindow(): Promise<void>;
  /** `f` answers true to cancel the close (e.g. after the user chose to keep editing). */
  onCloseRequested(f: () => boolean | Promise<boolean>): Promise<Unsubscribe>;

  setMenuLabels(labels: Record<string, string>): Promise<void>;
  setMenuChecked(checked: Iterable<string>): Promise<void>;
  setMenuRecent(items: RecentMenuItem[]): Promise<void>;
  setMenuAccelerators(accelerators: Record<string, string | null>): Promise<void>;
  setWindowTheme(dark: boolean): Promise<void>;
  /** Replaces the page-side shortcut table (key combination → menu id) used by `onMenuCommand`. */
  setShortcuts(map: Record<string, string>): void;
}
