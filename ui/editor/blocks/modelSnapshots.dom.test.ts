import { describe, expect, it, vi } from 'vitest';

import { captureModelSnapshots } from './htmlBlockView';

/** A rendered model element as the model library gives it: `src` set once loaded, and its exports. */
function model(source: string, loaded: boolean, exports: { toBlob?: () => Promise<Blob>; toDataURL?: () => string }) {
  const el = Object.assign(document.createElement('model-viewer'), exports);
  el.dataset.modelSrc = source;
  if (loaded) el.setAttribute('src', 'blob:inkora://app/1');
  return el;
}

describe('model snapshots for exports', () => {
  it('take each shown model once, by its source, from its picture export, and leave out the rest', async () => {
    const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: 'image/png' });
    // jsdom's Blob lacks arrayBuffer(); the engine's has it.
    png.arrayBuffer ??= async () => new Uint8Array([0x89, 0x50, 0x4e, 0x47]).buffer;
    const again = vi.fn(async () => png);
    const root = document.createElement('div');
    root.append(
      model('a.glb', true, { toBlob: async () => png }),
      model('b.glb', true, { toBlob: () => Promise.reject(new Error('no blob')), toDataURL: () => 'data:image/png;base64,QUJD' }),
      model('c.glb', false, { toDataURL: () => 'data:image/png;base64,QUJD' }),
      model('d.glb', true, { toDataURL: () => 'data:,' }),
      model('e.glb', true, {
        toDataURL: () => {
          throw new Error('lost context');
        },
      }),
      model('a.glb', true, { toBlob: again }),
    );
    expect(await captureModelSnapshots(root)).toEqual(
      new Map([
        ['a.glb', 'data:image/png;base64,iVBORw=='],
        ['b.glb', 'data:image/png;base64,QUJD'],
      ]),
    );
    expect(again).not.toHaveBeenCalled();
  });
});
