/**
 * The message catalogue: zh-CN and English UI texts keyed by dotted ids ("app.noFile"),
 * with placeholder filling. Free of React and of any host access, so every layer can use it.
 */
import { en } from './en';
import { zhCN } from './zh-CN';

/** A UI language. zh-CN is the default one. */
export type Language = 'zh-CN' | 'en';

/** Every message id of the catalogue (the zh-CN table defines the set). */
export type MessageKey = keyof typeof zhCN;

/** One language's table: a text for every message key. */
export type MessageTable = { readonly [K in MessageKey]: string };

/** Placeholder values; each value is shown as text (`String(value)`). */
export type MessageVars = Readonly<Record<string, unknown>>;

/** A text lookup bound to one language, as components receive it. */
export type TextFn = (key: MessageKey, vars?: MessageVars) => string;

/** The UI languages, default first. */
export const LANGUAGES: readonly Language[] = ['zh-CN', 'en'];

/** Both tables, keyed by language. */
export const MessageCatalog: Readonly<Record<Language, MessageTable>> = { 'zh-CN': zhCN, en };

/** All message keys, in catalogue order. */
export const MESSAGE_KEYS: readonly MessageKey[] = Object.keys(zhCN) as MessageKey[];

const PLACEHOLDER = /\{([A-Za-z_][A-Za-z0-9_]*)\}/g;
const hasOwn = (object: object, key: string): boolean => Object.prototype.hasOwnProperty.call(object, key);

/**
 * Replaces every "{name}" whose name is an own key of `vars` by that value as text.
 * Placeholders without a value stay as written; without `vars` the template is returned unchanged.
 */
export function fillPlaceholders(template: string, vars?: MessageVars): string {
  if (!vars) return template;
  return template.replace(PLACEHOLDER, (whole, name: string) => (hasOwn(vars, name) ? String(vars[name]) : whole));
}

/** The placeholder names of a template, in order of first appearance. */
export function placeholderNames(template: string): string[] {
  const names: string[] = [];
  for (const match of template.matchAll(PLACEHOLDER)) {
    if (!names.includes(match[1])) names.push(match[1]);
  }
  return names;
}

/** Whether `lang` has a text for `key` (own keys only: "toString" is not a message). */
export function hasMessage(lang: Language, key: string): key is MessageKey {
  const table = MessageCatalog[lang];
  return table !== undefined && hasOwn(table, key);
}

/**
 * The text of `key` in `lang` with placeholders filled. A key the catalogue does not know
 * (for example one built at run time, such as "error." + code) comes back as the key itself.
 * The key parameter also takes plain strings for such computed ids; use `hasMessage` to test first.
 */
export function translate(lang: Language, key: MessageKey | (string & {}), vars?: MessageVars): string {
  if (!hasMessage(lang, key)) return key;
  return fillPlaceholders(MessageCatalog[lang][key], vars);
}

/** A `TextFn` bound to one language. */
export function textFor(lang: Language): TextFn {
  return (key, vars) => translate(lang, key, vars);
}
