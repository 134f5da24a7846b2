import { describe, expect, it } from 'vitest';

import { dropNameList, formatByteCount, formatSize, recentAge } from './format';

const KB = 1024;
const MB = KB * KB;

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [99.94 * KB, '99.9 KB'],
    [100 * KB, '100 KB'],
    [1023 * KB, '1023 KB'],
    [MB - 1, '1.0 MB'],
    [120 * MB, '120 MB'],
    [20 * MB, '20.0 MB'],
    [25 * MB, '25.0 MB'],
    [3.25 * MB * KB, '3.3 GB'],
    [2 * MB * MB, '2.0 TB'],
    [5000 * MB * MB, '5000 TB'],
    [-1, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
  ])('%d bytes', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('formatByteCount', () => {
  it.each([
    [1048576, 'en', '1,048,576'],
    [1048576, 'zh-CN', '1,048,576'],
    [12, 'en', '12'],
  ])('%d in %s', (bytes, language, text) => {
    expect(formatByteCount(bytes, language)).toBe(text);
  });
});

describe('recentAge', () => {
  const now = Date.UTC(2024, 5, 15, 12, 0, 0);
  const s = 1000;
  const min = 60 * s;
  const hr = 60 * min;
  const day = 24 * hr;

  it.each([
    [0, { key: 'recent.justNow', n: 0 }],
    [59 * s, { key: 'recent.justNow', n: 59 }],
    [60 * s, { key: 'recent.minutesAgo', n: 1 }],
    [59 * min + 59 * s, { key: 'recent.minutesAgo', n: 59 }],
    [hr, { key: 'recent.hoursAgo', n: 1 }],
    [23 * hr + 59 * min, { key: 'recent.hoursAgo', n: 23 }],
    [day, { key: 'recent.daysAgo', n: 1 }],
    [29 * day + 23 * hr, { key: 'recent.daysAgo', n: 29 }],
    [-5 * min, { key: 'recent.justNow', n: 0 }],
  ])('%d ms ago', (ago, expected) => {
    expect(recentAge(now - ago, now, 'en')).toEqual(expected);
  });

  it('gives the local date from 30 days on', () => {
    const openedAt = now - 30 * day;
    expect(recentAge(openedAt, now, 'en')).toEqual({ date: new Date(openedAt).toLocaleDateString('en') });
    expect(recentAge(openedAt, now, 'zh-CN')).toEqual({ date: new Date(openedAt).toLocaleDateString('zh-CN') });
  });
});

describe('dropNameList', () => {
  it.each([
    [[], ''],
    [['/a/one.md'], 'one.md'],
    [['/a/one.md', 'C:\\b\\two.png', 'three.txt'], 'one.md, two.png, three.txt'],
    [['/1.x', '/2.x', '/3.x', '/4.x', '/5.x'], '1.x, 2.x, 3.x, …(+2)'],
  ])('%j', (paths, text) => {
    expect(dropNameList(paths, ', ')).toBe(text);
  });

  it('uses the joiner of the language for the summary too', () => {
    expect(dropNameList(['/1', '/2', '/3', '/4'], '、')).toBe('1、2、3、…(+1)');
  });
});
