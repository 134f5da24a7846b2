import { describe, expect, it } from 'vitest';

import { settle, testShell, until } from './testShell';

/** A shell with `paths` open (the last one active), each holding "<name> one\n". */
async function withOpen(...paths: string[]) {
  const shell = testShell();
  for (const path of paths) {
    shell.files.put(path, `${path} one\n`);
    expect(await shell.controller.openPath(path)).toBe(true);
  }
  const { controller, files } = shell;
  const view = controller.testView();
  const entry = (path: string) => view.tabs().find((tab) => tab.path === path)!;
  const idOf = (path: string) => entry(path).id;
  // Typing in the source editor (plain text documents show only that one).
  const type = (text: string) => controller.sourceChanged(text);
  /** Saves "<path> one two", typing " three" while the write is held; resolves with the save's result. */
  const saveWhileTyping = async (path: string) => {
    type(`${path} one two\n`);
    const release = files.holdWrites();
    const saving = controller.save(false);
    await settle();
    type(`${path} one two three\n`);
    release();
    return saving;
  };
  return { controller, files, view, entry, idOf, type, saveWhileTyping };
}

describe('edits made while a save is on its way', () => {
  it('typing during a save keeps the document dirty, and the next save writes the new text', async () => {
    const { controller, files, view, saveWhileTyping } = await withOpen('/w/a.txt');
    expect(await saveWhileTyping('/w/a.txt')).toBe(true);
    expect(files.text('/w/a.txt')).toBe('/w/a.txt one two\n');
    expect(view.tabs()[0]!.dirty).toBe(true);
    expect(controller.hasUnsavedTabs()).toBe(true);

    expect(await controller.save(false)).toBe(true);
    expect(files.text('/w/a.txt')).toBe('/w/a.txt one two three\n');
    expect(view.tabs()[0]!.dirty).toBe(false);
    expect(view.status()).toBeNull();
  });

  it('switching tabs during a save leaves the saved tab clean with the new time; its next save succeeds', async () => {
    const { controller, files, view, entry, idOf, type } = await withOpen('/w/a.txt', '/w/b.txt');
    expect(await controller.activateTab(idOf('/w/a.txt'))).toBe(true);
    type('/w/a.txt one two\n');
    const release = files.holdWrites();
    const saving = controller.save(false);
    await settle();
    expect(await controller.activateTab(idOf('/w/b.txt'))).toBe(true);
    release();
    expect(await saving).toBe(true);
    expect(files.text('/w/a.txt')).toBe('/w/a.txt one two\n');
    expect(entry('/w/a.txt')).toMatchObject({ dirty: false });
    expect(controller.getState().tabs.find((tab) => tab.path === '/w/a.txt')!.baseMtime).toBe(files.mtime('/w/a.txt'));

    expect(await controller.activateTab(idOf('/w/a.txt'))).toBe(true);
    expect(view.tabs().find((tab) => tab.path === '/w/a.txt')!.dirty).toBe(false);
    type('/w/a.txt one two three\n');
    expect(await controller.save(false)).toBe(true);
    expect(view.conflict()).toBeNull();
    expect(controller.getState().error).toBeNull();
    expect(files.text('/w/a.txt')).toBe('/w/a.txt one two three\n');
  });

  it('closing a tab with an edit made during a save asks first', async () => {
    const { controller, view, saveWhileTyping } = await withOpen('/w/a.txt');
    await saveWhileTyping('/w/a.txt');
    const closing = controller.closeTab(view.activeId()!);
    expect(await until(() => controller.getState().prompt)).toMatchObject({ kind: 'unsaved', name: 'a.txt' });
    controller.answerPrompt('cancel');
    await closing;
    expect(view.tabs()).toHaveLength(1);
  });

  it('a second save pressed while the first is on its way writes after it, without a false conflict', async () => {
    const { controller, files, view, type } = await withOpen('/w/a.txt');
    type('/w/a.txt one two\n');
    const release = files.holdWrites();
    const first = controller.save(false);
    await settle();
    type('/w/a.txt one two three\n');
    const second = controller.save(false);
    await settle();
    release();
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(view.conflict()).toBeNull();
    expect(files.text('/w/a.txt')).toBe('/w/a.txt one two three\n');
    expect(view.tabs()[0]!.dirty).toBe(false);
  });
});
