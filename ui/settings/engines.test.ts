import { describe, expect, it } from 'vitest';
import {
  aliasConflicts,
  defaultEngineSettings,
  engineForFence,
  fenceLanguageMap,
  fenceMapSignature,
  formatAliases,
  normalizeAliases,
  parseAliasText,
  type EngineSetting,
} from './engines';
import { previewsNeedRefresh } from './applySettings';
import { defaultSettings } from './settings';

describe('alias normalisation', () => {
  const cases: [string, string, string[]][] = [
    ['trims, lower-cases and drops duplicates', 'Mermaid, mmd , mmd', ['mermaid', 'mmd']],
    ['drops an alias starting with a hyphen', '-flow, flow', ['flow']],
    ['keeps + . _ - after the first character', 'c++, x.y, a_b, a-b', ['c++', 'x.y', 'a_b', 'a-b']],
    ['drops other characters', 'a/b, ü, +x, _x, .x, a b', ['a', 'b']],
    ['splits at full-width commas, blanks and line breaks', 'one，two\tthree\nfour\u3000five', ['one', 'two', 'three', 'four', 'five']],
    ['empty text gives no aliases', ' ,， ', []],
  ];
  it.each(cases)('%s', (_name, text, expected) => {
    expect(parseAliasText(text)).toEqual(expected);
  });

  it('keeps at most 16 aliases and ignores non-texts', () => {
    const many = Array.from({ length: 20 }, (_, i) => `l${i}`);
    expect(normalizeAliases(many)).toEqual(many.slice(0, 16));
    expect(normalizeAliases([1, null, 'ok', {}])).toEqual(['ok']);
  });

  it('shows aliases joined by a comma and a blank', () => {
    expect(formatAliases(['mermaid', 'mmd'])).toBe('mermaid, mmd');
  });
});

describe('fence-language map and conflicts', () => {
  const engines = (mermaid: string[], echarts: string[], flowchart: string[], enabled = [true, true, true]): EngineSetting[] => [
    { id: 'mermaid', langs: mermaid, enabled: enabled[0] },
    { id: 'echarts', langs: echarts, enabled: enabled[1] },
    { id: 'flowchart', langs: flowchart, enabled: enabled[2] },
  ];

  it('maps the default aliases', () => {
    const map = fenceLanguageMap(defaultEngineSettings());
    expect([...map]).toEqual([
      ['mermaid', 'mermaid'],
      ['echarts', 'echarts'],
      ['flow', 'flowchart'],
    ]);
    expect(engineForFence(map, '  FLOW ')).toBe('flowchart');
    expect(engineForFence(map, 'js')).toBeNull();
  });

  it('gives a shared alias to the earlier engine and lists it once as a conflict', () => {
    const shared = engines(['mermaid', 'flow'], ['echarts'], ['flow']);
    expect(engineForFence(fenceLanguageMap(shared), 'flow')).toBe('mermaid');
    expect(aliasConflicts(shared)).toEqual(['flow']);
  });

  it('follows table order even when the stored list is in another order', () => {
    const shared = engines(['x'], ['echarts'], ['x']).reverse();
    expect(engineForFence(fenceLanguageMap(shared), 'x')).toBe('mermaid');
  });

  it('ignores disabled engines for both the map and the conflicts', () => {
    const shared = engines(['mermaid', 'flow'], ['echarts'], ['flow'], [false, true, true]);
    expect(engineForFence(fenceLanguageMap(shared), 'flow')).toBe('flowchart');
    expect(engineForFence(fenceLanguageMap(shared), 'mermaid')).toBeNull();
    expect(aliasConflicts(shared)).toEqual([]);
  });

  it('refreshes previews only when the alias pairs or the model switch change', () => {
    const base = defaultSettings();
    const reordered = { ...base, engines: [...base.engines].reverse() };
    const renamed = { ...base, engines: engines(['mermaid', 'mmd'], ['echarts'], ['flow']) };
    expect(fenceMapSignature(fenceLanguageMap(reordered.engines))).toBe(fenceMapSignature(fenceLanguageMap(base.engines)));
    expect(previewsNeedRefresh(base, reordered)).toBe(false);
    expect(previewsNeedRefresh(base, { ...base, fontScale: 'large' })).toBe(false);
    expect(previewsNeedRefresh(base, renamed)).toBe(true);
    expect(previewsNeedRefresh(base, { ...base, modelViewer: false })).toBe(true);
  });
});
