import { describe, expect, it } from 'vitest';

import { REOPEN_LIMIT } from './documents';
import { HEAD_CHARS } from './bodyParser';
import { FakeFiles, parserWithWorkers, settle, testShell, until } from './testShell';

const MIB = 1024 * 1024;

function shellWith(files: Record<string, string | { content: string; size: number }>) {
  const fake = new FakeFiles();
  for (const [path, file] of Object.entries(files)) {
    if (typeof file === 'string') fake.put(path, file);
    else fake.put(path, file.content, file.size);
  }
  const shell = testShell(fake);
  return { ...shell, view: shell.controller.testView() };
}

describe('the size prompt', () => {
  it('asks above the limit of the document kind; cancel leaves the tabs as they were', async () => {
    const { controller, view } = shellWith({
      '/w/big.md': { content: '# big\n', size: 25 * MIB },
      '/w/big.log': { content: 'log\n', size: 25 * MIB },
      '/w/small.md': '# small\n',
    });
    expect(await controller.openPath('/w/small.md')).toBe(true);

    const cancelled = controller.openPath('/w/big.md');
    expect(await until(() => controller.getState().prompt)).toEqual({ kind: 'tooLarge', path: '/w/big.md', size: 25 * MIB, limit: 20 * MIB });
    controller.answerPrompt('cancel');
    expect(await cancelled).toBe(false);
    expect(view.tabs().map((tab) => tab.path)).toEqual(['/w/small.md']);

    const continued = controller.openPath('/w/big.md');
    await until(() => controller.getState().prompt);
    controller.answerPrompt('continue');
    expect(await continued).toBe(true);
    expect(controller.getState().prompt).toBeNull();

    // The text limit (100 MiB) applies to other text files: no prompt.
    expect(await controller.openPath('/w/big.log')).toBe(true);
    expect(view.tabs().map((tab) => tab.path)).toEqual(['/w/small.md', '/w/big.md', '/w/big.log']);
  });

  it('a second size prompt answers the one still open with cancel', async () => {
    const { controller, view } = shellWith({
      '/w/one.md': { content: '# one\n', size: 30 * MIB },
      '/w/two.md': { content: '# two\n', size: 30 * MIB },
    });
    const first = controller.openPath('/w/one.md');
    await until(() => controller.getState().prompt);
    const second = controller.openPath('/w/two.md');
    expect(await first).toBe(false);
    expect(await until(() => controller.getState().prompt)).toMatchObject({ path: '/w/two.md' });
    controller.answerPrompt('continue');
    expect(await second).toBe(true);
    expect(view.tabs().map((tab) => tab.path)).toEqual(['/w/two.md']);
  });
});

describe('Save As between Markdown and plain text', () => {
  it('Markdown to text forces source mode; back to Markdown says so and brings the rich editor back', async () => {
    const { controller, files, view } = shellWith({ '/w/a.md': '# Title\n\nBody text.\n' });
    await controller.openPath('/w/a.md');
    expect(view.mode()).toBe('edit');

    files.saveAnswers.push('/w/a.txt');
    expect(await controller.save(true)).toBe(true);
    expect(files.saveDefaults).toEqual(['/w/a.md']);
    expect(files.text('/w/a.txt')).toBe('# Title\n\nBody text.\n');
    expect(view.status()).toEqual({ key: 'app.savedAsPlainText' });
    expect(view.mode()).toBe('source');
    expect(controller.getState().active).toMatchObject({ path: '/w/a.txt', plainText: true, dirty: false });
    expect(view.tabs()).toHaveLength(1);

    files.saveAnswers.push('/w/b.md');
    expect(await controller.save(true)).toBe(true);
    expect(files.text('/w/b.md')).toBe('# Title\n\nBody text.\n');
    expect(view.status()).toEqual({ key: 'app.savedAsMarkdown' });
    expect(controller.getState().active).toMatchObject({ path: '/w/b.md', plainText: false, dirty: false });
    await until(() => controller.getState().richDoc, 'the rich document');
  });

  it('an untitled document asks with "Untitled.md"; a cancelled dialog writes nothing', async () => {
    const { controller, files } = shellWith({});
    controller.newDocument();
    expect(await controller.save(false)).toBe(false);
    expect(files.saveDefaults).toEqual(['未命名.md']);
    expect(files.writes).toEqual([]);
    files.saveAnswers.push('/w/new.md');
    expect(await controller.save(false)).toBe(true);
    expect(files.text('/w/new.md')).toBe('');
    expect(controller.getState().active).toMatchObject({ path: '/w/new.md', dirty: false });
  });
});

/** Three open text documents, the first two with unsaved edits; the third is active. */
async function threeTabs() {
  const shell = shellWith({ '/w/a.txt': 'a\n', '/w/b.txt': 'b\n', '/w/c.txt': 'c\n' });
  const { controller } = shell;
  const view = controller.testView();
  for (const name of ['a', 'b', 'c']) await controller.openPath(`/w/${name}.txt`);
  const idOf = (name: string) => view.tabs().find((tab) => tab.path === `/w/${name}.txt`)!.id;
  for (const name of ['a', 'b']) {
    await controller.activateTab(idOf(name));
    controller.sourceChanged(`${name} edited\n`);
  }
  await controller.activateTab(idOf('c'));
  return { ...shell, idOf };
}

