/** The host-backed `HostClient`: every operation is a command over the web channel. */

import { sharedChannel } from './channel';
import { exportFilter, SAVE_EXTENSIONS, sortDirEntries, TEXT_FILE_EXTENSIONS, type DialogFilter } from './common';
import { listenForShortcuts } from './shortcuts';
import type {
  AssocStatus,
  ClearOpenWithStatus,
  DirEntry,
  FileStat,
  FsChangedEvent,
  HostClient,
  ImagePayload,
  OpenWithStatus,
  ReadResult,
  RecentItem,
  RecentMenuItem,
  SavedImage,
  SearchDirResult,
  SearchResultsEvent,
  Unsubscribe,
} from './types';

export interface ClientOptions {
  /** Looks up a catalogue text (dialog filter names). */
  t: (key: string) => string;
}

interface FilesDroppedPayload {
  paths: string[];
  x: number;
  y: number;
}

export function createQtClient(options: ClientOptions): HostClient {
  const channel = sharedChannel();
  const call = <T>(name: string, args: Record<string, unknown> = {}) => channel.invoke<T>(name, args);
  let shortcutTable: Record<string, string> = {};

  const authorize = async (path: string | null): Promise<string | null> => {
    if (path === null) return null;
    await call<FileStat>('authorize_path', { path });
    return path;
  };
  const openDialog = (directory: boolean, filters: DialogFilter[]) =>
    call<string | null>('dialog_open', { directory, filters });
  const saveDialog = (defaultPath: string | null | undefined, filters: DialogFilter[]) =>
    call<string | null>('dialog_save', { defaultPath: defaultPath ?? null, filters });
  const orNull = async <T>(p: Promise<T>): Promise<T | null> => {
    try {
      return await p;
    } catch {
      return null;
    }
  };
  const dataUrl = (payload: ImagePayload | null) =>
    payload ? `data:${payload.mime};base64,${payload.base64}` : null;

  const client: HostClient = {
    environment: 'host',

    authorizePath: async (path) => {
      await call('authorize_path', { path });
    },
    authorizeLink: (path) => call<FileStat>('authorize_link', { path }),
    read: (path) => call<ReadResult>('fs_read', { path }),
    stat: (path) => call<FileStat>('fs_stat', { path }),
    write: (path, content, expectedMtime) =>
      call<FileStat>('fs_write', { path, content, expectedMtime: expectedMtime ?? null }),
    writeBytes: (path, base64) => call<FileStat>('fs_write_bytes', { path, base64 }),

    pickTextFile: async () =>
      authorize(
        await openDialog(false, [
          { name: options.t('dialog.textFiles'), extensions: [...TEXT_FILE_EXTENSIONS] },
          { name: options.t('dialog.allFiles'), extensions: ['*'] },
        ]),
      ),
    pickSavePath: async (defaultPath) =>
      authorize(await saveDialog(defaultPath, [{ name: 'Markdown', extensions: SAVE_EXTENSIONS }])),
    pickImageSavePath: async (defaultPath, label, ext) =>
      authorize(await saveDialog(defaultPath, [{ name: label, extensions: [ext] }])),
    pickExportPath: async (defaultPath, kind) => {
      const filter = exportFilter(kind);
      return authorize(await saveDialog(defaultPath, [{ name: options.t(filter.key), extensions: filter.extensions }]));
    },
    pickFolder: async () => authorize(await openDialog(true, [])),

    listDir: async (path) => {
      await call('authorize_path', { path });
      const result = await call<{ entries: DirEntry[] }>('list_dir', { path });
      return sortDirEntries(result.entries);
    },
    searchDir: async (path, mdOnly) => {
      await call('authorize_path', { path });
      return call<SearchDirResult>('search_dir', { path, mdOnly });
    },

    readImage: async (path, docPath) =>
      dataUrl(await orNull(call<ImagePayload>('read_image', { path, docPath: docPath ?? null }))),
    readRemoteImage: async (url) => dataUrl(await orNull(call<ImagePayload | null>('read_remote_image', { url }))),
    readModel: (path, docPath) => orNull(call<ImagePayload>('read_model', { path, docPath: docPath ?? null })),
    saveDocumentImage: (docPath, fileName, base64) =>
      call<SavedImage>('save_document_image', { docPath, fileName, base64 }),
    saveDocumentModel: (docPath, fileName, base64) =>
      call<SavedImage>('save_document_model', { docPath, fileName, base64 }),
    saveExportAsset: (exportPath, fileName, base64) =>
      call<FileStat>('save_export_asset', { exportPath, fileName, base64 }),

    copyImage: async (pngBase64) => {
      try {
        await call('copy_image_to_clipboard', { pngBase64 });
        return true;
      } catch {
        return false;
      }
    },
    readClipboardImage: () => orNull(call<string | null>('read_clipboard_image')),
    readClipboardText: () => orNull(call<string | null>('read_clipboard_text')),

    openExternal: async (url) => {
      await call('open_external', { url });
    },
    revealInFolder: async (path) => {
      await call('reveal_in_folder', { path });
      return true;
    },

    takePendingOpen: () => call<string | null>('take_pending_open'),

    recentList: async () => (await call<{ items: RecentItem[] }>('recent_list')).items,
    recentPush: async (path) => (await call<{ items: RecentItem[] }>('recent_push', { path })).items,
    recentRemove: async (path) => (await call<{ items: RecentItem[] }>('recent_remove', { path })).items,

    assocStatus: () => call<AssocStatus>('assoc_status'),
    assocSetDefault: () => call<AssocStatus>('assoc_set_default'),
    assocAddOpenWith: () => call<OpenWithStatus>('assoc_add_open_with'),
    assocClearOpenWith: () => call<ClearOpenWithStatus>('assoc_clear_open_with'),

    canExportPdfDirect: () => call<boolean>('pdf_can_export_direct'),
    exportPdf: async (path) => {
      await call('export_pdf', { path });
    },
    printWebview: async () => {
      await call('print_webview');
    },

    watchFile: async (path) => {
      await call('watch_file', { path });
    },
    unwatchFile: async () => {
      await call('unwatch_file');
    },
    searchContent: async (id, root, query, caseSensitive) => {
      await call('search_content', { id, root, query, caseSensitive });
    },
    cancelSearch: async () => {
      await call('search_cancel');
    },

    onMenuCommand: async (f) => {
      const stopMenu = await channel.listen<string>('app://menu', f);
      const stopKeys = listenForShortcuts(window, () => shortcutTable, f);
      return () => {
        stopMenu();
        stopKeys();
      };
    },
    onFileOpenedFromOutside: (f) => channel.listen<string>('app://open-path', f),
    onFileChanged: (f) => channel.listen<FsChangedEvent>('app://fs-changed', f),
    onSearchResults: (f) => channel.listen<SearchResultsEvent>('app://search-results', f),
    onFilesDropped: (f) =>
      channel.listen<FilesDroppedPayload>('app://files-dropped', (p) => {
        const ratio = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
        f(p.paths, { x: p.x / ratio, y: p.y / ratio });
      }),

    setTitle: async (title) => {
      await call('window_set_title', { title });
    },
    closeWindow: async () => {
      await call('window_close');
    },
    onCloseRequested: async (f) => {
      const stop: Unsubscribe = await channel.listen<null>('app://close-requested', async () => {
        let cancel = false;
        try {
          cancel = await f();
        } catch {
          cancel = true; // a failing handler must not lose unsaved work
        }
        if (!cancel) await call('window_close');
      });
      await call('window_set_close_guard', { enabled: true });
      return () => {
        stop();
        if (channel.listenerCount('app://close-requested') === 0)
          void call('window_set_close_guard', { enabled: false }).catch(() => undefined);
      };
    },

    setMenuLabels: async (labels) => {
      await call('set_menu_labels', { labels });
    },
    setMenuChecked: async (checked) => {
      await call('set_menu_checked', { checked: [...checked] });
    },
    setMenuRecent: async (items: RecentMenuItem[]) => {
      await call('set_menu_recent', { items });
    },
    setMenuAccelerators: async (accelerators) => {
      await call('set_menu_accelerators', { accelerators });
    },
    setWindowTheme: async (dark) => {
      await call('set_window_theme', { dark });
    },
    setShortcuts: (map) => {
      shortcutTable = { ...map };
    },
  };
  return client;
}
