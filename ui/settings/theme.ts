/**
 * Colour themes: the stored preference, the effective theme (following the platform colour
 * scheme live for "system"), the document's data-theme attribute and the native window theme.
 */
import { readItem, writeItem, type KeyValueStorage } from './storage';
import { STORAGE_KEYS } from './storageKeys';
import { callIgnoringFailure, Listeners } from './listeners';

export type ThemePreference = 'system' | 'parchment' | 'dark' | 'mint';
/** The theme actually shown; "system" resolves to "light" or "dark". */
export type EffectiveTheme = 'light' | 'parchment' | 'dark' | 'mint';

export const THEME_PREFERENCES: readonly ThemePreference[] = ['system', 'parchment', 'dark', 'mint'];
export const DEFAULT_THEME_PREFERENCE: ThemePreference = 'system';
/** The media query of the platform's dark colour scheme. */
export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';
/** The document-element attribute that selects the theme's CSS tokens. */
export const THEME_ATTRIBUTE = 'data-theme';

/** A stored value as a preference; anything unknown reads as "system". */
export function parseThemePreference(value: unknown): ThemePreference {
  return THEME_PREFERENCES.includes(value as ThemePreference) ? (value as ThemePreference) : DEFAULT_THEME_PREFERENCE;
}

export function resolveEffectiveTheme(preference: ThemePreference, platformDark: boolean): EffectiveTheme {
  if (preference !== 'system') return preference;
  return platformDark ? 'dark' : 'light';
}

/** What the theme controller needs of a MediaQueryList (older engines only have addListener). */
export interface ColorSchemeQuery {
  readonly matches: boolean;
  addEventListener?(type: 'change', listener: (event: { matches: boolean }) => void): void;
  removeEventListener?(type: 'change', listener: (event: { matches: boolean }) => void): void;
  addListener?(listener: (event: { matches: boolean }) => void): void;
  removeListener?(listener: (event: { matches: boolean }) => void): void;
}

export interface AttributeTarget {
  setAttribute(name: string, value: string): void;
}

export interface ThemeEnvironment {
  readonly storage: KeyValueStorage | null;
  /** The document element, or null where there is no document. */
  readonly root: AttributeTarget | null;
  /** The dark-scheme media query, or null where the platform cannot report one. */
  readonly colorScheme: ColorSchemeQuery | null;
}

/** The page's environment: local storage, the document element and the dark-scheme query. */
export function browserThemeEnvironment(storage: KeyValueStorage | null): ThemeEnvironment {
  let colorScheme: ColorSchemeQuery | null = null;
  try {
    colorScheme = typeof matchMedia === 'function' ? matchMedia(DARK_SCHEME_QUERY) : null;
  } catch {
    colorScheme = null;
  }
  return { storage, root: typeof document === 'undefined' ? null : document.documentElement, colorScheme };
}

/**
 * Owns the theme preference. Construct it before the first render: it writes data-theme at
 * once and installs the platform colour-scheme listener once (removed by `dispose`).
 */
export class ThemeController {
  private preference: ThemePreference;
  private platformDark: boolean;
  private lastSentDark: boolean | null = null;
  private sendWindowTheme: ((dark: boolean) => unknown) | null = null;
  private readonly listeners = new Listeners<[EffectiveTheme, ThemePreference]>();
  private readonly detachPlatform: () => void;

  constructor(private readonly env: ThemeEnvironment) {
    this.preference = parseThemePreference(readItem(env.storage, STORAGE_KEYS.theme));
    this.platformDark = env.colorScheme?.matches === true;
    this.writeAttribute();
    this.detachPlatform = this.listenToPlatform();
  }

  themePreference(): ThemePreference {
    return this.preference;
  }

  effectiveTheme(): EffectiveTheme {
    return resolveEffectiveTheme(this.preference, this.platformDark);
  }

  /** Stores the preference and applies it: data-theme, window theme, listeners. */
  setThemePreference(value: ThemePreference): void {
    this.preference = parseThemePreference(value);
    writeItem(this.env.storage, STORAGE_KEYS.theme, this.preference);
    this.apply();
  }

  /** Called with the new effective theme and preference after every change. */
  onThemeChange(listener: (theme: EffectiveTheme, preference: ThemePreference) => void): () => void {
    return this.listeners.add(listener);
  }

  /** Registers the host's window-theme call and sends the current dark flag at once. */
  setWindowThemeSender(send: ((dark: boolean) => unknown) | null): void {
    this.sendWindowTheme = send;
    this.sendDarkFlag();
  }

  dispose(): void {
    this.detachPlatform();
    this.listeners.clear();
    this.sendWindowTheme = null;
  }

  private apply(): void {
    this.writeAttribute();
    this.sendDarkFlag();
    this.listeners.emit(this.effectiveTheme(), this.preference);
  }

  private writeAttribute(): void {
    try {
      this.env.root?.setAttribute(THEME_ATTRIBUTE, this.effectiveTheme());
    } catch {
      // A detached or read-only root keeps its old theme.
    }
  }

  private sendDarkFlag(): void {
    const send = this.sendWindowTheme;
    if (!send) return;
    const dark = this.effectiveTheme() === 'dark';
    this.lastSentDark = dark;
    callIgnoringFailure(() => send(dark));
  }

  /**
   * The platform flag is always remembered, so that a later switch to "system" uses the current
   * scheme; while the preference is "system" a change of the shown theme is applied without storing.
   */
  private handlePlatformChange(dark: boolean): void {
    const before = this.effectiveTheme();
    this.platformDark = dark;
    if (this.preference !== 'system') return;
    if (this.effectiveTheme() !== before || this.lastSentDark !== dark) this.apply();
  }

  private listenToPlatform(): () => void {
    const query = this.env.colorScheme;
    if (!query) return () => undefined;
    const listener = (event: { matches: boolean }) => this.handlePlatformChange(event.matches === true);
    if (typeof query.addEventListener === 'function') {
      query.addEventListener('change', listener);
      return () => query.removeEventListener?.('change', listener);
    }
    if (typeof query.addListener === 'function') {
      query.addListener(listener);
      return () => query.removeListener?.(listener);
    }
    return () => undefined;
  }
}
