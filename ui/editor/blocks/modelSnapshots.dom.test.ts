import { describe, expect, it, vi } from 'vitest';

import { captureModelSnapshots } from './htmlBlockView';
import { isBlankPixels, modelPicture } from './modelPicture';

/** A rendered model element as the model library gives it: `src` set once loaded, and its exports. */
function model(source: string, loaded: boolean, exports: { toBlob?: () => Promise<Blob>; toDataURL?: () => string }) {
  const el = Object.assign(document.createElement('model-viewer'), exports);
  el.dataset.modelSrc = source;
  if (loaded) el.setAttribute('src', 'blob:inkora://app/1');
  return el;
}

/** A picture the canvas check would find all one colour. */
const BLANK = 'data:image/png;base64,QkxBTks=';
const drawn = async (url: string) => url !== BLANK;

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
      model('f.glb', true, { toDataURL: () => BLANK }),
      model('a.glb', true, { toBlob: again }),
    );
    expect(await captureModelSnapshots(root, { drawn })).toEqual(
      new Map([
        ['a.glb', 'data:image/png;base64,iVBORw=='],
        ['b.glb', 'data:image/png;base64,QUJD'],
      ]),
    );
    expect(again).not.toHaveBeenCalled();
  });
});

describe('a model picture', () => {
  it.each([
    ['no pixels', [], true],
    ['transparent', [0, 0, 0, 0, 0, 0, 0, 0], true],
    ['one colour', [9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255], true],
    ['another alpha', [0, 0, 0, 0, 0, 0, 0, 1], false],
    ['another colour at the end', [9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 6, 255], false],
  ])('%s: blank is %s', (_name, pixels, blank) => {
    expect(isBlankPixels(new Uint8ClampedArray(pixels))).toBe(blank);
  });

  it('waits for the first drawn frame, and gives none when the model never draws', async () => {
    const frames = ['data:,', BLANK, 'data:image/png;base64,QUJD'];
    const drawing = model('a.glb', true, { toDataURL: () => frames.shift() ?? 'data:image/png;base64,QUJD' });
    expect(await modelPicture(drawing, { waitMs: 5000, drawn })).toBe('data:image/png;base64,QUJD');
    expect(frames).toEqual([]);

    const blank = model('b.glb', true, { toDataURL: () => BLANK });
    expect(await modelPicture(blank, { waitMs: 0, drawn })).toBeNull();
    expect(await modelPicture(blank, { waitMs: 50, drawn })).toBeNull();
  });
});
