import { describe, expect, it } from 'vitest';

import { imageFilePath, isWebSource } from '../../editor/blocks/imagePaths';
import { dataUrlBase64 } from '../../editor/images/imageBytes';
import type { ImagePayload, SavedImage } from '../../host/types';
import { assetsFolderOf, convertAll, convertSource, type ConversionHost } from './conversions';

/** A host over an in-memory file system that stores assets much as the real one does (name or counter, never over other bytes). */
function fakeHost(files: Record<string, string>) {
  const calls: string[] = [];
  let unnamed = 0;
  const mimeOf = (path: string) => (path.endsWith('.glb') ? 'model/gltf-binary' : path.endsWith('.jpg') ? 'image/jpeg' : 'image/png');
  const save = (kind: 'image' | 'model') => async (docPath: string, fileName: string | null, base64: string): Promise<SavedImage> => {
    calls.push(`save ${fileName}`);
    const assets = assetsFolderOf(docPath);
    const ext = kind === 'model' ? 'glb' : 'png';
    const existing = Object.entries(files).find(([path, bytes]) => path.startsWith(assets.path + '/') && bytes === base64);
    const stem = fileName ? fileName.replace(/\.[^.]*$/, '') : `${kind}-${++unnamed}`;
    let path = existing?.[0];
    for (let n = 1; !path; n++) {
      const candidate = `${assets.path}/${stem}${n > 1 ? `-${n}` : ''}.${ext}`;
      if (files[candidate] === undefined) path = candidate;
    }
    files[path] = base64;
    return { src: `${assets.name}/${path.slice(assets.path.length + 1)}`, path, mime: mimeOf(path), size: base64.length, reused: !!existing };
  };
  const host: ConversionHost = {
    readImage: async (path) => {
      calls.push(`read ${path}`);
      return files[path] === undefined ? null : `data:${mimeOf(path)};base64,${files[path]}`;
    },
    readModel: async (path): Promise<ImagePayload | null> => {
      calls.push(`read ${path}`);
      return files[path] === undefined ? null : { base64: files[path]!, mime: 'model/gltf-binary', size: 1 };
    },
    saveDocumentImage: save('image'),
    saveDocumentModel: save('model'),
  };
  return { host, files, calls };
}

const DOC = '/notes/Plan.md';

describe('image sources', () => {
  it.each([
    // source, document, web?, file path
    ['https://x.org/a.png', DOC, true, null],
    ['HTTP://x.org/a.png', DOC, true, null],
    ['//cdn.org/a.png', DOC, true, null],
    ['data:image/png;base64,AAAA', DOC, true, null],
    ['blob:inkora://app/1', DOC, true, null],
    ['', DOC, false, null],
    ['<my pic.png>', DOC, false, '/notes/my pic.png'],
    ['a%20b.png?raw=1#x', DOC, false, '/notes/a b.png'],
    ['../pics/./a.png', DOC, false, '/pics/a.png'],
    ['../../../a.png', DOC, false, '/a.png'],
    ['file:///Users/me/a.png', DOC, false, '/Users/me/a.png'],
    ['file://localhost/tmp/a%25.png', DOC, false, '/tmp/a%.png'],
    ['file:///C:/pics/a.png', DOC, false, 'C:/pics/a.png'],
    ['%E0%A4%A.png', DOC, false, '/notes/%E0%A4%A.png'],
    ['a.png', null, false, 'a.png'],
    ['a.png', '/doc.md', false, 'a.png'],
    ['pics\\a.png', 'C:\\notes\\Plan.md', false, 'C:\\notes\\pics\\a.png'],
  ])('%j beside %j: web %j, file %j', (src, doc, web, path) => {
    expect(isWebSource(src)).toBe(web);
    expect(imageFilePath(src, doc)).toBe(path);
  });

  it.each([
    ['/notes/Plan.md', '/notes/Plan.assets', 'Plan.assets'],
    ['/notes/archive.tar.md', '/notes/archive.tar.assets', 'archive.tar.assets'],
    ['/Plan.md', '/Plan.assets', 'Plan.assets'],
    ['C:\\notes\\Plan.md', 'C:\\notes\\Plan.assets', 'Plan.assets'],
  ])('assets folder of %j is %j', (doc, path, name) => {
    expect(assetsFolderOf(doc)).toEqual({ path, name });
  });
});

