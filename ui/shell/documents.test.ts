import { describe, expect, it } from 'vitest';

import { emptyBaseline, splitFrontMatter } from '../markdown/index';
import { defaultSettings } from '../settings/settings';
import {
  activeAfterCloseMany,
  canReuseActiveTab,
  classifyDrop,
  closeManyIds,
  currentBodySource,
  cycledIndex,
  indexAfterClose,
  joinForSave,
  moveTab,
  openLimitFor,
  pushReopen,
  recentMenuItems,
  resolveLink,
  tabIdCounter,
  windowTitle,
  type ActiveDocument,
  type DocumentTab,
} from './documents';

function tab(id: string, dirty = false, path: string | null = `/d/${id}.md`): DocumentTab {
  return { id, path, baseMtime: 0, sizeBytes: 0, dirty, raw: '', scrollTop: 0, parseFailed: false };
}

function active(change: Partial<ActiveDocument> = {}): ActiveDocument {
  return {
    path: null,
    baseMtime: 0,
    draft: { frontMatter: null, body: '' },
    styleSource: '',
    baseline: emptyBaseline(),
    sizeBytes: 0,
    plainText: false,
    dirty: false,
    ...change,
  };
}

describe('tabs', () => {
  it('numbers tabs from 1 upwards for the run', () => {
    const next = tabIdCounter();
    expect([next(), next(), next()]).toEqual(['tab-1', 'tab-2', 'tab-3']);
  });

  it.each([
    ['untitled, clean, empty', active(), true],
    ['untitled but dirty', active({ dirty: true }), false],
    ['untitled with text', active({ draft: { frontMatter: null, body: 'x' } }), false],
    ['untitled with front matter only', active({ draft: splitFrontMatter('---\na: 1\n---\n') }), false],
    ['a saved file', active({ path: '/a.md' }), false],
    ['no document', null, false],
  ])('reuses the active tab when it is %s: %s', (_name, doc, expected) => {
    expect(canReuseActiveTab(doc)).toBe(expected);
  });

  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [0, 1, 1, null],
  ])('cycling from %d by %d among %d lands on %s', (index, step, count, expected) => {
    expect(cycledIndex(index, step, count)).toBe(expected);
  });

  it.each([
    [1, 3, 1],
    [2, 3, 1],
    [0, 1, null],
  ])('closing index %d of %d activates index %s', (index, count, expected) => {
    expect(indexAfterClose(index, count)).toBe(expected);
  });

  it('moves a dragged tab to the drop target index', () => {
    const tabs = ['a', 'b', 'c', 'd'].map((id) => tab(id));
    expect(moveTab(tabs, 'a', 'c').map((t) => t.id)).toEqual(['b', 'c', 'a', 'd']);
    expect(moveTab(tabs, 'd', 'b').map((t) => t.id)).toEqual(['a', 'd', 'b', 'c']);
    expect(moveTab(tabs, 'b', 'b').map((t) => t.id)).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('closing several tabs', () => {
  const tabs = [tab('a'), tab('b', true), tab('c'), tab('d', true)];
  // The active tab 'c' is judged by its live flag (dirty), the others by their entries.
  const dirty = (t: DocumentTab) => (t.id === 'c' ? true : t.dirty);

  it.each([
    ['all', 'b', ['a', 'b', 'c', 'd']],
    ['others', 'b', ['a', 'c', 'd']],
    ['right', 'b', ['c', 'd']],
    ['right', 'd', []],
    ['unmodified', 'b', ['a']],
  ] as const)('%s from %s', (kind, clicked, ids) => {
    expect(closeManyIds(kind, tabs, clicked, dirty)).toEqual(ids);
  });

  it.each([
    [['c'], 'c', 'd'],
    [['c', 'd'], 'c', 'b'],
    [['a'], 'c', 'c'],
    [['a', 'b', 'c', 'd'], 'c', null],
  ])('closing %j with %s active leaves %s active', (closed, activeId, expected) => {
    expect(activeAfterCloseMany(tabs, new Set(closed), activeId)).toBe(expected);
  });
});

describe('reopen stack', () => {
  it('keeps the 12 newest paths, skipping untitled tabs', () => {
    let stack: string[] = [];
    for (let i = 1; i <= 14; i++) stack = pushReopen(stack, [`/d/${i}.md`, null]);
    expect(stack).toHaveLength(12);
    expect(stack[0]).toBe('/d/3.md');
    expect(stack[11]).toBe('/d/14.md');
  });
});

describe('joining for save', () => {
  it.each([
    ['no final break stays without one', { frontMatter: null, body: 'a' }, 'a'],
    ['trailing CRLF blank lines stay', { frontMatter: null, body: 'a\r\n\r\n\r\n' }, 'a\r\n\r\n\r\n'],
    ['front matter stays verbatim', splitFrontMatter('\uFEFF---\r\nt: 1\r\n...\r\nbody\n\n'), '\uFEFF---\r\nt: 1\r\n...\r\nbody\n\n'],
    ['an empty body writes nothing', { frontMatter: null, body: '' }, ''],
    ['a body of line breaks writes nothing', { frontMatter: null, body: '\n\n' }, ''],
  ])('%s', (_name, draft, text) => {
    expect(joinForSave(draft)).toBe(text);
  });

  it('an unclosed front matter belongs to the body', () => {
    expect(splitFrontMatter('---\ntitle: x\nbody\n')).toEqual({ frontMatter: null, body: '---\ntitle: x\nbody\n' });
  });
});

describe('the current body', () => {
  const base = { parseFailed: false, mode: 'edit', hasSourceText: false, hasRichEditor: true, lastEditedSource: false, dirty: false };
  it.each([
    ['clean rich document', {}, 'draft'],
    ['dirty rich document', { dirty: true }, 'rich'],
    ['source mode', { mode: 'source', hasSourceText: true, dirty: true }, 'source'],
    ['parse failure', { parseFailed: true, mode: 'mixed', hasSourceText: true }, 'source'],
    ['mixed after a source edit', { mode: 'mixed', hasSourceText: true, lastEditedSource: true, dirty: true }, 'source'],
    ['mixed after a rich edit', { mode: 'mixed', hasSourceText: true, dirty: true }, 'rich'],
    ['plain text without a rich editor', { hasRichEditor: false, hasSourceText: true }, 'source'],
    ['nothing to read', { hasRichEditor: false }, 'none'],
  ])('%s', (_name, change, expected) => {
    expect(currentBodySource({ ...base, ...change })).toBe(expected);
  });
});

describe('titles and the recent submenu', () => {
  it('titles the window by the active name', () => {
    expect(windowTitle(null, 'Untitled')).toBe('Inkora');
    expect(windowTitle({ path: null }, 'Untitled')).toBe('Untitled');
    expect(windowTitle({ path: 'C:\\notes\\a.md' }, 'Untitled')).toBe('a.md');
  });

  it('labels shared base names with their folder and skips invalid entries', () => {
    const item = (path: string, valid = true) => ({ path, mtime: 0, openedAt: 0, valid });
    expect(recentMenuItems([item('/w/a/readme.md'), item('/w/b/readme.md'), item('/w/c.md'), item('/gone/c.md', false)])).toEqual([
      { id: 'recent:/w/a/readme.md', label: 'readme.md — a' },
      { id: 'recent:/w/b/readme.md', label: 'readme.md — b' },
      { id: 'recent:/w/c.md', label: 'c.md' },
    ]);
  });
});

describe('open limits and drops', () => {
  it('uses the Markdown limit for Markdown paths and the text limit otherwise', () => {
    const settings = defaultSettings();
    expect(openLimitFor('/a/b.MD', settings)).toBe(20 * 1_048_576);
    expect(openLimitFor('/a/b.log', settings)).toBe(100 * 1_048_576);
  });

  it('sorts dropped paths into documents, images and the rest', () => {
    expect(classifyDrop(['/a.md', '/b.TXT', '/c.png', '/d.pdf', '/e.markdown', '/f.JPEG', '/g'])).toEqual({
      documents: ['/a.md', '/b.TXT', '/e.markdown'],
      images: ['/c.png', '/f.JPEG'],
      rejected: ['/d.pdf', '/g'],
    });
  });
});

describe('links', () => {
  it.each([
    ['https://example.com/x', '/d/a.md', { kind: 'external', url: 'https://example.com/x' }],
    ['  mailto:me@example.com ', '/d/a.md', { kind: 'external', url: 'mailto:me@example.com' }],
    ['#Intro', '/d/a.md', { kind: 'anchor', anchor: 'Intro' }],
    ['b.md', '/d/a.md', { kind: 'document', path: '/d/b.md', anchor: null }],
    ['./sub/../c.md#Part', '/d/a.md', { kind: 'document', path: '/d/c.md', anchor: 'Part' }],
    ['../../../up.md', '/d/a.md', { kind: 'document', path: '/up.md', anchor: null }],
    ['my%20notes.md', '/d/a.md', { kind: 'document', path: '/d/my notes.md', anchor: null }],
    ['..\\x.txt', 'C:\\w\\d\\a.md', { kind: 'document', path: 'C:\\w\\x.txt', anchor: null }],
    ['/abs/Makefile', '/d/a.md', { kind: 'document', path: '/abs/Makefile', anchor: null }],
    ['file:///tmp/n%C3%A9.md', null, { kind: 'document', path: '/tmp/né.md', anchor: null }],
    ['file:///C:/w/a.md', null, { kind: 'document', path: 'C:/w/a.md', anchor: null }],
    ['../welcome.md', 'notes/tour.md', { kind: 'document', path: 'welcome.md', anchor: null }],
    ['b.md', null, { kind: 'refused' }],
    ['picture.png', '/d/a.md', { kind: 'refused' }],
    ['javascript:alert(1)', '/d/a.md', { kind: 'refused' }],
    ['', '/d/a.md', { kind: 'refused' }],
  ])('%s from %s', (href, docPath, expected) => {
    expect(resolveLink(href, docPath)).toEqual(expected);
  });
});
