/**
 * The current `Settings` with its derived values. Every change is normalised, stored at once
 * and announced to subscribers together with the previous value.
 */
import { fenceLanguageMap, type FenceLanguageMap } from './engines';
import { fontScaleInfo, type FontScaleInfo } from './fontScale';
import { Listeners } from './listeners';
import { defaultSettings, loadSettings, normalizeSettings, saveSettings, type Settings } from './settings';
import type { KeyValueStorage } from './storage';

export class SettingsStore {
  private current: Settings;
  private fenceMap: FenceLanguageMap;
  private readonly listeners = new Listeners<[Settings, Settings]>();

  constructor(private readonly storage: KeyValueStorage | null) {
    this.current = loadSettings(storage);
    this.fenceMap = fenceLanguageMap(this.current.engines);
  }

  settings(): Settings {
    return this.current;
  }

  /** Fence language → engine, for the previews and the exports. */
  fenceLanguages(): FenceLanguageMap {
    return this.fenceMap;
  }

  /** Text sizes of the current font scale. */
  fontScaleValues(): FontScaleInfo {
    return fontScaleInfo(this.current.fontScale);
  }

  /** Replaces the settings (normalised), stores them and notifies subscribers. */
  update(next: Settings): void {
    const previous = this.current;
    this.current = normalizeSettings(next);
    this.fenceMap = fenceLanguageMap(this.current.engines);
    saveSettings(this.storage, this.current);
    this.listeners.emit(this.current, previous);
  }

  /** Resets every field of `Settings` to its default (language, theme and shortcuts are separate). */
  restoreDefaults(): void {
    this.update(defaultSettings());
  }

  /** Called with (next, previous) after every change; returns the unsubscribe function. */
  subscribe(listener: (next: Settings, previous: Settings) => void): () => void {
    return this.listeners.add(listener);
  }
}
