/** Local-storage keys of the UI's preferences ("inkora." + name + ".v1"). */
export const STORAGE_KEYS = {
  /** JSON `Settings` object. */
  settings: 'inkora.settings.v1',
  /** Language preference: "auto", "zh-CN" or "en". */
  locale: 'inkora.locale.v1',
  /** Theme preference: "system", "parchment", "dark" or "mint". */
  theme: 'inkora.theme.v1',
  /** "1" once the landing prompt for the default app was dismissed. */
  assocHint: 'inkora.assocHint.v1',
  /** JSON object from shortcut id to binding text; removed when empty. */
  shortcuts: 'inkora.shortcuts.v1',
  /** Sidebar width in pixels, decimal text. */
  sidebarWidth: 'inkora.sidebar.width.v1',
  /** "1" or "0" ("true" also reads as collapsed). */
  sidebarCollapsed: 'inkora.sidebar.collapsed.v1',
  /** "1" or "0". */
  treeShowAll: 'inkora.tree.showAll.v1',
  /** Recent-files list of the browser environment. */
  recent: 'inkora.recent.v1',
  /** Virtual files of the browser environment. */
  browserFs: 'inkora.browser-fs.v1',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];
