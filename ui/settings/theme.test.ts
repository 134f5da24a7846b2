import { describe, expect, it, vi } from 'vitest';
import { parseThemePreference, resolveEffectiveTheme, ThemeController, type ColorSchemeQuery } from './theme';
import { MemoryStorage, throwingStorage } from './testStorage';
import { STORAGE_KEYS } from './storageKeys';

/** A dark-scheme media query whose answer the test flips. */
class FakeSchemeQuery implements ColorSchemeQuery {
  private readonly listeners = new Set<(event: { matches: boolean }) => void>();
  constructor(public matches: boolean) {}
  addEventListener(_type: 'change', listener: (event: { matches: boolean }) => void) {
    this.listeners.add(listener);
  }
  removeEventListener(_type: 'change', listener: (event: { matches: boolean }) => void) {
    this.listeners.delete(listener);
  }
  flip(matches: boolean) {
    this.matches = matches;
    for (const l of this.listeners) l({ matches });
  }
  get listenerCount() {
    return this.listeners.size;
  }
}

function setup(stored: string | null, platformDark: boolean) {
  const storage = new MemoryStorage();
  if (stored !== null) storage.setItem(STORAGE_KEYS.theme, stored);
  const root = { attrs: new Map<string, string>(), setAttribute(n: string, v: string) { this.attrs.set(n, v); } };
  const query = new FakeSchemeQuery(platformDark);
  const controller = new ThemeController({ storage, root, colorScheme: query });
  const sent: boolean[] = [];
  const changes: string[] = [];
  controller.onThemeChange((theme) => changes.push(theme));
  return { storage, root, query, controller, sent, changes, theme: () => root.attrs.get('data-theme') };
}

describe('effective theme', () => {
  it.each([
    ['system', false, 'light'],
    ['system', true, 'dark'],
    ['parchment', true, 'parchment'],
    ['dark', false, 'dark'],
    ['mint', true, 'mint'],
  ] as const)('%s with platform dark %s → %s', (pref, dark, expected) => {
    expect(resolveEffectiveTheme(pref, dark)).toBe(expected);
  });

  it('reads unknown stored values as "system"', () => {
    for (const value of ['light', 'Dark', '', null, 3]) expect(parseThemePreference(value)).toBe('system');
  });
});

describe('ThemeController', () => {
  it('writes data-theme before anything else and sends the flag when the sender registers', () => {
    const t = setup('garbage', true);
    expect(t.controller.themePreference()).toBe('system');
    expect(t.theme()).toBe('dark');
    t.controller.setWindowThemeSender((dark) => t.sent.push(dark));
    expect(t.sent).toEqual([true]);
  });

  it('stores and applies a new preference', () => {
    const t = setup(null, false);
    t.controller.setWindowThemeSender((dark) => t.sent.push(dark));
    t.controller.setThemePreference('dark');
    expect(t.storage.getItem(STORAGE_KEYS.theme)).toBe('dark');
    expect(t.theme()).toBe('dark');
    expect(t.sent).toEqual([false, true]);
    expect(t.changes).toEqual(['dark']);
  });

  it('follows the platform scheme live only while the preference is "system", without storing', () => {
    const t = setup('system', false);
    t.controller.setWindowThemeSender((dark) => t.sent.push(dark));
    t.query.flip(true);
    expect([t.theme(), t.sent, t.changes]).toEqual(['dark', [false, true], ['dark']]);
    expect(t.storage.getItem(STORAGE_KEYS.theme)).toBe('system');

    t.controller.setThemePreference('mint');
    t.query.flip(false);
    expect(t.theme()).toBe('mint');
    expect(t.changes).toEqual(['dark', 'mint']);
  });

  it('remembers a platform change made under a fixed theme for a later switch to "system"', () => {
    const t = setup('dark', false);
    t.controller.setWindowThemeSender((dark) => t.sent.push(dark));
    t.query.flip(true); // the flag equals the one last sent (true); still remembered
    t.controller.setThemePreference('system');
    expect(t.controller.effectiveTheme()).toBe('dark');
  });

  it('survives failing storage and a failing window-theme call', async () => {
    const query = new FakeSchemeQuery(false);
    const controller = new ThemeController({ storage: throwingStorage, root: null, colorScheme: query });
    const reject = vi.fn(() => Promise.reject(new Error('not built yet')));
    controller.setWindowThemeSender(reject);
    controller.setWindowThemeSender(() => {
      throw new Error('gone');
    });
    controller.setThemePreference('parchment');
    expect(controller.effectiveTheme()).toBe('parchment');
    await Promise.resolve();
    controller.dispose();
    expect(query.listenerCount).toBe(0);
  });

  it('works where the platform reports no colour scheme', () => {
    const controller = new ThemeController({ storage: null, root: null, colorScheme: null });
    expect(controller.effectiveTheme()).toBe('light');
  });
});
