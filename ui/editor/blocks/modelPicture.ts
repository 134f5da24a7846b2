/**
 * A model's picture as a PNG data URL, taken only once the model has drawn: the model element
 * answers a blank canvas (or an empty "data:,") before its first frame, and such a picture is
 * never handed on. A picture counts as blank when every pixel is the same, which covers both the
 * transparent canvas of a model not drawn yet and a plain background without the model on it.
 */

import { bytesToBase64 } from '../../host/base64';

export interface ModelElement extends HTMLElement {
  toBlob?(options?: { mimeType?: string }): Promise<Blob>;
  toDataURL?(type?: string): string;
}

/** Whether RGBA pixel data holds one colour only (or nothing). */
export function isBlankPixels(rgba: Uint8ClampedArray | Uint8Array): boolean {
  for (let i = 4; i + 3 < rgba.length; i += 4) {
    if (rgba[i] !== rgba[0] || rgba[i + 1] !== rgba[1] || rgba[i + 2] !== rgba[2] || rgba[i + 3] !== rgba[3]) return false;
  }
  return true;
}

/** Whether the PNG picture at `url` shows something, read through a canvas; false when it cannot be read. */
export async function showsSomething(url: string): Promise<boolean> {
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const { naturalWidth: width, naturalHeight: height } = image;
    if (width === 0 || height === 0) return false;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return false;
    context.drawImage(image, 0, 0);
    return !isBlankPixels(context.getImageData(0, 0, width, height).data);
  } catch {
    return false;
  }
}

async function exportedPicture(model: ModelElement): Promise<Blob | string | null> {
  try {
    if (typeof model.toBlob === 'function') return await model.toBlob({ mimeType: 'image/png' });
  } catch {
    // fall through to the data URL
  }
  try {
    return typeof model.toDataURL === 'function' ? model.toDataURL('image/png') : null;
  } catch {
    return null;
  }
}

async function pngDataUrl(shot: Blob | string | null): Promise<string | null> {
  const url = shot instanceof Blob ? `data:${shot.type || 'image/png'};base64,${bytesToBase64(new Uint8Array(await shot.arrayBuffer()))}` : shot;
  // An element that has not drawn yet answers an empty "data:,".
  return url && /^data:image\/png;base64,./i.test(url) ? url : null;
}

export interface PictureOptions {
  /** How long to wait for the first frame when the model has not drawn yet (0: take it as it is). */
  waitMs?: number;
  /** Whether a picture shows something (the canvas check by default). */
  drawn?: (url: string) => Promise<boolean>;
}

const nextFrame = () => new Promise<void>((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16)));

/** The model's picture as a PNG data URL, or null when it has not drawn (within `waitMs`) or gives none. */
export async function modelPicture(model: ModelElement, { waitMs = 0, drawn = showsSomething }: PictureOptions = {}): Promise<string | null> {
  const deadline = Date.now() + waitMs;
  for (;;) {
    const url = await pngDataUrl(await exportedPicture(model));
    if (url && (await drawn(url))) return url;
    if (Date.now() >= deadline) return null;
    await nextFrame();
  }
}
