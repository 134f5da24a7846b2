import { describe, expect, it } from 'vitest';
import { defaultSettings, limitBytes, loadSettings, normalizeSettings, saveSettings, type Settings } from './settings';
import { parseLimitInput, parseMarginInput } from './fields';
import { FullStorage, MemoryStorage, throwingStorage } from './testStorage';
import { STORAGE_KEYS } from './storageKeys';

const defaults = defaultSettings();

describe('normalizeSettings', () => {
  // [case, stored object, field, expected value of that field]
  const cases: [string, unknown, keyof Settings, unknown][] = [
    ['margin: missing → automatic', {}, 'editorMargin', null],
    ['margin: in range', { editorMargin: 48 }, 'editorMargin', 48],
    ['margin: rounded', { editorMargin: 47.6 }, 'editorMargin', 48],
    ['margin: 0 kept', { editorMargin: 0 }, 'editorMargin', 0],
    ['margin: -0.4 rounds to 0', { editorMargin: -0.4 }, 'editorMargin', 0],
    ['margin: 240.4 rounds into range', { editorMargin: 240.4 }, 'editorMargin', 240],
    ['margin: above range', { editorMargin: 241 }, 'editorMargin', null],
    ['margin: negative', { editorMargin: -8 }, 'editorMargin', null],
    ['margin: text', { editorMargin: '48' }, 'editorMargin', null],
    ['margin: NaN-like', { editorMargin: 'NaN' }, 'editorMargin', null],
    ['margin: boolean', { editorMargin: true }, 'editorMargin', null],
    ['fontScale: valid', { fontScale: 'xlarge' }, 'fontScale', 'xlarge'],
    ['fontScale: unknown', { fontScale: 'huge' }, 'fontScale', 'normal'],
    ['fontScale: wrong case', { fontScale: 'Large' }, 'fontScale', 'normal'],
    ['fontScale: number', { fontScale: 2 }, 'fontScale', 'normal'],
    ['modelViewer: false kept', { modelViewer: false }, 'modelViewer', false],
    ['modelViewer: text', { modelViewer: 'false' }, 'modelViewer', true],
    ['modelViewer: 0', { modelViewer: 0 }, 'modelViewer', true],
    ['markdownLimit: valid', { markdownLimitMB: 64 }, 'markdownLimitMB', 64],
    ['markdownLimit: rounded', { markdownLimitMB: 1.5 }, 'markdownLimitMB', 2],
    ['markdownLimit: 0', { markdownLimitMB: 0 }, 'markdownLimitMB', 20],
    ['markdownLimit: 0.4 rounds below range', { markdownLimitMB: 0.4 }, 'markdownLimitMB', 20],
    ['markdownLimit: upper bound', { markdownLimitMB: 10240 }, 'markdownLimitMB', 10240],
    ['markdownLimit: above', { markdownLimitMB: 10241 }, 'markdownLimitMB', 20],
    ['markdownLimit: Infinity', { markdownLimitMB: Infinity }, 'markdownLimitMB', 20],
    ['markdownLimit: text', { markdownLimitMB: '30' }, 'markdownLimitMB', 20],
    ['textLimit: valid', { textLimitMB: 1 }, 'textLimitMB', 1],
    ['textLimit: null', { textLimitMB: null }, 'textLimitMB', 100],
    ['textLimit: negative', { textLimitMB: -5 }, 'textLimitMB', 100],
  ];
  it.each(cases)('%s', (_name, stored, field, expected) => {
    expect(normalizeSettings(stored)[field]).toEqual(expected);
  });

  it('defaults every field of a non-object', () => {
    for (const stored of [null, undefined, 42, 'x', [], [{ fontScale: 'large' }]]) {
      expect(normalizeSettings(stored)).toEqual(defaults);
    }
  });

  it('keeps valid fields when others are invalid', () => {
    const read = normalizeSettings({ fontScale: 'huge', markdownLimitMB: 0, editorMargin: 32, modelViewer: false, textLimitMB: 7 });
    expect(read).toEqual({ ...defaults, editorMargin: 32, modelViewer: false, textLimitMB: 7 });
  });

  it('reads engines by id: unknown and repeated ids dropped, missing ones defaulted, table order', () => {
    const read = normalizeSettings({
      engines: [
        { id: 'flowchart', langs: ['Flow', 'FC'], enabled: false },
        { id: 'plantuml', langs: ['puml'], enabled: true },
        { id: 'flowchart', langs: ['other'], enabled: true },
        'mermaid',
        { id: 'echarts', langs: [], enabled: 'yes' },
      ],
    });
    expect(read.engines).toEqual([
      { id: 'mermaid', langs: ['mermaid'], enabled: true },
      { id: 'echarts', langs: ['echarts'], enabled: true },
      { id: 'flowchart', langs: ['flow', 'fc'], enabled: false },
    ]);
  });

  it('gives an engine its default aliases when none survive normalisation', () => {
    const read = normalizeSettings({ engines: [{ id: 'mermaid', langs: ['-x', ' ', 7], enabled: true }] });
    expect(read.engines[0].langs).toEqual(['mermaid']);
    expect(normalizeSettings({ engines: [{ id: 'mermaid', langs: 'mermaid,mmd' }] }).engines[0].langs).toEqual(['mermaid']);
  });
});

describe('loading and saving', () => {
  it('round-trips through storage in field order', () => {
    const storage = new MemoryStorage();
    const settings: Settings = { ...defaults, editorMargin: 16, fontScale: 'large', textLimitMB: 5 };
    expect(saveSettings(storage, settings)).toBe(true);
    expect(loadSettings(storage)).toEqual(settings);
    expect(Object.keys(JSON.parse(storage.getItem(STORAGE_KEYS.settings)!))).toEqual([
      'engines',
      'editorMargin',
      'fontScale',
      'modelViewer',
      'markdownLimitMB',
      'textLimitMB',
    ]);
  });

  it('reads defaults from missing, throwing or corrupt storage and loses failed writes silently', () => {
    const corrupt = new MemoryStorage();
    corrupt.setItem(STORAGE_KEYS.settings, '{"fontScale": "large",');
    expect(loadSettings(corrupt)).toEqual(defaults);
    expect(loadSettings(null)).toEqual(defaults);
    expect(loadSettings(throwingStorage)).toEqual(defaults);
    expect(saveSettings(throwingStorage, defaults)).toBe(false);
    expect(saveSettings(new FullStorage(), defaults)).toBe(false);
    expect(saveSettings(null, defaults)).toBe(false);
  });

  it('converts limits to bytes', () => {
    expect(limitBytes(20)).toBe(20 * 1_048_576);
  });
});

describe('typed number fields', () => {
  const limitCases: [string, number | null][] = [
    ['20', 20],
    [' 12.4 ', 12],
    ['12.5', 13],
    ['0', null],
    ['0.4', null],
    ['10240', 10240],
    ['10241', null],
    ['', null],
    ['abc', null],
    ['-3', null],
  ];
  it.each(limitCases)('limit %j → %j', (text, expected) => {
    expect(parseLimitInput(text)).toBe(expected);
  });

  it('treats an empty margin as automatic and refuses out-of-range margins', () => {
    expect(parseMarginInput('')).toEqual({ value: null });
    expect(parseMarginInput('  ')).toEqual({ value: null });
    expect(parseMarginInput('40')).toEqual({ value: 40 });
    expect(parseMarginInput('250')).toBeNull();
    expect(parseMarginInput('x')).toBeNull();
  });
});
