/**
 * The customisable shortcut table, its stored overrides ("inkora.shortcuts.v1") and their
 * resolution into bindings, with the maps derived from them: the window key map, the editor key
 * map, the claimed command bindings, the code-comment binding and the native menu accelerators.
 * Pure: storage is passed in, nothing here touches the page or the host.
 */
import type { MessageKey } from '../i18n/catalog';
import { normalizeBinding } from './bindings';
import { menuAccelerators } from './menu';
import { readJson, removeItem, writeJson, type KeyValueStorage } from './storage';
import { STORAGE_KEYS } from './storageKeys';

export type ShortcutGroup = 'file' | 'edit' | 'view' | 'format';

/** What the rich editor runs for a format shortcut ("link" toggles a link, the rest are format actions). */
export type EditorAction =
  | 'heading-1'
  | 'heading-2'
  | 'heading-3'
  | 'heading-4'
  | 'heading-5'
  | 'heading-6'
  | 'paragraph'
  | 'bold'
  | 'italic'
  | 'underline'
  | 'strike'
  | 'code'
  | 'link'
  | 'quote'
  | 'bullet-list'
  | 'ordered-list'
  | 'task-list'
  | 'code-block'
  | 'table'
  | 'clear';

export interface ShortcutEntry {
  readonly id: string;
  readonly group: ShortcutGroup;
  readonly labelKey: MessageKey;
  /** The default binding ("Mod+Shift+S"). */
  readonly defaultKey: string;
  /** The command the UI dispatches. */
  readonly command?: string;
  /** The action the rich editor runs itself. */
  readonly editorAction?: EditorAction;
  /** Whether the entry has a native menu item. */
  readonly menu: boolean;
}

type Row = readonly [id: string, group: ShortcutGroup, labelKey: MessageKey, defaultKey: string, command?: string, editorAction?: EditorAction];

/** Entries without a native menu item; every other entry has one. */
const OUTSIDE_MENU = new Set(['toggleSource', 'codeComment', 'prevTab', 'nextTab']);

