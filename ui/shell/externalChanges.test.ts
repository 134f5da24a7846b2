import { describe, expect, it, test } from 'vitest';

import { presentation, watchRecord } from './externalChanges';
import { settle, testShell, until } from './testShell';

describe('what a watcher event records', () => {
  const doc = { path: '/w/a.md', ownMtimes: [50, 100], acknowledgedMtime: 300 as number | null };
  const event = (change: Partial<{ path: string; exists: boolean; mtime: number | null }>) => ({ path: '/w/a.md', exists: true, mtime: 200, size: 5, ...change });

  test.each([
    ['an outside write', event({}), doc, false, { kind: 'modified', source: 'watch', mtime: 200 }],
    ['the application\'s own write', event({ mtime: 100 }), doc, false, null],
    ['the earlier of two quick writes of the application, reported late', event({ mtime: 50 }), doc, false, null],
    ['the outside version the user kept', event({ mtime: 300 }), doc, false, null],
    ['a later outside write after one was kept', event({ mtime: 400 }), doc, false, { kind: 'modified', source: 'watch', mtime: 400 }],
    ['the file removed', event({ exists: false, mtime: null }), doc, false, { kind: 'deleted', source: 'watch', mtime: null }],
    ['another file', event({ path: '/w/b.md' }), doc, false, null],
    ['an untitled document', event({}), { ...doc, path: null }, false, null],
    ['no document', event({}), null, false, null],
    ['a reload running', event({}), doc, true, null],
  ])('%s', (_what, change, watched, reloading, record) => {
    expect(watchRecord(change, watched, reloading)).toEqual(record);
  });

  test.each([
    ['modified', 'watch', { kind: 'ask' }],
    ['modified', 'save', { kind: 'banner', actions: ['reload', 'overwrite', 'saveAs'], emphasised: 'overwrite' }],
    ['deleted', 'watch', { kind: 'banner', actions: ['keep', 'saveAs'], emphasised: 'saveAs' }],
    ['deleted', 'save', { kind: 'banner', actions: ['keep', 'saveAs'], emphasised: 'saveAs' }],
  ] as const)('a %s record from %s is shown as %j', (kind, source, shown) => {
    expect(presentation({ kind, source, mtime: null })).toEqual(shown);
  });
});

async function openOne(path = '/w/a.txt', text = 'one\n') {
  const { controller, files } = testShell();
  files.put(path, text);
  expect(await controller.openPath(path)).toBe(true);
  return { controller, files, view: controller.testView() };
}

describe('answering an outside change', () => {
  it('a save of the application never asks; an outside write asks, and Reload reads the file clean', async () => {
    const { controller, files, view } = await openOne();
    controller.sourceChanged('one two\n');
    const release = files.holdWrites();
    const saving = controller.save(false);
    await settle();
    // The watcher sees the write before its answer is back.
    release();
    await settle();
    files.reportChange('/w/a.txt');
    expect(await saving).toBe(true);
    await settle();
    expect(view.prompt()).toBeNull();
    expect(view.conflict()).toBeNull();

    files.put('/w/a.txt', 'from outside\n');
    files.reportChange('/w/a.txt');
    expect(await until(() => view.prompt())).toEqual({ kind: 'reload', name: 'a.txt', dirty: false });
    view.answer('reload');
    await until(() => view.sourceText() === 'from outside\n', 'the reloaded text');
    expect(view.conflict()).toBeNull();
    expect(view.tabs()[0]!.dirty).toBe(false);
    // The next save writes over the reloaded version without a conflict.
    controller.sourceChanged('from outside, edited\n');
    expect(await controller.save(false)).toBe(true);
    expect(files.text('/w/a.txt')).toBe('from outside, edited\n');
  });

  it('the earlier of two quick saves, reported after the later one came back, does not ask', async () => {
    const { controller, files, view } = await openOne();
    controller.sourceChanged('one two\n');
    const release = files.holdWrites();
    const first = controller.save(false);
    await settle();
    controller.sourceChanged('one two three\n');
    const second = controller.save(false);
    release();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(files.writes.map((write) => write.text)).toEqual(['one two\n', 'one two three\n']);
    files.fileChanged?.({ path: '/w/a.txt', exists: true, mtime: files.writes[0]!.mtime!, size: 8 });
    files.reportChange('/w/a.txt');
    await settle();
    expect(view.prompt()).toBeNull();
    expect(view.conflict()).toBeNull();
  });

  it('Keep leaves the edits; the same outside version does not ask again, a second outside edit does', async () => {
    const { controller, files, view } = await openOne();
    controller.sourceChanged('mine\n');
    files.put('/w/a.txt', 'theirs\n');
    files.reportChange('/w/a.txt');
    expect(await until(() => view.prompt())).toEqual({ kind: 'reload', name: 'a.txt', dirty: true });
    view.answer('cancel');
    await settle();
    expect(view.conflict()).toBeNull();
    expect(view.sourceText()).toBe('mine\n');
    files.reportChange('/w/a.txt');
    await settle();
    expect(view.prompt()).toBeNull();

    files.put('/w/a.txt', 'theirs again\n');
    files.reportChange('/w/a.txt');
    expect(await until(() => view.prompt())).toMatchObject({ kind: 'reload', dirty: true });
    view.answer('cancel');
  });

  it('a refused save offers Overwrite, which writes the editor text over the outside version', async () => {
    const { controller, files, view } = await openOne();
    controller.sourceChanged('mine\n');
    files.put('/w/a.txt', 'theirs\n');
    expect(await controller.save(false)).toBe(false);
    expect(view.conflict()).toMatchObject({ kind: 'modified', source: 'save', mtime: files.mtime('/w/a.txt') });
    expect(view.status()).toEqual({ key: 'app.externalChange' });
    expect(await controller.external.run('overwrite')).toBe(true);
    expect(files.text('/w/a.txt')).toBe('mine\n');
    expect(view.conflict()).toBeNull();
    expect(view.tabs()[0]!.dirty).toBe(false);
  });

  it('a deleted file is recorded for the banner, and Keep clears it', async () => {
    const { controller, files, view } = await openOne();
    files.files.delete('/w/a.txt');
    files.reportChange('/w/a.txt');
    await until(() => view.conflict());
    expect(view.conflict()).toEqual({ kind: 'deleted', source: 'watch', mtime: null });
    expect(view.prompt()).toBeNull();
    controller.external.keep();
    expect(view.conflict()).toBeNull();
  });
});
