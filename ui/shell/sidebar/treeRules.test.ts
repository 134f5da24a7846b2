import { describe, expect, test } from 'vitest';

import { sortDirEntries } from '../../host/common';
import type { DirEntry, FoundFile } from '../../host/types';
import { noteListOf, resolveNote } from './noteList';
import { clampSidebarWidth, storedCollapsed, storedWidth } from './sidebarFrame';
import { foldersBetween, rankFiles, relativeFolder, scannedFiles, treeRows, visibleEntries, type TreeListing } from './treeRules';

const dir = (path: string): DirEntry => ({ name: path.split('/').pop()!, path, isDir: true, hasMd: false });
const file = (path: string, hasMd = /\.(md|markdown)$/.test(path)): DirEntry => ({ name: path.split('/').pop()!, path, isDir: false, hasMd });
const found = (path: string, depth: number): FoundFile => ({ name: path.split('/').pop()!, path, depth }) as FoundFile;

describe('the tree order', () => {
  // The Chinese collation puts Han names first and, on a tie, a marked letter before the plain one.
  test('folders first, then names by the Chinese collation, ignoring case and accents, ties by the full comparison', () => {
    const entries = [file('/r/b.md'), file('/r/中文.md'), dir('/r/zeta'), file('/r/B.md'), file('/r/a.md'), file('/r/é.md'), dir('/r/Alpha'), file('/r/e.md')];
    expect(sortDirEntries(entries).map((entry) => entry.name)).toEqual(['Alpha', 'zeta', '中文.md', 'a.md', 'b.md', 'B.md', 'é.md', 'e.md']);
  });
});

describe('the rows of the tree', () => {
  test.each([
    // show all, names shown
    [false, ['docs', 'empty', 'a.md']],
    [true, ['docs', 'empty', 'a.md', 'pic.png']],
  ])('show all %s: folders always (never .git, node_modules, target, dist), other files only with show all', (showAll, names) => {
    const entries = [dir('/r/.git'), dir('/r/docs'), dir('/r/empty'), dir('/r/node_modules'), dir('/r/target'), dir('/r/dist'), file('/r/a.md'), file('/r/pic.png')];
    expect(visibleEntries(entries, showAll).map((entry) => entry.name)).toEqual(names);
  });

  test('expanded folders list their entries after them, with loading and error rows and the active file marked', () => {
    const listing: TreeListing = {
      children: new Map([
        ['/r', [dir('/r/a'), dir('/r/b'), dir('/r/c'), file('/r/top.md')]],
        ['/r/a', [dir('/r/a/deep'), file('/r/a/x.md'), file('/r/a/y.bin', false)]],
        ['/r/a/deep', [file('/r/a/deep/z.md')]],
      ]),
      expanded: new Set(['/r', '/r/a', '/r/a/deep', '/r/b', '/r/c']),
      loading: new Set(['/r/b']),
      errors: new Map([['/r/c', new Error('denied')]]),
    };
    const rows = treeRows('/r', listing, true, '/r/a/deep/z.md').map((row) =>
      row.kind === 'entry' ? `${row.depth}:${row.entry.name}${row.open ? ' open' : ''}${row.current ? ' current' : ''}${row.onPath ? ' on-path' : ''}${row.plain ? ' plain' : ''}` : `${row.depth}:${row.kind}`,
    );
    expect(rows).toEqual([
      '0:a open on-path',
      '1:deep open on-path',
      '2:z.md current',
      '1:x.md',
      '1:y.bin plain',
      '0:b open',
      '1:loading',
      '0:c open',
      '1:error',
      '0:top.md',
    ]);
  });

  test.each([
    ['/r', '/r/a/b/c.md', ['a', 'b']],
    ['/r/', '/r/c.md', []],
    ['/r', '/r', null],
    ['/r', '/rx/c.md', null],
    ['/r', '/other/c.md', null],
  ])('folders between %j and %j', (root, path, folders) => {
    expect(foldersBetween(root, path)).toEqual(folders);
  });

  test('the folder of a search hit relative to the root', () => {
    expect(relativeFolder('/r', '/r/a/b/c.md')).toBe('a / b');
    expect(relativeFolder('/r', '/r/c.md')).toBe('');
  });
});

describe('the file-name search', () => {
  test('ranks by score, then smaller depth, then name; files that do not match are dropped', () => {
    const files = scannedFiles([
      found('/r/readme.md', 0),
      found('/r/sub/x-rd.md', 1),
      found('/r/x-rd.md', 0),
      found('/r/notes.md', 0),
      found('/r/a/b/rd.md', 2),
      found('/r/a/rd.md', 1),
    ]);
    expect(rankFiles(files, 'rd').map((ranked) => ranked.file.path)).toEqual(['/r/a/rd.md', '/r/a/b/rd.md', '/r/x-rd.md', '/r/sub/x-rd.md', '/r/readme.md']);
    expect(rankFiles(files, 'zzz')).toEqual([]);
  });
});

describe('the note list', () => {
  test('one note per name without the text extension, the shallower file winning, sorted; blanks skipped', () => {
    const notes = noteListOf([found('/r/sub/Plan.md', 1), found('/r/Plan.markdown', 0), found('/r/zeta.TXT', 0), found('/r/.md', 0), found('/r/alpha.mkd', 0), found('/r/x/Plan.md', 1)]);
    expect(notes.map((note) => [note.name, note.path])).toEqual([
      ['alpha', '/r/alpha.mkd'],
      ['Plan', '/r/Plan.markdown'],
      ['zeta', '/r/zeta.TXT'],
    ]);
    expect(resolveNote(notes, 'plan')?.path).toBe('/r/Plan.markdown');
    expect(resolveNote(notes, 'missing')).toBeNull();
  });
});

describe('the sidebar width', () => {
  test.each([
    // width, window width, clamped
    [280, null, 280],
    [100, null, 200],
    [900, null, 520],
    [480, 800, 400],
    [480, 300, 200],
    [Number.NaN, 1400, 280],
    [Number.POSITIVE_INFINITY, 1400, 280],
  ])('%d in a window of %s is %d', (width, windowWidth, clamped) => {
    expect(clampSidebarWidth(width, windowWidth)).toBe(clamped);
  });

  test('the stored values', () => {
    expect([storedWidth('333'), storedWidth('abc'), storedWidth(null), storedWidth('')]).toEqual([333, 280, 280, 280]);
    expect(['1', 'true', '0', 'yes', null].map(storedCollapsed)).toEqual([true, true, false, false, false]);
  });
});