describe('converting sources', () => {
  const files = () => ({ '/notes/Plan.assets/a.png': 'QQ==', '/pics/a.png': 'Qg==', '/pics/scene.glb': 'Z2xURg==' });

  it.each([
    ['Plan.assets/a.png', 'relative', 'kept', undefined],
    ['Plan.assets/a.png', 'absolute', 'changed', '/notes/Plan.assets/a.png'],
    ['/notes/Plan.assets/a.png', 'relative', 'changed', 'Plan.assets/a.png'],
    ['../pics/a.png', 'relative', 'changed', 'Plan.assets/a-2.png'],
    ['../pics/a.png', 'inline', 'changed', 'data:image/png;base64,Qg=='],
    ['../pics/missing.png', 'inline', 'failed', undefined],
    ['../pics/missing.png', 'absolute', 'changed', '/pics/missing.png'],
    ['https://x.org/a.png', 'relative', 'kept', undefined],
    ['https://x.org/a.png', 'inline', 'kept', undefined],
    ['data:image/png;base64,Qw==', 'inline', 'kept', undefined],
    ['data:image/png;base64,Qw==', 'relative', 'changed', 'Plan.assets/image-1.png'],
    ['data:image/png;base64,Qw==', 'absolute', 'changed', '/notes/Plan.assets/image-1.png'],
    ['data:image/svg+xml,%3Csvg%2F%3E', 'relative', 'changed', 'Plan.assets/image-1.png'],
    ['', 'inline', 'failed', undefined],
  ] as const)('image %j to %s: %s', async (src, target, outcome, next) => {
    const { host } = fakeHost(files());
    expect(await convertSource('image', src, target, DOC, host)).toEqual(outcome === 'changed' ? { outcome, src: next } : { outcome });
  });

  it('copies a file from elsewhere into the assets folder under its own name', async () => {
    const { host, files: fs, calls } = fakeHost(files());
    await convertSource('image', '../pics/a.png', 'relative', DOC, host);
    expect(calls).toEqual(['read /pics/a.png', 'save a.png']);
    expect(fs['/notes/Plan.assets/a-2.png']).toBe('Qg==');
    expect(fs['/notes/Plan.assets/a.png']).toBe('QQ==');
  });

  it.each([
    ['../pics/scene.glb', 'inline', 'changed', 'data:model/gltf-binary;base64,Z2xURg=='],
    ['../pics/scene.glb', 'relative', 'changed', 'Plan.assets/scene.glb'],
    ['data:model/gltf-binary;base64,Z2xURg==', 'absolute', 'changed', '/notes/Plan.assets/model-1.glb'],
    ['data:image/png;base64,Z2xURg==', 'relative', 'failed', undefined],
    ['data:model/gltf-binary;base64,Z2xURg==', 'inline', 'kept', undefined],
    ['https://x.org/scene.glb', 'inline', 'kept', undefined],
  ] as const)('model %j to %s: %s', async (src, target, outcome, next) => {
    const { host } = fakeHost(files());
    expect(await convertSource('model', src, target, DOC, host)).toEqual(outcome === 'changed' ? { outcome, src: next } : { outcome });
  });

  it('counts every occurrence but converts each distinct source once', async () => {
    const { host, calls } = fakeHost(files());
    const result = await convertAll('image', ['../pics/a.png', 'https://x.org/a.png', '../pics/a.png', 'gone.png'], 'inline', DOC, host);
    expect(result).toMatchObject({ changed: 2, kept: 1, failed: 1 });
    expect(result.changes).toEqual(new Map([['../pics/a.png', 'data:image/png;base64,Qg==']]));
    expect(calls.filter((call) => call === 'read /pics/a.png')).toHaveLength(1);
  });

  it('keeps every image\'s bytes through absolute, relative, inline and back to relative', async () => {
    const { host, files: fs } = fakeHost(files());
    const start = ['../pics/a.png', 'Plan.assets/a.png', 'data:image/png;base64,RA==', 'https://x.org/e.png'];
    const bytesOf = async (sources: string[]) =>
      Promise.all(sources.map(async (src) => (isWebSource(src) && !src.startsWith('data:') ? src : src.startsWith('data:') ? dataUrlBase64(src) : fs[imageFilePath(src, DOC)!])));
    const original = await bytesOf(start);
    let sources = start;
    for (const target of ['absolute', 'relative', 'inline', 'relative', 'absolute'] as const) {
      const result = await convertAll('image', sources, target, DOC, host);
      expect(result.failed).toBe(0);
      sources = sources.map((src) => result.changes.get(src) ?? src);
      expect(await bytesOf(sources)).toEqual(original);
    }
    expect(sources[0]).toMatch(/^\/notes\/Plan\.assets\//);
    expect(sources[3]).toBe('https://x.org/e.png');
  });
});
