/**
 * The browser fallback `HostClient`: the UI in an ordinary browser, with a small virtual file
 * system in local storage seeded with sample documents.
 */

import { base64ToBytes } from './base64';
import { extensionOf, hasMarkdownExtension, sortDirEntries } from './common';
import { FsFailure } from './errors';
import { searchVirtualFiles } from './browserSearch';
import { listenForShortcuts } from './shortcuts';
import { ListenerSet } from './subscribe';
import { SAMPLE_DOCUMENTS } from './samples/index';
import type {
  DirEntry,
  FileStat,
  FoundFile,
  HostClient,
  ReadResult,
  RecentItem,
  SearchResultsEvent,
} from './types';

export const FS_STORAGE_KEY = 'inkora.browser-fs.v1';
export const RECENT_STORAGE_KEY = 'inkora.recent.v1';
const RECENT_LIMIT = 20;
const SKIPPED_FOLDERS = new Set(['.git', 'node_modules', 'target', 'dist']);

interface VirtualFile {
  content: string;
  mtime: number;
  size: number;
}

type VirtualFs = Record<string, VirtualFile>;

export interface BrowserClientOptions {
  t: (key: string) => string;
  storage?: Storage;
  /**
   * Asks the user for a line of text (the pickers stand in for file dialogs this way): the answer,
   * or null when cancelled. Without one, every picker answers as cancelled.
   */
  prompt?: (message: string, defaultValue: string) => Promise<string | null> | string | null;
  /** Starts a download of bytes (writeBytes); defaults to an anchor click. */
  download?: (fileName: string, mime: string, bytes: Uint8Array) => void;
  now?: () => number;
}

/** "\\" becomes "/", and leading and trailing "/" are trimmed. */
export function normalizeVirtualPath(path: string): string {
  return path.replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
}

function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

function baseName(path: string): string {
  const i = path.lastIndexOf('/');
  return i < 0 ? path : path.slice(i + 1);
}

function downloadMime(fileName: string): string {
  const ext = extensionOf(fileName);
  if (ext === 'html' || ext === 'htm') return 'text/html;charset=utf-8';
  if (ext === 'docx') return 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
  return 'application/octet-stream';
}

function anchorDownload(fileName: string, mime: string, bytes: Uint8Array): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