// The order matters: an earlier entry keeps a combination that a later one also claims.
const ROWS = [
  ['new', 'file', 'menu.new', 'Mod+N', 'new'],
  ['open', 'file', 'menu.open', 'Mod+O', 'open'],
  ['openFolder', 'file', 'menu.openFolder', 'Mod+Shift+O', 'openFolder'],
  ['save', 'file', 'menu.save', 'Mod+S', 'save'],
  ['saveAs', 'file', 'menu.saveAs', 'Mod+Shift+S', 'saveAs'],
  ['compareWithDisk', 'file', 'menu.compareWithDisk', 'Mod+Shift+C', 'compareWithDisk'],
  ['close', 'file', 'menu.closeWindow', 'Mod+W', 'close'],
  ['settings', 'file', 'menu.settings', 'Mod+,', 'settings'],
  ['exportHtml', 'file', 'menu.exportHtml', 'Mod+Shift+H', 'exportHtml'],
  ['exportPdf', 'file', 'menu.exportPdf', 'Mod+Shift+P', 'exportPdf'],
  ['exportDocx', 'file', 'menu.exportDocx', 'Mod+Shift+D', 'exportDocx'],
  ['exportPng', 'file', 'menu.exportPng', 'Mod+Shift+G', 'exportPng'],
  ['print', 'file', 'menu.print', 'Mod+P', 'print'],
  ['find', 'edit', 'menu.find', 'Mod+F', 'find'],
  ['findReplace', 'edit', 'menu.findReplace', 'Mod+H', 'findReplace'],
  ['globalSearch', 'edit', 'menu.globalSearch', 'Mod+Shift+F', 'globalSearch'],
  ['toggleSource', 'edit', 'shortcut.toggleSource', 'Mod+/', 'toggleSourceMode'],
  ['codeComment', 'edit', 'shortcut.toggleComment', 'Mod+;'],
  ['sourceMode', 'view', 'menu.sourceMode', 'Mod+Shift+M', 'sourceMode'],
  ['mixedMode', 'view', 'menu.mixedMode', 'Mod+Shift+B', 'mixedMode'],
  ['editMode', 'view', 'menu.editMode', 'Mod+Shift+E', 'editMode'],
  ['browseMode', 'view', 'menu.browseMode', 'Mod+Shift+V', 'browseMode'],
  ['prevTab', 'view', 'shortcut.prevTab', 'Mod+Shift+[', 'prevTab'],
  ['nextTab', 'view', 'shortcut.nextTab', 'Mod+Shift+]', 'nextTab'],
  ['heading1', 'format', 'menu.heading1', 'Mod+1', 'formatHeading1', 'heading-1'],
  ['heading2', 'format', 'menu.heading2', 'Mod+2', 'formatHeading2', 'heading-2'],
  ['heading3', 'format', 'menu.heading3', 'Mod+3', 'formatHeading3', 'heading-3'],
  ['heading4', 'format', 'menu.heading4', 'Mod+4', 'formatHeading4', 'heading-4'],
  ['heading5', 'format', 'menu.heading5', 'Mod+5', 'formatHeading5', 'heading-5'],
  ['heading6', 'format', 'menu.heading6', 'Mod+6', 'formatHeading6', 'heading-6'],
  ['paragraph', 'format', 'menu.paragraph', 'Mod+0', 'formatParagraph', 'paragraph'],
  ['bold', 'format', 'menu.bold', 'Mod+B', 'formatBold', 'bold'],
  ['italic', 'format', 'menu.italic', 'Mod+I', 'formatItalic', 'italic'],
  ['underline', 'format', 'menu.underline', 'Mod+U', 'formatUnderline', 'underline'],
  ['strike', 'format', 'menu.strike', 'Mod+Shift+X', 'formatStrike', 'strike'],
  ['code', 'format', 'menu.inlineCode', 'Mod+E', 'formatCode', 'code'],
  ['link', 'format', 'shortcut.link', 'Mod+K', 'formatLink', 'link'],
  ['quote', 'format', 'menu.quote', 'Mod+Shift+Q', 'formatQuote', 'quote'],
  ['bulletList', 'format', 'menu.bulletList', 'Mod+Shift+8', 'formatBulletList', 'bullet-list'],
  ['orderedList', 'format', 'menu.orderedList', 'Mod+Shift+9', 'formatOrderedList', 'ordered-list'],
  ['taskList', 'format', 'menu.taskList', 'Mod+Shift+7', 'formatTaskList', 'task-list'],
  ['codeBlock', 'format', 'menu.codeBlock', 'Mod+Shift+K', 'formatCodeBlock', 'code-block'],
  ['table', 'format', 'menu.table', 'Mod+Shift+T', 'formatTable', 'table'],
  ['clear', 'format', 'menu.clearFormat', 'Mod+Shift+R', 'formatClear', 'clear'],
] as const satisfies readonly Row[];

export type ShortcutId = (typeof ROWS)[number][0];

/** The 44 entries of the shortcut table, in table order. */
export const SHORTCUT_TABLE: readonly (ShortcutEntry & { readonly id: ShortcutId })[] = ROWS.map((row: Row) => {
  const [id, group, labelKey, defaultKey, command, editorAction] = row;
  return {
    id: id as ShortcutId,
    group,
    labelKey,
    defaultKey,
    ...(command !== undefined ? { command } : {}),
    ...(editorAction !== undefined ? { editorAction } : {}),
    menu: !OUTSIDE_MENU.has(id),
  };
});

export const SHORTCUT_IDS: readonly ShortcutId[] = SHORTCUT_TABLE.map((entry) => entry.id);

/** Groups in the order the shortcut editor lists them, with their header labels. */
export const SHORTCUT_GROUPS: readonly { readonly group: ShortcutGroup; readonly labelKey: MessageKey }[] = [
  { group: 'file', labelKey: 'menu.file' },
  { group: 'edit', labelKey: 'menu.edit' },
  { group: 'view', labelKey: 'menu.view' },
  { group: 'format', labelKey: 'menu.format' },
];

