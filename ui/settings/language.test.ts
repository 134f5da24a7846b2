import { describe, expect, it } from 'vitest';
import { LanguageController, parseLanguagePreference, resolveUiLanguage } from './language';
import { MemoryStorage } from './testStorage';
import { STORAGE_KEYS } from './storageKeys';

describe('UI language', () => {
  it.each([
    ['auto', 'zh-TW', 'zh-CN'],
    ['auto', 'zh', 'zh-CN'],
    ['auto', 'ZH-hans-CN', 'zh-CN'],
    ['auto', 'en-GB', 'en'],
    ['auto', 'de', 'en'],
    ['auto', undefined, 'en'],
    ['zh-CN', 'en-US', 'zh-CN'],
    ['en', 'zh-CN', 'en'],
  ] as const)('%s with platform %s → %s', (pref, platform, expected) => {
    expect(resolveUiLanguage(pref, platform)).toBe(expected);
  });

  it('reads unknown stored values as "auto"', () => {
    for (const value of ['zh', 'EN', 'zh-TW', null]) expect(parseLanguagePreference(value)).toBe('auto');
  });
});

describe('LanguageController', () => {
  function setup(stored: string | null, platform: string) {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem(STORAGE_KEYS.locale, stored);
    const attrs = new Map<string, string>();
    let platformLanguage = platform;
    let notifyPlatform = () => {};
    const controller = new LanguageController({
      storage,
      root: { setAttribute: (n, v) => attrs.set(n, v) },
      platformLanguage: () => platformLanguage,
      onPlatformLanguageChange: (listener) => {
        notifyPlatform = listener;
        return () => (notifyPlatform = () => {});
      },
    });
    const changes: string[] = [];
    controller.onLanguageChange((lang) => changes.push(lang));
    const setPlatform = (value: string) => {
      platformLanguage = value;
      notifyPlatform();
    };
    return { storage, attrs, controller, changes, setPlatform };
  }

  it('resolves at start, sets lang and looks texts up in the current language', () => {
    const l = setup(null, 'zh-TW');
    expect(l.controller.uiLanguage()).toBe('zh-CN');
    expect(l.attrs.get('lang')).toBe('zh-CN');
    expect(l.controller.text('settings.title')).toBe('偏好设置');
  });

  it('stores a new preference, re-resolves and notifies', () => {
    const l = setup(null, 'zh-CN');
    l.controller.setLanguagePreference('en');
    expect(l.storage.getItem(STORAGE_KEYS.locale)).toBe('en');
    expect([l.controller.uiLanguage(), l.attrs.get('lang'), l.changes]).toEqual(['en', 'en', ['en']]);
    expect(l.controller.text('settings.conflict', { lang: 'flow' })).toContain('“flow”');
  });

  it('follows a platform language change only under "auto"', () => {
    const l = setup('auto', 'en-US');
    l.setPlatform('zh-HK');
    expect(l.changes).toEqual(['zh-CN']);
    l.controller.setLanguagePreference('en');
    l.setPlatform('zh-CN');
    expect(l.changes).toEqual(['zh-CN', 'en']);
  });
});
