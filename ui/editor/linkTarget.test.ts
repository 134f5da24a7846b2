import { describe, expect, it } from 'vitest';
import { linkTarget } from './linkTarget';

describe('link targets', () => {
  it.each([
    ['', { kind: 'unopenable', href: '' }],
    ['   ', { kind: 'unopenable', href: '   ' }],
    ['#intro', { kind: 'web', href: '#intro' }],
    [' HTTPS://x.org ', { kind: 'web', href: 'HTTPS://x.org' }],
    ['mailto:a@b.c', { kind: 'web', href: 'mailto:a@b.c' }],
    ['tel:+1', { kind: 'web', href: 'tel:+1' }],
    ['notes/a.md', { kind: 'local', path: 'notes/a.md' }],
    ['file:///tmp/a.md', { kind: 'local', path: 'file:///tmp/a.md' }],
    ['C:\\notes\\a.md', { kind: 'local', path: 'C:\\notes\\a.md' }],
    ['d:/a.md', { kind: 'local', path: 'd:/a.md' }],
    ['javascript:alert(1)', { kind: 'unopenable', href: 'javascript:alert(1)' }],
    ['ftp://x', { kind: 'unopenable', href: 'ftp://x' }],
  ])('sorts %j', (raw, expected) => {
    expect(linkTarget(raw)).toEqual(expected);
  });
});