export function isShortcutId(value: unknown): value is ShortcutId {
  return typeof value === 'string' && (SHORTCUT_IDS as readonly string[]).includes(value);
}

export function shortcutEntry(id: ShortcutId): ShortcutEntry & { readonly id: ShortcutId } {
  return SHORTCUT_TABLE.find((entry) => entry.id === id)!;
}

/** Combinations the platform keeps for undo, redo and the clipboard; never assignable. */
export const RESERVED_BINDINGS: readonly string[] = ['Mod+Z', 'Mod+Shift+Z', 'Mod+Y', 'Mod+X', 'Mod+C', 'Mod+V', 'Mod+A'];

export function isReservedBinding(binding: string): boolean {
  const normal = normalizeBinding(binding);
  return normal !== null && RESERVED_BINDINGS.includes(normal);
}

/**
 * Format combinations the rich editor knows on its own. A press of one of them that is no longer
 * bound to its action (and is no command binding) is swallowed by the editor.
 */
export const BUILT_IN_FORMAT_BINDINGS: Readonly<Record<string, EditorAction>> = Object.fromEntries(
  SHORTCUT_TABLE.filter((entry) => entry.editorAction !== undefined).map((entry) => [entry.defaultKey, entry.editorAction!]),
);

// ---------------------------------------------------------------------------------------------
// Overrides

/** Shortcut id → binding chosen by the user (only entries that differ from their default). */
export type ShortcutOverrides = Readonly<Partial<Record<ShortcutId, string>>>;

/** Any value as overrides: known ids with valid bindings only, each binding in normal form. */
export function normalizeOverrides(value: unknown): ShortcutOverrides {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const overrides: Partial<Record<ShortcutId, string>> = {};
  for (const id of SHORTCUT_IDS) {
    if (!Object.prototype.hasOwnProperty.call(value, id)) continue;
    const binding = normalizeBinding((value as Record<string, unknown>)[id]);
    if (binding !== null) overrides[id] = binding;
  }
  return overrides;
}

export function loadShortcutOverrides(storage: KeyValueStorage | null): ShortcutOverrides {
  return normalizeOverrides(readJson(storage, STORAGE_KEYS.shortcuts));
}

/** Stores the overrides, or removes the key when there are none; false when the write was lost. */
export function saveShortcutOverrides(storage: KeyValueStorage | null, overrides: ShortcutOverrides): boolean {
  const normal = normalizeOverrides(overrides);
  if (Object.keys(normal).length === 0) return removeItem(storage, STORAGE_KEYS.shortcuts);
  return writeJson(storage, STORAGE_KEYS.shortcuts, normal);
}

/**
 * The overrides with one entry changed: `binding` null, invalid or equal to the default removes
 * the entry's override.
 */
export function withOverride(overrides: ShortcutOverrides, id: ShortcutId, binding: string | null): ShortcutOverrides {
  const next: Partial<Record<ShortcutId, string>> = { ...overrides };
  const normal = binding === null ? null : normalizeBinding(binding);
  if (normal === null || normal === shortcutEntry(id).defaultKey) delete next[id];
  else next[id] = normal;
  return next;
}

// ---------------------------------------------------------------------------------------------
// Resolution

/** Shortcut id → its binding in force; "" for an unset entry. */
export type ResolvedBindings = Readonly<Record<ShortcutId, string>>;

/**
 * Walks the table in order: an entry takes its override, else its default; a reserved candidate
 * or one an earlier entry already holds falls back to the default, and when that is reserved or
 * taken too the entry is unset.
 */
