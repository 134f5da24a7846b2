import { describe, expect, it } from 'vitest';

import {
  baseName,
  displayPath,
  extensionOf,
  folderOf,
  isInsideFolder,
  isMarkdownPath,
  isOpenableTextPath,
  isPlainTextDocument,
  samePath,
  TEXT_EXTENSIONS,
} from './paths';

describe('baseName and folderOf', () => {
  it.each([
    ['/Users/ann/notes/a.md', 'a.md', '/Users/ann/notes'],
    ['C:\\docs\\b.txt', 'b.txt', 'C:\\docs'],
    ['C:/docs\\mixed/c.md', 'c.md', 'C:/docs\\mixed'],
    ['/a.md', 'a.md', '/'],
    ['C:\\a.md', 'a.md', 'C:\\'],
    ['C:/a.md', 'a.md', 'C:/'],
    ['\\\\?\\C:\\a.md', 'a.md', '\\\\?\\C:\\'],
    ['\\\\server\\share\\a.md', 'a.md', '\\\\server\\share'],
    ['a.md', 'a.md', ''],
    ['/notes/', '', '/notes'],
  ])('%s', (path, name, folder) => {
    expect(baseName(path)).toBe(name);
    expect(folderOf(path)).toBe(folder);
  });
});

describe('samePath', () => {
  it.each([
    ['/Users/Ann/A.md', '/users/ann/a.md', true],
    ['C:\\Docs\\a.md', 'c:/docs/a.md', true],
    ['\\\\?\\C:\\docs\\a.md', 'C:\\docs\\a.md', true],
    ['/notes/', '/notes', true],
    ['/notes//', '/NOTES', true],
    ['/notes/a.md', '/notes/b.md', false],
    ['/notes/a.md', '/notes/a.md/x', false],
  ])('%s vs %s', (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
    expect(samePath(b, a)).toBe(same);
  });
});

describe('isInsideFolder', () => {
  it.each([
    ['/notes/a.md', '/notes', true],
    ['/notes/a.md', '/notes/', true],
    ['/notes/deep/er/a.md', '/notes', true],
    ['/notes2/a.md', '/notes', false],
    ['/notes', '/notes', false],
    ['/a.md', '/', true],
    ['C:\\docs\\a.md', 'C:\\docs\\', true],
    ['C:\\docs\\a.md', 'C:\\', true],
    ['\\\\?\\C:\\docs\\a.md', 'C:\\docs', true],
    ['C:\\docs\\a.md', '\\\\?\\C:\\docs', true],
    ['C:\\other\\a.md', 'C:\\docs', false],
  ])('%s in %s', (path, folder, inside) => {
    expect(isInsideFolder(path, folder)).toBe(inside);
  });
});

describe('displayPath', () => {
  it.each([
    ['\\\\?\\UNC\\server\\share\\a.md', '\\\\server\\share\\a.md'],
    ['\\\\?\\C:\\docs\\a.md', 'C:\\docs\\a.md'],
    ['\\\\server\\share\\a.md', '\\\\server\\share\\a.md'],
    ['/Users/ann/a.md', '/Users/ann/a.md'],
  ])('%s', (path, shown) => {
    expect(displayPath(path)).toBe(shown);
  });
});

describe('document kinds', () => {
  it.each([
    // path, extension, markdown, openable
    ['/n/a.md', 'md', true, true],
    ['/n/A.MarkDown', 'markdown', true, true],
    ['/n/a.mdown', 'mdown', true, true],
    ['C:\\n\\a.MKD', 'mkd', true, true],
    ['/n/a.md.txt', 'txt', false, true],
    ['/n/app.log', 'log', false, true],
    ['/n/main.RS', 'rs', false, true],
    ['/n/photo.png', 'png', false, false],
    ['/n/archive.tar.gz', 'gz', false, false],
    ['/n/Makefile', '', false, true],
    ['/n/LICENSE', '', false, true],
    ['/n/.gitignore', '', false, true],
    ['/n/.env', '', false, true],
    ['/n/.env.local', 'local', false, true],
    ['/n/.envrc', '', false, true],
    ['/n/.hidden', '', false, false],
    ['/n/notes', '', false, false],
    ['/n.d/notes', '', false, false],
    ['/n/file.', '', false, false],
  ])('%s', (path, extension, markdown, openable) => {
    expect(extensionOf(path)).toBe(extension);
    expect(isMarkdownPath(path)).toBe(markdown);
    expect(isPlainTextDocument(path)).toBe(!markdown);
    expect(isOpenableTextPath(path)).toBe(openable);
  });

  it('treats an untitled document as Markdown', () => {
    expect(isPlainTextDocument(null)).toBe(false);
  });

  it('lists every Markdown extension among the text extensions, once each', () => {
    expect(new Set(TEXT_EXTENSIONS).size).toBe(TEXT_EXTENSIONS.length);
    expect(TEXT_EXTENSIONS.slice(0, 4)).toEqual(['md', 'markdown', 'mdown', 'mkd']);
    expect(TEXT_EXTENSIONS).toHaveLength(92);
  });
});