describe('closing several unsaved tabs', () => {
  it('Close All with Save All saves every unsaved tab in tab order and closes them all', async () => {
    const { controller, files, view, idOf } = await threeTabs();
    const closing = controller.closeMany('all', idOf('c'));
    expect(await until(() => controller.getState().prompt)).toEqual({ kind: 'closeMany', count: 2, names: 'a.txt、b.txt' });
    controller.answerPrompt('save');
    await closing;
    expect(files.writes.map((write) => [write.path, write.text])).toEqual([
      ['/w/a.txt', 'a edited\n'],
      ['/w/b.txt', 'b edited\n'],
    ]);
    expect(view.tabs()).toEqual([]);
    expect(view.reopen()).toEqual(['/w/a.txt', '/w/b.txt', '/w/c.txt']);
    expect(view.status()).toEqual({ key: 'app.noFile' });
  });

  it('closing the window asks for each unsaved tab in turn; a cancel keeps it open with the first answered', async () => {
    const { controller, files, view, idOf } = await threeTabs();
    await controller.activateTab(idOf('b'));
    const request = files.closeRequested!();
    expect(await until(() => controller.getState().prompt)).toEqual({ kind: 'unsaved', name: 'b.txt' });
    controller.answerPrompt('save');
    expect(await until(() => (controller.getState().prompt?.kind === 'unsaved' && view.activeId() === idOf('a') ? controller.getState().prompt : null))).toEqual({
      kind: 'unsaved',
      name: 'a.txt',
    });
    controller.answerPrompt('cancel');
    expect(await request).toBe(true);
    expect(files.text('/w/b.txt')).toBe('b edited\n');
    expect(files.text('/w/a.txt')).toBe('a\n');
    expect(view.tabs().map((tab) => [tab.path, tab.dirty])).toEqual([
      ['/w/a.txt', true],
      ['/w/b.txt', false],
      ['/w/c.txt', false],
    ]);

    // Asked again, with "Don't Save" for the one left: the window may close, and a later request passes.
    const again = files.closeRequested!();
    await until(() => controller.getState().prompt);
    controller.answerPrompt('dontSave');
    expect(await again).toBe(false);
    expect(await files.closeRequested!()).toBe(false);
  });

  it('closing tabs one after the other keeps the newest paths for reopening, and reopens the newest', async () => {
    const paths = Array.from({ length: REOPEN_LIMIT + 2 }, (_, i) => `/w/n${i}.txt`);
    const { controller, view } = shellWith(Object.fromEntries(paths.map((path) => [path, 'x\n'])));
    for (const path of paths) await controller.openPath(path);
    while (view.activeId()) await controller.closeTab(view.activeId()!);
    expect(view.reopen()).toEqual([...paths.slice(0, REOPEN_LIMIT)].reverse());
    expect(await controller.reopenClosedTab()).toBe(true);
    expect(view.tabs().map((tab) => tab.path)).toEqual(['/w/n0.txt']);
  });
});

describe('a long document opened from its first blocks', () => {
  /** Front matter, then sections well past four heads, in CR LF. */
  const raw = `---\r\ntitle: Long\r\n---\r\n${Array.from({ length: 2000 }, (_, i) => `## Part ${i}\r\n\r\nText ${i} with a reference [x] and more words.\r\n`).join('\r\n')}\r\n[x]: https://example.com\r\n`;

  it('shows the head read-only and clean; a save asked before the rest waits for it and writes the file as read', async () => {
    expect(raw.length).toBeGreaterThan(4 * HEAD_CHARS);
    const { parser, workers } = parserWithWorkers({ holdWhole: true });
    const { controller, files } = testShell(new FakeFiles(), parser);
    const view = controller.testView();
    files.put('/w/long.md', raw);
    expect(await controller.openPath('/w/long.md')).toBe(true);
    const head = controller.getState();
    expect(head.richWaitsForRest).toBe(true);
    expect(head.richDoc!.childCount).toBeLessThan(1000);
    expect(head.richDoc!.firstChild!.textContent).toBe('Part 0');
    expect(view.documentLoaded()).toBe(false);
    expect(view.status()).toEqual({ key: 'app.loadingRest' });

    expect(await controller.save(false)).toBe(true);
    files.saveAnswers.push('/w/copy.md');
    const saving = controller.save(true);
    await settle();
    expect(files.writes).toHaveLength(0);
    workers[0]!.release();
    expect(await saving).toBe(true);
    expect(files.text('/w/copy.md')).toBe(raw);

    const whole = controller.getState();
    expect(whole.richWaitsForRest).toBe(false);
    expect(whole.richDoc!.childCount).toBe(4001);
    expect(whole.richDoc!.child(0)).toBe(head.richDoc!.child(0));
    expect(view.documentLoaded()).toBe(true);
    expect(view.tabs()[0]!.dirty).toBe(false);
  });
});