export function resolveBindings(overrides: ShortcutOverrides): ResolvedBindings {
  const taken = new Set<string>();
  const resolved = {} as Record<ShortcutId, string>;
  const usable = (binding: string | null): binding is string =>
    binding !== null && !RESERVED_BINDINGS.includes(binding) && !taken.has(binding);
  for (const entry of SHORTCUT_TABLE) {
    const override = normalizeBinding(overrides[entry.id]);
    const fallback = normalizeBinding(entry.defaultKey);
    const binding = usable(override) ? override : usable(fallback) ? fallback : '';
    if (binding !== '') taken.add(binding);
    resolved[entry.id] = binding;
  }
  return resolved;
}

/** The defaults as resolved bindings (no overrides). */
export const DEFAULT_BINDINGS: ResolvedBindings = resolveBindings({});

/** The entry that holds `binding` (other than `exceptId`), or null. */
export function bindingOwner(bindings: ResolvedBindings, binding: string, exceptId?: ShortcutId): ShortcutId | null {
  const normal = normalizeBinding(binding);
  if (normal === null) return null;
  return SHORTCUT_IDS.find((id) => id !== exceptId && bindings[id] === normal) ?? null;
}

/** Whether two entries hold the same binding (the resolution never yields that; a check for the editor). */
export function hasDuplicateBinding(bindings: ResolvedBindings): boolean {
  const seen = new Set<string>();
  for (const id of SHORTCUT_IDS) {
    const binding = bindings[id];
    if (binding === '') continue;
    if (seen.has(binding)) return true;
    seen.add(binding);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Derived maps

/**
 * Binding → command for entries with a command and no editor action (the page's own key
 * handler); empty while `suspended` (the preferences dialog records keys).
 */
export function windowKeyMap(bindings: ResolvedBindings, suspended = false): Record<string, string> {
  const map: Record<string, string> = {};
  if (suspended) return map;
  for (const entry of SHORTCUT_TABLE) {
    const binding = bindings[entry.id];
    if (binding !== '' && entry.command !== undefined && entry.editorAction === undefined) map[binding] = entry.command;
  }
  return map;
}

/** Binding → editor action, for entries with an editor action (consulted by the rich editor). */
export function editorKeyMap(bindings: ResolvedBindings): Record<string, EditorAction> {
  const map: Record<string, EditorAction> = {};
  for (const entry of SHORTCUT_TABLE) {
    const binding = bindings[entry.id];
    if (binding !== '' && entry.editorAction !== undefined) map[binding] = entry.editorAction;
  }
  return map;
}

/** The combinations the window key map claims, passed to the rich editor so it leaves them alone. */
export function commandBindings(bindings: ResolvedBindings): ReadonlySet<string> {
  return new Set(Object.keys(windowKeyMap(bindings)));
}

/** The binding of the code blocks' line-comment toggle ("" when unset). */
export function codeCommentBinding(bindings: ResolvedBindings): string {
  return bindings.codeComment;
}

/**
 * The `accelerators` argument of `set_menu_accelerators`: every entry with a menu item, keyed by
 * its id (or its command when it has an editor action), "CmdOrCtrl" syntax, null when unset or
 * while `suspended`.
 */
export function shortcutMenuAccelerators(bindings: ResolvedBindings, suspended = false): Record<string, string | null> {
  return menuAccelerators(SHORTCUT_TABLE, bindings, suspended);
}

/** Every derived map at once. */
export interface ShortcutMaps {
  readonly bindings: ResolvedBindings;
  readonly windowKeys: Record<string, string>;
  readonly editorKeys: Record<string, EditorAction>;
  readonly commandBindings: ReadonlySet<string>;
  readonly codeComment: string;
  readonly menuAccelerators: Record<string, string | null>;
}

export function deriveShortcutMaps(bindings: ResolvedBindings, suspended = false): ShortcutMaps {
  return {
    bindings,
    windowKeys: windowKeyMap(bindings, suspended),
    editorKeys: editorKeyMap(bindings),
    commandBindings: commandBindings(bindings),
    codeComment: codeCommentBinding(bindings),
    menuAccelerators: shortcutMenuAccelerators(bindings, suspended),
  };
}
