/**
 * The native menu's item ids and the message key of each item's label. The UI sends the
 * localised labels with `set_menu_labels` at start and after every language change.
 */
import { translate, type Language, type MessageKey } from './catalog';

/** Menu id → label key, for every labelled item of the native menu (74 ids). */
export const MENU_LABEL_KEYS = {
  file: 'menu.file',
  edit: 'menu.edit',
  format: 'menu.format',
  view: 'menu.view',
  language: 'menu.language',
  help: 'menu.help',
  helpUsage: 'menu.helpUsage',
  helpAbout: 'menu.helpAbout',
  new: 'menu.new',
  open: 'menu.open',
  openFolder: 'menu.openFolder',
  recent: 'menu.recent',
  recentEmpty: 'menu.recentEmpty',
  save: 'menu.save',
  saveAs: 'menu.saveAs',
  compareWithDisk: 'menu.compareWithDisk',
  close: 'menu.closeWindow',
  settings: 'menu.settings',
  openWith: 'menu.openWith',
  export: 'menu.export',
  exportHtml: 'menu.exportHtml',
  exportPdf: 'menu.exportPdf',
  exportDocx: 'menu.exportDocx',
  exportPng: 'menu.exportPng',
  print: 'menu.print',
  undo: 'menu.undo',
  redo: 'menu.redo',
  cut: 'menu.cut',
  copy: 'menu.copy',
  paste: 'menu.paste',
  selectAll: 'menu.selectAll',
  find: 'menu.find',
  findReplace: 'menu.findReplace',
  globalSearch: 'menu.globalSearch',
  sourceMode: 'menu.sourceMode',
  mixedMode: 'menu.mixedMode',
  browseMode: 'menu.browseMode',
  editMode: 'menu.editMode',
  langAuto: 'menu.langAuto',
  langZh: 'menu.langZh',
  langEn: 'menu.langEn',
  themeSystem: 'menu.themeSystem',
  themeParchment: 'menu.themeParchment',
  themeDark: 'menu.themeDark',
  themeMint: 'menu.themeMint',
  formatHeading1: 'menu.heading1',
  formatHeading2: 'menu.heading2',
  formatHeading3: 'menu.heading3',
  formatHeading4: 'menu.heading4',
  formatHeading5: 'menu.heading5',
  formatHeading6: 'menu.heading6',
  formatParagraph: 'menu.paragraph',
  formatBold: 'menu.bold',
  formatItalic: 'menu.italic',
  formatUnderline: 'menu.underline',
  formatStrike: 'menu.strike',
  formatCode: 'menu.inlineCode',
  formatLink: 'menu.link',
  formatQuote: 'menu.quote',
  formatBulletList: 'menu.bulletList',
  formatOrderedList: 'menu.orderedList',
  formatTaskList: 'menu.taskList',
  formatCodeBlock: 'menu.codeBlock',
  formatTable: 'menu.table',
  formatRule: 'menu.rule',
  formatClear: 'menu.clearFormat',
  formatImage: 'menu.imageGroup',
  imageToAbsolute: 'menu.imageToAbsolute',
  imageToRelative: 'menu.imageToRelative',
  imageToInline: 'menu.imageToInline',
  formatModel: 'menu.modelGroup',
  modelToAbsolute: 'menu.modelToAbsolute',
  modelToRelative: 'menu.modelToRelative',
  modelToInline: 'menu.modelToInline',
} as const satisfies Readonly<Record<string, MessageKey>>;

/** A native menu id that carries a label. */
export type MenuId = keyof typeof MENU_LABEL_KEYS;

/** All labelled menu ids, in table order. */
export const MENU_IDS: readonly MenuId[] = Object.keys(MENU_LABEL_KEYS) as MenuId[];

/** The `labels` argument of `set_menu_labels` in `lang`: every menu id with its localised text. */
export function menuLabels(lang: Language): Record<MenuId, string> {
  const labels = {} as Record<MenuId, string>;
  for (const id of MENU_IDS) labels[id] = translate(lang, MENU_LABEL_KEYS[id]);
  return labels;
}
