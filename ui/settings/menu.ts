/**
 * What the UI pushes into the native menu besides the labels (i18n/menuLabels.ts): the three
 * check marks, the accelerators derived from the resolved shortcut bindings, and the menu
 * commands of the language and theme groups.
 */
import type { Language } from '../i18n/catalog';
import { menuLabels } from '../i18n/menuLabels';
import { bindingToAccelerator } from './bindings';
import { callIgnoringFailure } from './listeners';
import type { LanguagePreference } from './language';
import type { ThemePreference } from './theme';

/** The window-wide edit mode, as far as the menu's mode group is concerned. */
export type MenuEditMode = 'source' | 'mixed' | 'edit' | 'browse';

/** Native menu item of each mode (its check mark follows the mode). */
export const MODE_MENU_IDS: Readonly<Record<MenuEditMode, string>> = {
  source: 'sourceMode',
  mixed: 'mixedMode',
  edit: 'editMode',
  browse: 'browseMode',
};

export const LANGUAGE_MENU_IDS: Readonly<Record<LanguagePreference, string>> = {
  auto: 'langAuto',
  'zh-CN': 'langZh',
  en: 'langEn',
};

export const THEME_MENU_IDS: Readonly<Record<ThemePreference, string>> = {
  system: 'themeSystem',
  parchment: 'themeParchment',
  dark: 'themeDark',
  mint: 'themeMint',
};

/** The `checked` argument of `set_menu_checked`: exactly mode, language and theme, in that order. */
export function menuCheckedIds(
  mode: MenuEditMode,
  language: LanguagePreference,
  theme: ThemePreference,
): [string, string, string] {
  return [MODE_MENU_IDS[mode], LANGUAGE_MENU_IDS[language], THEME_MENU_IDS[theme]];
}

function reverseLookup<T extends string>(table: Readonly<Record<T, string>>, menuId: string): T | null {
  const found = (Object.keys(table) as T[]).find((value) => table[value] === menuId);
  return found ?? null;
}

/** The language preference a menu command selects ("langZh" → "zh-CN"), or null for other ids. */
export function languagePreferenceForMenu(menuId: string): LanguagePreference | null {
  return reverseLookup(LANGUAGE_MENU_IDS, menuId);
}

/** The theme preference a menu command selects ("themeDark" → "dark"), or null for other ids. */
export function themePreferenceForMenu(menuId: string): ThemePreference | null {
  return reverseLookup(THEME_MENU_IDS, menuId);
}

/** Menu commands that open the dialogs of the settings area. */
export const SETTINGS_MENU_COMMANDS = {
  settings: 'settings',
  helpUsage: 'helpUsage',
  helpAbout: 'helpAbout',
  openWith: 'openWith',
} as const;

/** What accelerator derivation needs of one shortcut-table entry. */
export interface AcceleratorEntry {
  readonly id: string;
  /** The command the UI dispatches, if any. */
  readonly command?: string;
  /** The rich-editor action, if any. */
  readonly editorAction?: string;
  /** Whether the entry has a native menu item. */
  readonly menu: boolean;
}

/**
 * The `accelerators` argument of `set_menu_accelerators`: for every entry with a menu item,
 * keyed by its id when it has no editor action and by its command otherwise; an unset or
 * malformed binding, or any binding while `suspended` (the preferences dialog records keys), is null.
 */
export function menuAccelerators(
  entries: readonly AcceleratorEntry[],
  bindings: Readonly<Record<string, string | undefined>>,
  suspended = false,
): Record<string, string | null> {
  const accelerators: Record<string, string | null> = {};
  for (const entry of entries) {
    if (!entry.menu) continue;
    const menuId = entry.editorAction !== undefined && entry.command !== undefined ? entry.command : entry.id;
    accelerators[menuId] = suspended ? null : bindingToAccelerator(bindings[entry.id] ?? '');
  }
  return accelerators;
}

/** The host operations the menu pushes use (the HostClient's setMenuLabels and setMenuChecked). */
export interface MenuPushTarget {
  setMenuLabels(labels: Record<string, string>): unknown;
  setMenuChecked(checked: string[]): unknown;
}

/** Sends the check marks; failures are ignored. */
export function pushMenuChecks(target: MenuPushTarget, checked: readonly string[]): void {
  callIgnoringFailure(() => target.setMenuChecked([...checked]));
}

/** At start and after a language change: the labels of `language`, then the check marks; failures are ignored. */
export function pushMenuLabelsAndChecks(target: MenuPushTarget, language: Language, checked: readonly string[]): void {
  callIgnoringFailure(() => target.setMenuLabels(menuLabels(language)));
  pushMenuChecks(target, checked);
}
