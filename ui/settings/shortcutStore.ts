/**
 * The user's shortcut overrides with their resolved bindings. Every change is stored at once
 * ("inkora.shortcuts.v1", removed when empty), resolved again and announced to subscribers.
 */
import { Listeners } from './listeners';
import {
  loadShortcutOverrides,
  normalizeOverrides,
  resolveBindings,
  saveShortcutOverrides,
  withOverride,
  type ResolvedBindings,
  type ShortcutId,
  type ShortcutOverrides,
} from './shortcuts';
import type { KeyValueStorage } from './storage';

export class ShortcutStore {
  private current: ShortcutOverrides;
  private resolved: ResolvedBindings;
  private readonly listeners = new Listeners<[ResolvedBindings]>();

  constructor(private readonly storage: KeyValueStorage | null) {
    this.current = loadShortcutOverrides(storage);
    this.resolved = resolveBindings(this.current);
  }

  overrides(): ShortcutOverrides {
    return this.current;
  }

  bindings(): ResolvedBindings {
    return this.resolved;
  }

  /** Replaces every override (normalised), stores them and notifies subscribers. */
  setOverrides(next: ShortcutOverrides): void {
    this.current = normalizeOverrides(next);
    this.resolved = resolveBindings(this.current);
    saveShortcutOverrides(this.storage, this.current);
    this.listeners.emit(this.resolved);
  }

  /** Sets one entry's binding; null (or its default) removes the override. */
  setBinding(id: ShortcutId, binding: string | null): void {
    this.setOverrides(withOverride(this.current, id, binding));
  }

  /** Removes every override. */
  restoreDefaults(): void {
    this.setOverrides({});
  }

  /** Called with the resolved bindings after every change; returns the unsubscribe function. */
  subscribe(listener: (bindings: ResolvedBindings) => void): () => void {
    return this.listeners.add(listener);
  }
}
