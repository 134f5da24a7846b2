import { beforeEach, describe, expect, it, vi } from 'vitest';

import { createBrowserClient, FS_STORAGE_KEY, normalizeVirtualPath } from './browserClient';
import { firstMatch } from './browserSearch';
import type { HostClient, SearchResultsEvent } from './types';

function client(extra: Parameters<typeof createBrowserClient>[0] = { t: (k) => k }): HostClient {
  return createBrowserClient(extra);
}

function seedFiles(files: Record<string, string>) {
  const fs: Record<string, { content: string; mtime: number; size: number }> = {};
  for (const [p, content] of Object.entries(files)) fs[p] = { content, mtime: 1000, size: content.length };
  localStorage.setItem(FS_STORAGE_KEY, JSON.stringify(fs));
}

beforeEach(() => localStorage.clear());

describe('browser fallback files', () => {
  it('seeds sample documents when storage is empty or unreadable', async () => {
    localStorage.setItem(FS_STORAGE_KEY, '{not json');
    const host = client();
    const entries = await host.listDir('');
    expect(entries.some((e) => e.name === 'welcome.md' && e.hasMd)).toBe(true);
    expect((await host.read('welcome.md')).content).toContain('# Welcome');
  });

  it('rejects a stale write as a conflict and leaves the file alone', async () => {
    seedFiles({ 'a.md': 'one' });
    const host = client();
    const first = await host.write('a.md', 'two', 1000);
    await expect(host.write('/a.md', 'three', 1000)).rejects.toMatchObject({
      name: 'FsFailure',
      code: 'conflict',
      actualMtime: first.mtime,
      vars: { expected: '1000', actual: String(first.mtime) },
    });
    expect((await host.read('a.md')).content).toBe('two');
  });

  it('answers not_found for stat of an unknown path, and read creates it empty', async () => {
    seedFiles({});
    const host = client();
    await expect(host.stat('missing.md')).rejects.toMatchObject({ code: 'not_found', vars: { path: 'missing.md' } });
    expect((await host.read('missing.md')).content).toBe('');
    expect((await host.stat('missing.md')).size).toBe(0);
  });

  it('normalises paths', () => {
    expect(normalizeVirtualPath('\\notes\\a.md/')).toBe('notes/a.md');
  });

  it('lists and scans without the skipped folders', async () => {
    seedFiles({
      'B.md': '',
      'a.md': '',
      'z/c.md': '',
      'node_modules/x.md': '',
      'z/.git/y.md': '',
      'z/dist/k.md': '',
      'notes.txt': '',
    });
    const host = client();
    expect((await host.listDir('')).map((e) => e.name)).toEqual(['z', 'a.md', 'B.md', 'notes.txt']);
    const scan = await host.searchDir('', true);
    expect(scan.files.map((f) => [f.path, f.depth])).toEqual([
      ['a.md', 1],
      ['B.md', 1],
      ['z/c.md', 2],
    ]);
  });

  it('downloads writeBytes with the type of its extension', async () => {
    const download = vi.fn();
    const host = client({ t: (k) => k, download });
    await host.writeBytes('out/report.docx', 'AAE=');
    await host.writeBytes('', 'AAE=');
    expect(download.mock.calls.map((c) => [c[0], c[1], [...c[2]]])).toEqual([
      ['report.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', [0, 1]],
      ['inkora-export', 'application/octet-stream', [0, 1]],
    ]);
  });

  it('keeps one recent entry per path, newest first, at most 20', async () => {
    const host = client();
    for (let i = 0; i < 25; i++) await host.recentPush(`d/${i}.md`);
    await host.recentPush('D\\\\3.md'.replace('\\\\', '//'));
    const items = await host.recentPush('d/3.MD');
    expect(items).toHaveLength(20);
    expect(items[0].path).toBe('d/3.MD');
    expect(items.filter((i) => i.path.toLowerCase().replace(/\/+/g, '/') === 'd/3.md')).toHaveLength(1);
  });

  it('answers the unsupported operations without failing', async () => {
    const host = client();
    expect(await host.readImage('a.png', null)).toBeNull();
    expect(await host.copyImage('x')).toBe(false);
    expect((await host.assocStatus()).supported).toBe(false);
    await expect(host.exportPdf('a.pdf')).rejects.toBe('direct PDF export is not available in a browser');
  });
});

describe('browser fallback content search', () => {
  it('reports the first matching line per file in sorted order and stops at 1000 files', async () => {
    const files: Record<string, string> = { 'skip.json': 'needle' };
    for (let i = 0; i < 1005; i++) files[`f${String(i).padStart(4, '0')}.md`] = `x\nneedle ${i}\nneedle again`;
    seedFiles(files);
    const host = client();
    const events: SearchResultsEvent[] = [];
    await host.onSearchResults((e) => events.push(e));
    await host.searchContent(7, '', 'NEEDLE', false);
    await vi.waitFor(() => expect(events.at(-1)?.done).toBe(true), { timeout: 5000 });
    const matches = events.flatMap((e) => e.matches);
    expect(matches).toHaveLength(1000);
    expect(matches[0]).toMatchObject({ path: 'f0000.md', line: 2, column: 1, text: 'needle 0', hitStart: 0, hitEnd: 6 });
    expect(events.at(-1)).toMatchObject({ id: 7, truncated: true });
  });

  it('cuts long lines to 400 characters around the hit, counting code points', () => {
    const line = '字'.repeat(500) + 'hit' + '😀'.repeat(500);
    const m = firstMatch('a.md', line, 'hit', true)!;
    expect(m.column).toBe(501);
    expect(m.text.startsWith('…')).toBe(true);
    expect(m.text.endsWith('…')).toBe(true);
    expect(Array.from(m.text)).toHaveLength(402);
    expect(Array.from(m.text).slice(m.hitStart, m.hitEnd).join('')).toBe('hit');
    expect(m.hitStart).toBe(81);
  });

  it('sends nothing after cancel', async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i < 700; i++) files[`f${i}.md`] = 'w\n'.repeat(1500);
    seedFiles(files);
    const host = client();
    const events: SearchResultsEvent[] = [];
    await host.onSearchResults((e) => {
      events.push(e);
      void host.cancelSearch();
    });
    await host.searchContent(1, '', 'zzz', false);
    await vi.waitFor(() => expect(events.length).toBeGreaterThan(0));
    await new Promise((ok) => setTimeout(ok, 150));
    expect(events).toHaveLength(1);
    expect(events[0].done).toBe(false);
  });
});

describe('browser fallback first visit', () => {
  it('lists the seeded samples as recent files, once', async () => {
    const host = client();
    const items = await host.recentList();
    expect(items.map((i) => i.path)).toEqual(['welcome.md', 'notes/markdown-tour.md', 'notes/diagrams-and-math.md', 'notes/tasks.md']);
    await host.recentRemove('welcome.md');
    expect((await client().recentList()).map((i) => i.path)).not.toContain('welcome.md');
  });
});
