/**
 * What the rich block views need from outside the editor: the preview renderer and the
 * highlighter, the model switch, image and model loading, the toggle-comment key and a way to
 * show a short hint. The shell builds one set per window; views never call the host themselves.
 */

import { base64ToBytes } from '../../host/base64';
import type { HostClient } from '../../host/types';
import { defaultEngineSettings, fenceLanguageMap, type FenceLanguageMap } from '../../settings/engines';
import { Highlighting } from '../../preview/highlighting';
import { PreviewRenderer } from '../../preview/renderer';
import type { Translate } from '../linkTarget';
import { imageFilePath, isWebSource } from './imagePaths';

/** The model actions of a 3D model's tool bar; each resolves the new source, or null when nothing changed. */
export interface ModelActions {
  convert(src: string, target: 'relative' | 'absolute' | 'inline'): Promise<string | null>;
  save(src: string): Promise<void>;
  /** Hands a PNG snapshot (or null when none could be taken) on. */
  snapshot(src: string, png: Blob | string | null): Promise<void>;
}

export interface BlockServices {
  readonly renderer: PreviewRenderer;
  readonly highlighting: Highlighting;
  /** Whether model viewers inside HTML blocks are rendered. */
  modelViewer(): boolean;
  /** The address an image source is shown from: a data URL for a readable local file, else the source. */
  imageUrl(src: string): Promise<string>;
  /** An address the model element can load, or null when the model cannot be read. */
  modelUrl(src: string): Promise<string | null>;
  readonly modelActions: ModelActions | null;
  /** The code editor's toggle-comment key in its own syntax ("Mod-;"), "" when unset. */
  commentKey(): string;
  /** Shows a short hint by message key ("status.noLineComment"). */
  hint(key: string): void;
}

/** A shortcut binding ("Mod+;", "Mod+Shift+/") in the code editor's key syntax ("Mod-;"). */
export function editorKeyOf(binding: string): string {
  if (!binding) return '';
  const parts = binding.split('+');
  // "Mod++" splits into a trailing empty part: the key is "+".
  if (parts[parts.length - 1] === '' && parts.length > 1) {
    parts.splice(parts.length - 2, 2, '+');
  }
  return parts.join('-');
}

/** Services for an editor without a shell (tests, benchmarks): default engines, images shown as written. */
export function standaloneBlockServices(t: Translate, fenceLanguages: () => FenceLanguageMap = () => fenceLanguageMap(defaultEngineSettings())): BlockServices {
  return {
    renderer: new PreviewRenderer({ fenceLanguages, t }),
    highlighting: new Highlighting(),
    modelViewer: () => true,
    imageUrl: async (src) => src,
    modelUrl: async (src) => (isWebSource(src) ? null : src),
    modelActions: null,
    commentKey: () => 'Mod-;',
    hint: () => undefined,
  };
}

/** Images kept as data URLs, by resolved path. */
const IMAGE_CACHE_SIZE = 32;

export interface ShellBlockParts {
  host: Pick<HostClient, 'readImage' | 'readModel'>;
  t: Translate;
  fenceLanguages(): FenceLanguageMap;
  modelViewer(): boolean;
  /** The toggle-comment binding ("Mod+;"), "" when unset. */
  commentBinding(): string;
  /** The active document's path, or null when untitled. */
  docPath(): string | null;
  hint(key: string): void;
  modelActions?: ModelActions | null;
}

/** The services of a window: local images and models read through the host and cached. */
export function shellBlockServices(parts: ShellBlockParts): BlockServices {
  const images = new Map<string, Promise<string | null>>();
  const readImage = (path: string, docPath: string | null): Promise<string | null> => {
    const hit = images.get(path);
    if (hit) {
      images.delete(path);
      images.set(path, hit);
      return hit;
    }
    const pending = parts.host.readImage(path, docPath).catch(() => null);
    images.set(path, pending);
    // Failures are not remembered: the file may appear later.
    void pending.then((url) => {
      if (url === null && images.get(path) === pending) images.delete(path);
    });
    while (images.size > IMAGE_CACHE_SIZE) images.delete(images.keys().next().value!);
    return pending;
  };
  const models = new Map<string, Promise<string | null>>();
  return {
    renderer: new PreviewRenderer({ fenceLanguages: parts.fenceLanguages, t: parts.t }),
    highlighting: new Highlighting(),
    modelViewer: parts.modelViewer,
    async imageUrl(src) {
      const docPath = parts.docPath();
      const path = imageFilePath(src, docPath);
      if (path === null) return src.trim().replace(/^<(.*)>$/, '$1');
      return (await readImage(path, docPath)) ?? src;
    },
    modelUrl(src) {
      const docPath = parts.docPath();
      const key = `${docPath ?? ''}\u0000${src}`;
      let pending = models.get(key);
      if (!pending) {
        pending = modelObjectUrl(parts.host, src, docPath);
        models.set(key, pending);
        void pending.then((url) => {
          if (url === null) models.delete(key);
        });
        while (models.size > 8) {
          const oldest = models.keys().next().value!;
          void models.get(oldest)?.then((url) => url?.startsWith('blob:') && URL.revokeObjectURL(url));
          models.delete(oldest);
        }
      }
      return pending;
    },
    modelActions: parts.modelActions ?? null,
    commentKey: () => editorKeyOf(parts.commentBinding()),
    hint: parts.hint,
  };
}

const INLINE_MODEL = /^data:model\/gltf-binary;base64,/i;

async function modelObjectUrl(host: Pick<HostClient, 'readModel'>, src: string, docPath: string | null): Promise<string | null> {
  const source = src.trim();
  if (INLINE_MODEL.test(source)) {
    // The model element fetches its source, and the page may fetch blob: addresses but no data: ones.
    const data = source.slice(source.indexOf(',') + 1).replace(/\s+/g, '');
    if (!data || data.length > 90_000_000) return null;
    try {
      return URL.createObjectURL(new Blob([base64ToBytes(data)], { type: 'model/gltf-binary' }));
    } catch {
      return null;
    }
  }
  const path = imageFilePath(source, docPath);
  if (path === null) return null;
  try {
    const payload = await host.readModel(path, docPath);
    if (!payload) return null;
    return URL.createObjectURL(new Blob([base64ToBytes(payload.base64)], { type: payload.mime || 'model/gltf-binary' }));
  } catch {
    return null;
  }
}
