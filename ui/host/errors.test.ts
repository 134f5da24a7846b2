import { describe, expect, it } from 'vitest';

import { conflictVars, errorSentence, FsFailure, type Messages } from './errors';

const table: Record<string, string> = {
  'error.not_found': 'Path not found: {path}',
  'error.conflict': 'The file changed on disk (expected mtime {expected}, found {actual})',
  'error.io': '{operation} failed: {detail}',
  'error.too_large': 'File too large ({size} bytes, limit {limit}): {path}',
  'error.op.renameTemp': 'Replace target file',
};

const messages: Messages = {
  has: (key) => key in table,
  t: (key, vars = {}) =>
    (table[key] ?? key).replace(/\{(\w+)\}/g, (m, name: string) =>
      Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : m,
    ),
};

describe('errorSentence', () => {
  it.each([
    ['known code with vars', { code: 'not_found', message: 'host text', vars: { path: '/a.md' } }, 'Path not found: /a.md'],
    ['unknown code keeps the host message', { code: 'weird', message: '主机消息', vars: {} }, '主机消息'],
    [
      'io with a localised operation',
      { code: 'io', message: 'x', vars: { operation: 'renameTemp', detail: 'disk full' } },
      'Replace target file failed: disk full',
    ],
    [
      'io with an operation the catalogue lacks shows the raw word',
      { code: 'io', message: 'x', vars: { operation: 'spawnWatch', detail: 'no threads' } },
      'spawnWatch failed: no threads',
    ],
    ['io without detail', { code: 'io', message: 'x', vars: { operation: 'stat' } }, 'stat failed: '],
    ['plain string rejection', 'invalid arguments for command fs_read: missing key path', 'invalid arguments for command fs_read: missing key path'],
    ['placeholders without values stay', { code: 'too_large', message: 'x', vars: { size: '9' } }, 'File too large (9 bytes, limit {limit}): {path}'],
    ['missing vars object', { code: 'not_found', message: 'x' }, 'Path not found: {path}'],
    ['an object without text code is converted to text', { code: 4, message: 'm' }, '[object Object]'],
  ])('%s', (_name, error, sentence) => {
    expect(errorSentence(error, messages)).toBe(sentence);
  });

  it('reads the UI error object like a host error', () => {
    const e = new FsFailure('not_found', 'gone', { path: '/b.md' }, 2);
    expect(e.name).toBe('FsFailure');
    expect(e.actualMtime).toBe(2);
    expect(errorSentence(e, messages)).toBe('Path not found: /b.md');
  });

  it('writes the times of a conflict as local dates and times in the UI language', () => {
    const vars = { expected: '1798621662320', actual: '1798621962000' };
    const sentence = errorSentence({ code: 'conflict', message: 'x', vars }, { ...messages, language: () => 'en' });
    const shown = conflictVars(vars, 'en');
    expect(sentence).toBe(`The file changed on disk (expected mtime ${shown.expected}, found ${shown.actual})`);
    expect(sentence).not.toMatch(/\d{10}/);
  });
});

describe('conflictVars', () => {
  it.each([
    ['en', { expected: '1798621662320', actual: '1798621962000' }, { expected: 'Dec 30, 2026, 9:07:42 AM', actual: 'Dec 30, 2026, 9:12:42 AM' }],
    ['zh-CN', { expected: '1798621662320', actual: '1798621962000' }, { expected: '2026年12月30日 9:07:42', actual: '2026年12月30日 9:12:42' }],
    ['en', { expected: '1798621662320', actual: '1798621662900' }, { expected: 'Dec 30, 2026, 9:07:42.320 AM', actual: 'Dec 30, 2026, 9:07:42.900 AM' }],
    ['en', { expected: '0', actual: 'soon', path: '/a.md' }, { expected: 'Jan 1, 1970, 12:00:00 AM', actual: 'soon', path: '/a.md' }],
    ['en', { actual: '99999999999999999999' }, { actual: '99999999999999999999' }],
  ])('%s %j', (language, vars, shown) => {
    expect(conflictVars(vars, language, 'UTC')).toEqual(shown);
  });
});
