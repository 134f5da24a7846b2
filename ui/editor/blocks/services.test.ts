import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ImagePayload } from '../../host/types';
import { shellBlockServices } from './services';

const GLB = 'Z2xURgIAAAA='; // "glTF" and a version

/** Block services over a host whose reads are counted and answered when the test says so. */
function servicesOver(docPath: string | null = '/notes/Plan.md') {
  const reads: string[] = [];
  const pending = new Map<string, (value: string | null) => void>();
  const missing = new Set<string>();
  const host = {
    readImage: vi.fn((path: string) => {
      reads.push(path);
      if (missing.has(path)) return Promise.resolve(null);
      return new Promise<string | null>((resolve) => pending.set(path, resolve));
    }),
    readModel: vi.fn(async (path: string): Promise<ImagePayload | null> => {
      reads.push(path);
      return missing.has(path) ? null : { base64: GLB, mime: 'model/gltf-binary', size: 8 };
    }),
  };
  const services = shellBlockServices({
    host,
    t: (key) => key,
    fenceLanguages: () => ({}) as never,
    modelViewer: () => true,
    commentBinding: () => '',
    docPath: () => docPath,
    hint: () => undefined,
  });
  const answer = (path: string, url: string) => pending.get(path)!(url);
  return { services, reads, missing, answer };
}

afterEach(() => vi.restoreAllMocks());

describe('the image loader', () => {
  it('shows web and inline sources as written and reads each local file once, however often it is asked', async () => {
    const { services, reads, answer } = servicesOver();
    expect(await services.imageUrl(' <https://x.org/a b.png> ')).toBe('https://x.org/a b.png');
    expect(await services.imageUrl('data:image/png;base64,AAAA')).toBe('data:image/png;base64,AAAA');

    const first = services.imageUrl('../pics/a.png');
    const second = services.imageUrl('/pics/a.png');
    answer('/pics/a.png', 'data:image/png;base64,QQ==');
    expect(await Promise.all([first, second])).toEqual(['data:image/png;base64,QQ==', 'data:image/png;base64,QQ==']);
    expect(await services.imageUrl('../pics/./a.png?v=1')).toBe('data:image/png;base64,QQ==');
    expect(reads).toEqual(['/pics/a.png']);
  });

  it('forgets failures and evicts the least recently used of more than 32 pictures', async () => {
    const { services, reads, missing, answer } = servicesOver();
    missing.add('/notes/gone.png');
    expect(await services.imageUrl('gone.png')).toBe('gone.png');
    missing.delete('/notes/gone.png');
    const again = services.imageUrl('gone.png');
    answer('/notes/gone.png', 'data:image/png;base64,Rw==');
    expect(await again).toBe('data:image/png;base64,Rw==');
    expect(reads.filter((path) => path === '/notes/gone.png')).toHaveLength(2);

    const load = async (name: string) => {
      const url = services.imageUrl(name);
      if (reads.at(-1) === `/notes/${name}`) answer(`/notes/${name}`, `data:image/png;base64,${name}`);
      return url;
    };
    for (let i = 0; i < 32; i++) await load(`${i}.png`);
    await load('0.png'); // used again: now the newest
    await load('32.png'); // one too many: 1.png goes
    reads.length = 0;
    await load('0.png');
    await load('1.png');
    expect(reads).toEqual(['/notes/1.png']);
  });
});

describe('the model loader', () => {
  it('gives inline models and readable files object addresses, shares reads and releases evicted addresses', async () => {
    const revoked = vi.spyOn(URL, 'revokeObjectURL');
    const { services, reads, missing } = servicesOver();
    const inline = await services.modelUrl(`data:model/gltf-binary;base64,${GLB.slice(0, 6)}\n${GLB.slice(6)}`);
    expect(inline).toMatch(/^blob:/);
    expect(await services.modelUrl('data:model/gltf-binary;base64,')).toBeNull();
    expect(await services.modelUrl('https://x.org/m.glb')).toBeNull();
    missing.add('/notes/gone.glb');
    expect(await services.modelUrl('gone.glb')).toBeNull();

    const [a, b] = await Promise.all([services.modelUrl('m0.glb'), services.modelUrl('m0.glb')]);
    expect(a).toBe(b);
    expect(a).toMatch(/^blob:/);
    expect(reads).toEqual(['/notes/gone.glb', '/notes/m0.glb']);
    const bytes = new Uint8Array(await (await fetch(a!)).arrayBuffer());
    expect(String.fromCharCode(...bytes.slice(0, 4))).toBe('glTF');

    // The inline model and m0 are the oldest of ten: both are released.
    for (let i = 1; i <= 8; i++) await services.modelUrl(`m${i}.glb`);
    await vi.waitFor(() => expect(revoked.mock.calls.map(([url]) => url)).toEqual([inline, a]));
  });
});
