import { describe, expect, it } from 'vitest';
import { EditorState, type Transaction } from 'prosemirror-state';

import type { RichEditorHandle } from '../../editor/RichEditor';
import type { HostClient, SavedImage } from '../../host/types';
import { markdownToDoc } from '../../markdown/parse';
import { markdownSchema } from '../../markdown/schema';
import { imageSourcesOf } from '../../editor/images/documentImages';
import type { EditMode } from '../modes';
import { ShellImages, type ImageHooks } from './ShellImages';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2]);

/** An editor stand-in: a state that dispatched transactions move on. */
function fakeEditor(markdown: string) {
  const view = {
    state: EditorState.create({ doc: markdownToDoc(markdown), schema: markdownSchema }),
    editable: true,
    dispatch(tr: Transaction) {
      view.state = view.state.apply(tr);
    },
  };
  const rich = { view: () => view } as unknown as RichEditorHandle;
  return { view, rich };
}

interface Setup {
  open?: boolean;
  path?: string | null;
  mode?: EditMode;
  markdown?: string | null;
  environment?: string;
  host?: Partial<HostClient>;
}

function setup({ open = true, path = '/notes/Plan.md', mode = 'edit', markdown = '![a](../pics/a.png)', environment = 'host', host = {} }: Setup = {}) {
  const statuses: unknown[] = [];
  const editor = markdown === null ? null : fakeEditor(markdown);
  const hooks: ImageHooks = {
    host: {
      environment,
      readImage: async (p: string) => (p === '/pics/a.png' ? 'data:image/png;base64,QQ==' : null),
      saveDocumentImage: async (_doc: string, name: string | null): Promise<SavedImage> => ({ src: `Plan.assets/${name ?? 'image-1.png'}`, path: `/notes/Plan.assets/${name}`, mime: 'image/png', size: 1, reused: false }),
      ...host,
    } as HostClient,
    t: (key) => key,
    hasDocument: () => open,
    activePath: () => path,
    mode: () => mode,
    rich: () => editor?.rich ?? null,
    parseFailed: () => false,
    applyPendingSource: async () => true,
    modelViewer: () => true,
    setStatus: (key, vars) => statuses.push(vars ? { key, vars } : { key }),
    showError: (error) => statuses.push({ error }),
    errorSentence: (error) => `sentence of ${String(error)}`,
  };
  return { images: new ShellImages(hooks), statuses, editor };
}

describe('storing a new image', () => {
  const file = () => new File([PNG], 'shot.png', { type: '' });

  it.each([
    ['a saved document', {}, 'Plan.assets/shot.png', []],
    ['an untitled document', { path: null }, 'data:image/png;base64,iVBORw0KGgoBAg==', [{ key: 'image.unsavedInline' }]],
    ['the browser', { environment: 'browser' }, 'data:image/png;base64,iVBORw0KGgoBAg==', [{ key: 'image.noDisk' }]],
    [
      'a failed write',
      { host: { saveDocumentImage: () => Promise.reject('disk full') } },
      'data:image/png;base64,iVBORw0KGgoBAg==',
      [{ key: 'image.saveFailedInline', vars: { reason: 'sentence of disk full' } }],
    ],
  ] as const)('in %s', async (_name, options, src, statuses) => {
    const s = setup(options as Setup);
    expect(await s.images.storeImage(file())).toBe(src);
    expect(s.statuses).toEqual(statuses);
  });
});

describe('the clean-up commands', () => {
  it.each([
    ['no document', { open: false }, 'app.noFile'],
    ['an untitled document', { path: null }, 'image.menuUntitled'],
    ['no rich editor', { markdown: null }, 'app.formatNotApplicable'],
    ['source mode', { mode: 'source' }, 'image.menuSourceMode'],
    ['a document without images', { markdown: 'just text' }, 'image.menuNone'],
  ] as const)('refuse with %s', async (_name, options, key) => {
    const s = setup(options as Setup);
    await s.images.cleanUp('image', 'inline');
    expect(s.statuses).toEqual([{ key }]);
  });

  it('convert every image in one step and count the outcomes', async () => {
    const s = setup({ markdown: '![a](../pics/a.png) ![b](../pics/a.png) ![c](https://x.org/c.png) ![d](gone.png)' });
    await s.images.cleanUp('image', 'inline');
    expect(s.statuses).toEqual([{ key: 'image.menuDone', vars: { done: 2, kept: 1, failed: 1 } }]);
    expect(imageSourcesOf(s.editor!.view.state.doc)).toEqual(['data:image/png;base64,QQ==', 'data:image/png;base64,QQ==', 'https://x.org/c.png', 'gone.png']);
  });

  it('apply nothing when the document changed meanwhile, and run one at a time', async () => {
    let release = () => undefined as void;
    const s = setup({
      host: {
        readImage: () =>
          new Promise((resolve) => {
            release = () => resolve('data:image/png;base64,QQ==');
          }),
      },
    });
    const running = s.images.cleanUp('image', 'inline');
    await new Promise((ok) => setTimeout(ok, 0));
    // A second request while the first runs is ignored.
    await s.images.cleanUp('image', 'relative');
    const view = s.editor!.view;
    view.dispatch(view.state.tr.insertText('typed ', 1));
    release();
    await running;
    expect(s.statuses).toEqual([{ key: 'image.menuStale' }]);
    expect(imageSourcesOf(view.state.doc)).toEqual(['../pics/a.png']);
  });

  it('convert one image from the context menu with its own messages', async () => {
    const s = setup({ markdown: '![a](../pics/a.png) ![b](Plan.assets/b.png) ![c](../pics/a.png)' });
    await s.images.convertImage('Plan.assets/b.png', 'relative');
    await s.images.convertImage('gone.png', 'inline');
    await s.images.convertImage('../pics/a.png', 'absolute');
    expect(s.statuses).toEqual([{ key: 'context.imageNormalizeKept' }, { key: 'context.imageNormalizeFailed' }, { key: 'context.imageNormalizedAbsolute' }]);
    expect(imageSourcesOf(s.editor!.view.state.doc)).toEqual(['/pics/a.png', 'Plan.assets/b.png', '/pics/a.png']);
  });
});
