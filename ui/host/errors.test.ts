import { describe, expect, it } from 'vitest';

import { errorSentence, FsFailure, type Messages } from './errors';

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
    const e = new FsFailure('conflict', 'changed', { expected: '1', actual: '2' }, 2);
    expect(e.name).toBe('FsFailure');
    expect(e.actualMtime).toBe(2);
    expect(errorSentence(e, messages)).toBe('The file changed on disk (expected mtime 1, found 2)');
  });
});
