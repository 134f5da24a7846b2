/**
 * Converting an image or model source between its three storage forms: "absolute" (the resolved
 * path as shown to the user), "relative" (a file in the document's assets folder, copied there
 * when it lies elsewhere) and "inline" (a data URL of its bytes). Web sources stay as written.
 * Pure over the few host operations it needs, so tables of cases run without a window.
 */

import type { HostClient } from '../../host/types';
import { imageFilePath, isWebSource } from '../../editor/blocks/imagePaths';
import { dataUrlBase64, dataUrlOf } from '../../editor/images/imageBytes';
import { baseName, displayPath, folderOf, samePath } from '../paths';

export type StorageForm = 'absolute' | 'relative' | 'inline';
export type AssetKind = 'image' | 'model';

export type Conversion = { outcome: 'changed'; src: string } | { outcome: 'kept' } | { outcome: 'failed' };

export type ConversionHost = Pick<HostClient, 'readImage' | 'readModel' | 'saveDocumentImage' | 'saveDocumentModel'>;

const MODEL_MIME = 'model/gltf-binary';
const INLINE_MODEL = /^data:model\/gltf-binary;base64,/i;

/** The assets folder of a document: beside it, its base name without the last extension + ".assets". */
export function assetsFolderOf(docPath: string): { path: string; name: string } {
  const name = baseName(docPath);
  const dot = name.lastIndexOf('.');
  const assets = `${dot > 0 ? name.slice(0, dot) : name}.assets`;
  const folder = folderOf(docPath);
  const separator = docPath.includes('\\') && !docPath.includes('/') ? '\\' : '/';
  const path = !folder ? assets : /[\\/]$/.test(folder) ? folder + assets : folder + separator + assets;
  return { path, name: assets };
}

const unwrapped = (src: string) => src.trim().replace(/^<(.*)>$/, '$1');

/** The bytes of a local image or model as Base64 and the inline source they make, or null. */
async function readLocal(kind: AssetKind, host: ConversionHost, path: string, docPath: string): Promise<{ base64: string; inline: string } | null> {
  try {
    if (kind === 'model') {
      const payload = await host.readModel(path, docPath);
      return payload ? { base64: payload.base64, inline: dataUrlOf(MODEL_MIME, payload.base64) } : null;
    }
    const url = await host.readImage(path, docPath);
    const base64 = url ? dataUrlBase64(url) : null;
    return url && base64 !== null ? { base64, inline: url } : null;
  } catch {
    return null;
  }
}

async function store(kind: AssetKind, host: ConversionHost, docPath: string, fileName: string | null, base64: string) {
  try {
    return await (kind === 'model' ? host.saveDocumentModel(docPath, fileName, base64) : host.saveDocumentImage(docPath, fileName, base64));
  } catch {
    return null;
  }
}

/** The source `src` takes in `target` form, or null when it cannot be converted. */
async function convertedSource(kind: AssetKind, src: string, target: StorageForm, docPath: string, host: ConversionHost): Promise<string | null> {
  const source = unwrapped(src);
  if (/^data:/i.test(source)) {
    if (kind === 'model' && !INLINE_MODEL.test(source)) return null;
    if (target === 'inline') return src;
    const base64 = dataUrlBase64(source);
    const saved = base64 === null ? null : await store(kind, host, docPath, null, base64);
    if (!saved) return null;
    return target === 'relative' ? saved.src : displayPath(saved.path);
  }
  if (isWebSource(source)) return src;
  const path = imageFilePath(src, docPath);
  if (path === null) return null;
  if (target === 'absolute') return displayPath(path);
  const assets = assetsFolderOf(docPath);
  if (target === 'relative' && samePath(folderOf(path), assets.path)) return `${assets.name}/${baseName(path)}`;
  const local = await readLocal(kind, host, path, docPath);
  if (!local) return null;
  if (target === 'inline') return local.inline;
  // The whole base name: the host takes its stem, so a name with several dots keeps them.
  const saved = await store(kind, host, docPath, baseName(path), local.base64);
  return saved ? saved.src : null;
}

/** Converts one source of a saved document at `docPath` to `target`. */
export async function convertSource(kind: AssetKind, src: string, target: StorageForm, docPath: string, host: ConversionHost): Promise<Conversion> {
  const next = await convertedSource(kind, src, target, docPath, host);
  if (next === null) return { outcome: 'failed' };
  return next === src ? { outcome: 'kept' } : { outcome: 'changed', src: next };
}

/** What converting a document's sources gives: the new source of each changed one and the counts by occurrence. */
export interface CleanUp {
  changes: Map<string, string>;
  changed: number;
  kept: number;
  failed: number;
}

/**
 * Converts every distinct source of `sources` once, in order (so that stored names come out the
 * same every time), and counts each occurrence by the outcome of its source.
 */
export async function convertAll(kind: AssetKind, sources: readonly string[], target: StorageForm, docPath: string, host: ConversionHost): Promise<CleanUp> {
  const outcomes = new Map<string, Conversion>();
  for (const src of sources) {
    if (!outcomes.has(src)) outcomes.set(src, await convertSource(kind, src, target, docPath, host));
  }
  const result: CleanUp = { changes: new Map(), changed: 0, kept: 0, failed: 0 };
  for (const src of sources) {
    const conversion = outcomes.get(src)!;
    if (conversion.outcome === 'changed') {
      result.changes.set(src, conversion.src);
      result.changed++;
    } else if (conversion.outcome === 'kept') result.kept++;
    else result.failed++;
  }
  return result;
}
