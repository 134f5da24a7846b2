import { describe, expect, it } from 'vitest';
import {
  fillPlaceholders,
  hasMessage,
  LANGUAGES,
  MESSAGE_KEYS,
  MessageCatalog,
  placeholderNames,
  translate,
} from './catalog';
import { MENU_IDS, menuLabels } from './menuLabels';

describe('message tables', () => {
  it('have exactly the same keys in both languages', () => {
    const zhKeys = Object.keys(MessageCatalog['zh-CN']).sort();
    const enKeys = Object.keys(MessageCatalog.en).sort();
    expect(enKeys).toEqual(zhKeys);
    expect(zhKeys).toHaveLength(535);
  });

  it('use dotted ids and give every key a non-empty text', () => {
    for (const key of MESSAGE_KEYS) {
      expect(key).toMatch(/^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9_]+)+$/);
      for (const lang of LANGUAGES) expect(MessageCatalog[lang][key].trim(), `${lang} ${key}`).not.toBe('');
    }
  });

  it('give each key the same placeholder set in both languages', () => {
    const mismatches = MESSAGE_KEYS.filter((key) => {
      const zh = placeholderNames(MessageCatalog['zh-CN'][key]).sort();
      const en = placeholderNames(MessageCatalog.en[key]).sort();
      return zh.join() !== en.join();
    });
    expect(mismatches).toEqual([]);
  });
});

describe('fillPlaceholders', () => {
  const cases: [string, string, Record<string, unknown> | undefined, string][] = [
    ['no vars: unchanged', 'Open {path} now', undefined, 'Open {path} now'],
    ['empty vars: unchanged', 'Open {path}', {}, 'Open {path}'],
    ['fills a known name', 'Open {path}', { path: '/a.md' }, 'Open /a.md'],
    ['fills every occurrence', '{n} of {n}', { n: 3 }, '3 of 3'],
    ['leaves unknown names', '{done}/{total}', { done: 1 }, '1/{total}'],
    ['values become text', '{a} {b} {c}', { a: 0, b: false, c: null }, '0 false null'],
    ['inherited keys are not values', '{toString}', {}, '{toString}'],
    ['no recursive filling', '{a}', { a: '{b}', b: 'x' }, '{b}'],
    ['dollar patterns stay literal', '{a}', { a: '$& $1' }, '$& $1'],
    ['non-names are not placeholders', '{ } {1x} {a-b}', { a: 'x' }, '{ } {1x} {a-b}'],
  ];
  it.each(cases)('%s', (_name, template, vars, expected) => {
    expect(fillPlaceholders(template, vars)).toBe(expected);
  });
});

describe('translate and hasMessage', () => {
  it('looks up, fills, and falls back to the key', () => {
    expect(translate('en', 'help.aboutVersion', { version: '0.10.0' })).toBe('Version 0.10.0');
    expect(translate('zh-CN', 'help.aboutVersion', { version: '0.10.0' })).toBe('版本 0.10.0');
    expect(translate('en', 'error.op.spawnWatch')).toBe('error.op.spawnWatch');
    expect(translate('zh-CN', 'settings.defaultAppPartial')).toBe('部分扩展名指向Inkora（{done}/{total}）');
  });

  it('knows only own keys', () => {
    expect(hasMessage('en', 'error.op.stat')).toBe(true);
    expect(hasMessage('en', 'error.op.spawnSearch')).toBe(false);
    expect(hasMessage('en', 'toString')).toBe(false);
    expect(hasMessage('zh-CN', '__proto__')).toBe(false);
  });
});

describe('menuLabels', () => {
  it('labels all 74 menu ids in each language', () => {
    expect(MENU_IDS).toHaveLength(74);
    for (const lang of LANGUAGES) {
      const labels = menuLabels(lang);
      expect(Object.keys(labels)).toEqual(MENU_IDS);
      for (const id of MENU_IDS) expect(labels[id]).not.toMatch(/^menu\./);
    }
  });

  it('maps ids whose key differs from the id', () => {
    const en = menuLabels('en');
    expect(en.close).toBe('Close Tab');
    expect(en.formatCode).toBe('Inline Code');
    expect(en.formatImage).toBe('Image Clean-up');
    expect(en.langZh).toBe('简体中文');
    expect(menuLabels('zh-CN').recentEmpty).toBe('（无最近文件）');
  });
});