function compareLowerNames(a: string, b: string): number {
  const x = a.toLowerCase();
  const y = b.toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/** One key per path compared case-insensitively, with "\\" and repeated "/" normalised. */
function recentKey(path: string): string {
  return path.replace(/\\/g, '/').replace(/\/+/g, '/').toLowerCase();
}

export function createBrowserClient(options: BrowserClientOptions): HostClient {
  const storage = options.storage ?? window.localStorage;
  const ask = options.prompt ?? (() => null);
  const download = options.download ?? anchorDownload;
  const now = options.now ?? (() => Date.now());
  const searchListeners = new ListenerSet<[SearchResultsEvent]>();
  let shortcutTable: Record<string, string> = {};
  let cancelRunningSearch: (() => void) | null = null;
  let lastMtime = 0;

  const load = (): VirtualFs => {
    try {
      const raw = storage.getItem(FS_STORAGE_KEY);
      if (raw !== null) {
        const parsed = JSON.parse(raw) as unknown;
        if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed as VirtualFs;
      }
    } catch {
      // unreadable: seed again below
    }
    return seed();
  };
  const save = (fs: VirtualFs) => storage.setItem(FS_STORAGE_KEY, JSON.stringify(fs));
  const stamp = () => {
    // Every write gets a new time, so a conflict is never hidden by two writes in one millisecond.
    lastMtime = Math.max(now(), lastMtime + 1);
    return lastMtime;
  };
  function seed(): VirtualFs {
    const fs: VirtualFs = {};
    for (const [path, content] of Object.entries(SAMPLE_DOCUMENTS))
      fs[path] = { content, mtime: stamp(), size: utf8Length(content) };
    save(fs);
    // A first visit has no way to browse the virtual files yet: the samples start as recent files.
    if (readRecent().length === 0) {
      const openedAt = now();
      writeRecent(
        Object.keys(SAMPLE_DOCUMENTS).map((path) => ({ path, mtime: fs[path].mtime, openedAt, valid: true })),
      );
    }
    return fs;
  }
  const seedOnFirstVisit = () => {
    if (storage.getItem(FS_STORAGE_KEY) === null) seed();
  };
  const fileStat = (path: string, file: VirtualFile): FileStat => ({
    path,
    size: file.size,
    mtime: file.mtime,
    isDir: false,
  });
  const isFolder = (fs: VirtualFs, path: string) =>
    path === '' || Object.keys(fs).some((p) => p.startsWith(path + '/'));
  const notFound = (path: string) => new FsFailure('not_found', `Path not found: ${path}`, { path });

  const listChildren = (path: string): DirEntry[] => {
    const fs = load();
    const folder = normalizeVirtualPath(path);
    const prefix = folder === '' ? '' : folder + '/';
    const seen = new Map<string, DirEntry>();
    for (const p of Object.keys(fs)) {
      if (!p.startsWith(prefix)) continue;
      const rest = p.slice(prefix.length);
      const slash = rest.indexOf('/');
      const name = slash < 0 ? rest : rest.slice(0, slash);
      if (!name || seen.has(name)) continue;
      const isDir = slash >= 0;
      if (isDir && SKIPPED_FOLDERS.has(name)) continue;
      seen.set(name, { name, path: prefix + name, isDir, hasMd: !isDir && hasMarkdownExtension(name) });
    }
    return [...seen.values()];
  };

  const readRecent = (): RecentItem[] => {
    try {
      const parsed = JSON.parse(storage.getItem(RECENT_STORAGE_KEY) ?? '[]') as unknown;
      return Array.isArray(parsed) ? (parsed as RecentItem[]).filter((i) => typeof i?.path === 'string') : [];
    } catch {
      return [];
    }
  };
  const writeRecent = (items: RecentItem[]) => {
    storage.setItem(RECENT_STORAGE_KEY, JSON.stringify(items.slice(0, RECENT_LIMIT)));
    return items.slice(0, RECENT_LIMIT);
  };

  const unsupported = { supported: false, openWithSupported: false, registered: false, extensions: [] };
  const noop = async () => () => undefined;

  const client: HostClient = {
    environment: 'browser',

    authorizePath: async () => undefined,
    authorizeLink: async (path) => {
      const stat = await client.stat(path);
      if (stat.isDir) throw new FsFailure('not_a_file', `Not a regular file: ${path}`, { path });
      return stat;
    },
    read: async (path): Promise<ReadResult> => {
      const p = normalizeVirtualPath(path);
      const fs = load();
      let file = fs[p];
      if (!file) {
        file = { content: '', mtime: stamp(), size: 0 };
        fs[p] = file;
        save(fs);
      }
      return { content: file.content, mtime: file.mtime, size: file.size };
    },
    stat: async (path) => {
      const p = normalizeVirtualPath(path);
      const fs = load();
      const file = fs[p];
      if (file) return fileStat(p, file);
      if (isFolder(fs, p)) return { path: p, size: 0, mtime: 0, isDir: true };
      throw notFound(path);
    },
    write: async (path, content, expectedMtime) => {
      const p = normalizeVirtualPath(path);
      const fs = load();
      const existing = fs[p];
      if (expectedMtime !== null && expectedMtime !== undefined && existing && existing.mtime !== expectedMtime) {
        throw new FsFailure(
          'conflict',
          `The file changed on disk (expected mtime ${expectedMtime}, found ${existing.mtime})`,
          { expected: String(expectedMtime), actual: String(existing.mtime) },
          existing.mtime,
        );
      }
      if (expectedMtime !== null && expectedMtime !== undefined && !existing) throw notFound(path);
      const file = { content, mtime: stamp(), size: utf8Length(content) };
      fs[p] = file;
      save(fs);
      return fileStat(p, file);
    },
    writeBytes: async (path, base64) => {
      const p = normalizeVirtualPath(path);
      const name = baseName(p) || 'inkora-export';
      const bytes = base64ToBytes(base64);
      download(name, downloadMime(name), bytes);
      return { path: p, size: bytes.length, mtime: stamp(), isDir: false };
    },

    pickTextFile: async () => {
      const answer = await ask(options.t('browser.openPrompt'), 'welcome.md');
      return answer ? normalizeVirtualPath(answer) : null;
    },
    pickSavePath: async (defaultPath) => {
      const answer = await ask(options.t('browser.savePrompt'), defaultPath ?? 'untitled.md');
      return answer ? normalizeVirtualPath(answer) : null;
    },
    pickImageSavePath: async (defaultPath) => {
      const answer = await ask(options.t('browser.exportPrompt'), defaultPath ?? '');
      return answer ? normalizeVirtualPath(answer) : null;
    },
    pickExportPath: async (defaultPath) => {
      const answer = await ask(options.t('browser.exportPrompt'), defaultPath ?? '');
      return answer ? normalizeVirtualPath(answer) : null;
    },
    pickFolder: async () => {
      const answer = await ask(options.t('browser.folderPrompt'), '');
      return answer === null ? null : normalizeVirtualPath(answer);
    },

    listDir: async (path) => sortDirEntries(listChildren(path)),
    searchDir: async (path, mdOnly) => {
      const fs = load();
      const folder = normalizeVirtualPath(path);
      const prefix = folder === '' ? '' : folder + '/';
      const files: FoundFile[] = [];
      for (const p of Object.keys(fs).sort()) {
        if (!p.startsWith(prefix)) continue;
        const parts = p.slice(prefix.length).split('/');
        if (parts.slice(0, -1).some((d) => SKIPPED_FOLDERS.has(d))) continue;
        const name = parts[parts.length - 1];
        if (mdOnly && !hasMarkdownExtension(name)) continue;
        files.push({ name, path: p, depth: parts.length });
      }
      files.sort((a, b) => a.depth - b.depth || compareLowerNames(a.name, b.name));
      return { files: files.slice(0, 2000), truncated: files.length > 2000 };
    },

    readImage: async () => null,
    readRemoteImage: async () => null,
    readModel: async () => null,
    saveDocumentImage: async () => {
      throw 'saving images is not available in a browser';
    },
    saveDocumentModel: async () => {
      throw 'saving models is not available in a browser';
    },
    saveExportAsset: async () => {
      throw 'export assets are not available in a browser';
    },

    copyImage: async () => false,
    readClipboardImage: async () => null,
    readClipboardText: async () => {
      try {
        return await navigator.clipboard.readText();
      } catch {
        return null;
      }
    },

    openExternal: async (url) => {
      window.open(url, '_blank', 'noopener');
    },
    revealInFolder: async () => true,

    takePendingOpen: async () => null,

    recentList: async () => {
      seedOnFirstVisit();
      return readRecent();
    },
    recentPush: async (path) => {
      const key = recentKey(path);
      const fs = load();
      const file = fs[normalizeVirtualPath(path)];
      const item: RecentItem = { path, mtime: file?.mtime ?? 0, openedAt: now(), valid: true };
      return writeRecent([item, ...readRecent().filter((i) => recentKey(i.path) !== key)]);
    },
    recentRemove: async (path) => {
      const key = recentKey(path);
      return writeRecent(readRecent().filter((i) => recentKey(i.path) !== key));
    },

    assocStatus: async () => unsupported,
    assocSetDefault: async () => unsupported,
    assocAddOpenWith: async () => ({ supported: false, target: '' }),
    assocClearOpenWith: async () => ({ supported: false, removedEntries: 0, clearedDefaults: 0 }),

    canExportPdfDirect: async () => false,
    exportPdf: async () => {
      throw 'direct PDF export is not available in a browser';
    },
    printWebview: async () => {
      window.print();
    },

    watchFile: async () => undefined,
    unwatchFile: async () => undefined,
    searchContent: async (id, root, query, caseSensitive) => {
      cancelRunningSearch?.();
      cancelRunningSearch = searchVirtualFiles(load(), normalizeVirtualPath(root), query, caseSensitive, id, (e) =>
        searchListeners.emit(e),
      );
    },
    cancelSearch: async () => {
      cancelRunningSearch?.();
      cancelRunningSearch = null;
    },

    onMenuCommand: async (f) => listenForShortcuts(window, () => shortcutTable, f),
    onFileOpenedFromOutside: noop,
    onFileChanged: noop,
    onSearchResults: async (f) => searchListeners.add(f),
    onFilesDropped: async (f) => {
      // A browser gives no paths: dropped text files are copied into the virtual file system.
      const onDragOver = (e: DragEvent) => {
        if (e.dataTransfer?.types.includes('Files')) e.preventDefault();
      };
      const onDrop = async (e: DragEvent) => {
        const files = [...(e.dataTransfer?.files ?? [])];
        if (files.length === 0) return;
        e.preventDefault();
        const fs = load();
        const paths: string[] = [];
        for (const file of files) {
          const content = await file.text();
          const p = normalizeVirtualPath(file.name);
          fs[p] = { content, mtime: stamp(), size: utf8Length(content) };
          paths.push(p);
        }
        save(fs);
        f(paths, { x: e.clientX, y: e.clientY });
      };
      window.addEventListener('dragover', onDragOver);
      window.addEventListener('drop', onDrop);
      return () => {
        window.removeEventListener('dragover', onDragOver);
        window.removeEventListener('drop', onDrop);
      };
    },

    setTitle: async (title) => {
      document.title = title;
    },
    closeWindow: async () => {
      window.close();
    },
    onCloseRequested: async (f) => {
      const onBeforeUnload = (e: BeforeUnloadEvent) => {
        if (f() === true) {
          e.preventDefault();
          e.returnValue = '';
        }
      };
      window.addEventListener('beforeunload', onBeforeUnload);
      return () => window.removeEventListener('beforeunload', onBeforeUnload);
    },

    setMenuLabels: async () => undefined,
    setMenuChecked: async () => undefined,
    setMenuRecent: async () => undefined,
    setMenuAccelerators: async () => undefined,
    setWindowTheme: async () => undefined,
    setShortcuts: (map) => {
      shortcutTable = { ...map };
    },
  };
  return client;
}

