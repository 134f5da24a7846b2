import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FsFailure } from '../../host/errors';
import { changeCounts, COMPARE_LIMIT, normaliseSide, overviewMarks, textToApply, visibleShare } from './compareRules';
import { CompareSession, STALE_CHECK_MS, type CompareParts, type TabText } from './compareSession';

describe('the sides of a comparison', () => {
  test.each([
    // text, ignore trailing whitespace, ignore final newline, compared as
    ['\uFEFFa\r\nb\r\n', false, false, 'a\nb\n'],
    ['a  \nb\t\n c \t', true, false, 'a\nb\n c'],
    ['a\nb\n', false, true, 'a\nb'],
    ['a\nb\n\n', false, true, 'a\nb\n'],
    ['a \r\n', true, true, 'a'],
  ])('%j (trailing %s, final %s) is compared as %j', (text, ignoreTrailingWhitespace, ignoreFinalNewline, compared) => {
    expect(normaliseSide(text, { ignoreTrailingWhitespace, ignoreFinalNewline })).toBe(compared);
  });

  test.each([
    // panel text, the document's text, applied
    ['a\nb\n', 'x\r\ny\r\n', 'a\r\nb\r\n'],
    ['a\nb\n', 'x\ny\n', 'a\nb\n'],
    ['\uFEFFa\r\nb', 'x\ny', 'a\nb'],
  ])('%j applied to a document of %j is %j', (panel, original, applied) => {
    expect(textToApply(panel, original)).toBe(applied);
  });

  test('the overview places each change by its lines against the longer side', () => {
    const chunks = [
      // two lines replaced by three at line 11 of the current side
      { removed: 2, added: 3, targetLine: 11, currentLine: 11 },
      // one line added at line 51
      { removed: 0, added: 1, targetLine: 49, currentLine: 51 },
      // four lines deleted: placed by the target side, where they are
      { removed: 4, added: 0, targetLine: 191, currentLine: 195 },
    ];
    expect(overviewMarks(chunks, 200, 150)).toEqual([
      { ordinal: 1, top: 0.05, height: 0.015, kind: 'is-mod' },
      { ordinal: 2, top: 0.25, height: 0.015, kind: 'is-add' },
      { ordinal: 3, top: 0.95, height: 0.02, kind: 'is-del' },
    ]);
    // A change over most of a short text keeps its own height; an empty text counts as one line.
    expect(overviewMarks([{ removed: 1, added: 3, targetLine: 1, currentLine: 1 }], 1, 4)[0]).toMatchObject({ top: 0, height: 0.75 });
    expect(overviewMarks([{ removed: 1, added: 0, targetLine: 1, currentLine: 1 }], 0, 0)[0]).toMatchObject({ top: 0, height: 1 });
    // A one-line change on the last line ends with the strip.
    expect(overviewMarks([{ removed: 0, added: 1, targetLine: 200, currentLine: 200 }], 199, 200)[0]).toMatchObject({ top: 0.985, height: 0.015 });
  });

  test.each([
    // scroll top, content height, box height, visible share
    [0, 1000, 250, { top: 0, height: 0.25 }],
    [500, 1000, 250, { top: 0.5, height: 0.25 }],
    // scrolled past the end (elastic scrolling) stays inside the strip
    [900, 1000, 250, { top: 0.75, height: 0.25 }],
    // nothing scrolls: the whole strip
    [0, 200, 400, { top: 0, height: 1 }],
    [0, 0, 0, { top: 0, height: 1 }],
  ])('scrolled to %d of %d in a box of %d shows %j', (scrollTop, scrollHeight, clientHeight, share) => {
    expect(visibleShare(scrollTop, scrollHeight, clientHeight)).toEqual(share);
  });

  test('counts of the changes', () => {
    expect(changeCounts([{ added: 2, removed: 1 }, { added: 0, removed: 3 }, { added: 1, removed: 0 }])).toEqual({ changes: 3, added: 3, removed: 4 });
    expect(changeCounts([])).toEqual({ changes: 0, added: 0, removed: 0 });
  });
});

function session(over: Partial<CompareParts> = {}, files: Record<string, { content: string; mtime: number }> = {}) {
  const statuses: string[] = [];
  const errors: unknown[] = [];
  const tabs: TabText[] = [];
  const parts: CompareParts = {
    host: {
      read: async (path) => {
        const file = files[path];
        if (!file) throw new FsFailure('not_found', path);
        if (file.content === 'BAD') throw new FsFailure('invalid_utf8', path);
        return { content: file.content, mtime: file.mtime, size: file.content.length };
      },
      stat: async (path) => ({ path, isDir: false, mtime: files[path]!.mtime, size: 0 }),
    },
    active: () => ({ path: '/w/a.md', name: 'a.md' }),
    currentText: () => 'current\n',
    otherTab: ({ id, path }) => tabs.find((tab) => (id ? tab.id === id : tab.path === path)) ?? null,
    sentence: (error) => `sentence of ${String(error)}`,
    setStatus: (key) => statuses.push(key),
    showError: (error) => errors.push(error),
    ...over,
  };
  return { compare: new CompareSession(parts), statuses, errors, tabs, files };
}

