/**
 * The UI language: the stored preference ("auto" follows the platform language), the document's
 * lang attribute and text lookup in the current language.
 */
import { translate, type Language, type MessageKey, type MessageVars } from '../i18n/catalog';
import { readItem, writeItem, type KeyValueStorage } from './storage';
import { STORAGE_KEYS } from './storageKeys';
import { Listeners } from './listeners';
import type { AttributeTarget } from './theme';

export type LanguagePreference = 'auto' | Language;

export const LANGUAGE_PREFERENCES: readonly LanguagePreference[] = ['auto', 'zh-CN', 'en'];
export const DEFAULT_LANGUAGE_PREFERENCE: LanguagePreference = 'auto';

/** A stored value as a preference; anything unknown reads as "auto". */
export function parseLanguagePreference(value: unknown): LanguagePreference {
  return LANGUAGE_PREFERENCES.includes(value as LanguagePreference)
    ? (value as LanguagePreference)
    : DEFAULT_LANGUAGE_PREFERENCE;
}

/** The UI language: the preference itself, or for "auto" Chinese when the platform language starts with "zh". */
export function resolveUiLanguage(preference: LanguagePreference, platformLanguage: string | null | undefined): Language {
  if (preference !== 'auto') return preference;
  return (platformLanguage ?? '').toLowerCase().startsWith('zh') ? 'zh-CN' : 'en';
}

export interface LanguageEnvironment {
  readonly storage: KeyValueStorage | null;
  /** The document element, or null where there is no document. */
  readonly root: AttributeTarget | null;
  /** The platform's current language tag ("zh-TW", "en-GB"), if known. */
  platformLanguage(): string | null | undefined;
  /** Subscribes to platform language changes; returns the unsubscribe function. */
  onPlatformLanguageChange?(listener: () => void): () => void;
}

/** The page's environment: local storage, the document element and navigator.language. */
export function browserLanguageEnvironment(storage: KeyValueStorage | null): LanguageEnvironment {
  const hasWindow = typeof window !== 'undefined' && typeof window.addEventListener === 'function';
  return {
    storage,
    root: typeof document === 'undefined' ? null : document.documentElement,
    platformLanguage: () => (typeof navigator === 'undefined' ? undefined : navigator.language),
    onPlatformLanguageChange: hasWindow
      ? (listener) => {
          window.addEventListener('languagechange', listener);
          return () => window.removeEventListener('languagechange', listener);
        }
      : undefined,
  };
}

/**
 * Owns the language preference. Construct it before the first render: it resolves the UI
 * language and sets the lang attribute at once.
 */
export class LanguageController {
  private preference: LanguagePreference;
  private language: Language;
  private readonly listeners = new Listeners<[Language, LanguagePreference]>();
  private readonly detachPlatform: () => void;

  constructor(private readonly env: LanguageEnvironment) {
    this.preference = parseLanguagePreference(readItem(env.storage, STORAGE_KEYS.locale));
    this.language = this.resolve();
    this.writeAttribute();
    this.detachPlatform = env.onPlatformLanguageChange?.(() => this.handlePlatformChange()) ?? (() => undefined);
  }

  languagePreference(): LanguagePreference {
    return this.preference;
  }

  uiLanguage(): Language {
    return this.language;
  }

  /** The text of `key` in the current UI language, placeholders filled from `vars`. */
  text(key: MessageKey, vars?: MessageVars): string {
    return translate(this.language, key, vars);
  }

  /**
   * Stores the preference, resolves the language again, sets the lang attribute and notifies
   * listeners (which push the menu labels and check marks and re-render).
   */
  setLanguagePreference(value: LanguagePreference): void {
    this.preference = parseLanguagePreference(value);
    writeItem(this.env.storage, STORAGE_KEYS.locale, this.preference);
    this.language = this.resolve();
    this.writeAttribute();
    this.listeners.emit(this.language, this.preference);
  }

  onLanguageChange(listener: (language: Language, preference: LanguagePreference) => void): () => void {
    return this.listeners.add(listener);
  }

  dispose(): void {
    this.detachPlatform();
    this.listeners.clear();
  }

  private resolve(): Language {
    let platform: string | null | undefined;
    try {
      platform = this.env.platformLanguage();
    } catch {
      platform = undefined;
    }
    return resolveUiLanguage(this.preference, platform);
  }

  private handlePlatformChange(): void {
    if (this.preference !== 'auto') return;
    const next = this.resolve();
    if (next === this.language) return;
    this.language = next;
    this.writeAttribute();
    this.listeners.emit(this.language, this.preference);
  }

  private writeAttribute(): void {
    try {
      this.env.root?.setAttribute('lang', this.language);
    } catch {
      // A detached or read-only root keeps its old attribute.
    }
  }
}