describe('opening a comparison', () => {
  test('with the disk version: both texts, names and the time read', async () => {
    const { compare } = session({}, { '/w/a.md': { content: 'disk\n', mtime: 5 } });
    await compare.open({ kind: 'disk' });
    expect(compare.get()).toMatchObject({ status: 'ready', source: 'disk', current: 'current\n', target: 'disk\n', targetName: 'a.md', targetMtime: 5, stale: false });
  });

  test.each([
    ['an untitled document with its disk version', { active: () => ({ path: null, name: 'Untitled' }) }, { kind: 'disk' as const }, { reason: 'unsaved' }],
    ['a target that is not UTF-8', {}, { kind: 'file' as const, path: '/w/bad.md' }, { reason: 'notUtf8', vars: { path: '/w/bad.md' } }],
    ['a missing target', {}, { kind: 'file' as const, path: '/w/none.md' }, { reason: 'readFailed' }],
    ['a text above the limit', { currentText: () => 'x'.repeat(COMPARE_LIMIT + 1) }, { kind: 'disk' as const }, { reason: 'tooLarge', vars: { limit: COMPARE_LIMIT } }],
  ])('%s is a problem', async (_what, over, target, problem) => {
    const { compare } = session(over, { '/w/a.md': { content: 'disk\n', mtime: 5 }, '/w/bad.md': { content: 'BAD', mtime: 1 } });
    await compare.open(target);
    expect(compare.get()).toMatchObject({ status: 'problem', ...problem });
  });

  test('a file open in another tab is compared with that tab\'s unsaved text; the own path means the disk', async () => {
    const { compare, tabs } = session({}, { '/w/b.md': { content: 'b on disk\n', mtime: 1 }, '/w/a.md': { content: 'disk\n', mtime: 5 } });
    tabs.push({ id: 'tab-2', path: '/w/b.md', name: 'b.md', raw: 'b unsaved\n' });
    await compare.open({ kind: 'file', path: '/w/b.md' });
    expect(compare.get()).toMatchObject({ status: 'ready', source: 'file', target: 'b unsaved\n', targetMtime: null });
    compare.close();
    await compare.open({ kind: 'file', path: '/w/a.md' });
    expect(compare.get()).toMatchObject({ status: 'ready', source: 'disk', target: 'disk\n' });
  });

  test('no document: a status message, the panel stays closed', async () => {
    const { compare, statuses } = session({ active: () => null });
    await compare.open({ kind: 'disk' });
    expect(compare.get().status).toBe('closed');
    expect(statuses).toEqual(['export.noDocument']);
  });
});

describe('a comparison with the disk', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('turns stale when the file\'s time changes, and its reload keeps the panel\'s edited text', async () => {
    const { compare, files, statuses } = session({}, { '/w/a.md': { content: 'disk\n', mtime: 5 } });
    await compare.open({ kind: 'disk' });
    await vi.advanceTimersByTimeAsync(STALE_CHECK_MS * 2);
    expect(compare.get()).toMatchObject({ stale: false });
    files['/w/a.md'] = { content: 'disk, newer\n', mtime: 9 };
    await vi.advanceTimersByTimeAsync(STALE_CHECK_MS);
    expect(compare.get()).toMatchObject({ stale: true });
    await compare.reloadTarget('edited in the panel\n');
    expect(compare.get()).toMatchObject({ status: 'ready', stale: false, current: 'edited in the panel\n', target: 'disk, newer\n', targetMtime: 9 });
    expect(statuses).toEqual(['diff.reloaded']);
    compare.dispose();
  });

  test('an answer that arrives after the panel was closed is dropped', async () => {
    let release!: () => void;
    const { compare } = session({}, {});
    (compare as unknown as { parts: CompareParts }).parts.host.read = () =>
      new Promise((resolve) => (release = () => resolve({ content: 'late\n', mtime: 1, size: 5 })));
    const opening = compare.open({ kind: 'disk' });
    expect(compare.get().status).toBe('loading');
    compare.close();
    release();
    await opening;
    expect(compare.get().status).toBe('closed');
  });
});
