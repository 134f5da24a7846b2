/**
 * Image bytes as the page handles them: the type of pasted or dropped bytes by their content,
 * data URLs in both directions, and the names, extensions and file-dialog labels of saved images.
 * Pure: no DOM, no host.
 */

import { base64ToBytes, bytesToBase64 } from '../../host/base64';

const startsWith = (bytes: Uint8Array, at: number, ...values: number[]) =>
  bytes.length >= at + values.length && values.every((v, i) => bytes[at + i] === v);
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

/** The image type of `bytes` by their first bytes, or null. */
export function sniffImageMime(bytes: Uint8Array): string | null {
  if (startsWith(bytes, 0, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return 'image/png';
  if (startsWith(bytes, 0, 0xff, 0xd8, 0xff)) return 'image/jpeg';
  if (startsWith(bytes, 0, ...ascii('GIF87a')) || startsWith(bytes, 0, ...ascii('GIF89a'))) return 'image/gif';
  if (bytes.length >= 12 && startsWith(bytes, 0, ...ascii('RIFF')) && startsWith(bytes, 8, ...ascii('WEBP'))) return 'image/webp';
  if (bytes.length >= 12 && startsWith(bytes, 4, ...ascii('ftyp')) && (startsWith(bytes, 8, ...ascii('avif')) || startsWith(bytes, 8, ...ascii('avis')))) {
    return 'image/avif';
  }
  if (startsWith(bytes, 0, ...ascii('BM'))) return 'image/bmp';
  if (startsWith(bytes, 0, 0, 0, 1, 0)) return 'image/x-icon';
  const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes.subarray(0, 512)).trimStart();
  if (text.startsWith('<svg') || (text.startsWith('<?xml') && text.includes('<svg'))) return 'image/svg+xml';
  return null;
}

/** The type a stored image is given: by content, else as declared, else "application/octet-stream". */
export function imageMimeOf(bytes: Uint8Array, declared: string): string {
  return sniffImageMime(bytes) ?? (declared || 'application/octet-stream');
}

export function dataUrlOf(mime: string, base64: string): string {
  return `data:${mime};base64,${base64}`;
}

export interface DataUrlParts {
  mime: string;
  base64: boolean;
  /** The text after the comma. */
  data: string;
}

const DATA_URL = /^data:([^,;]*)((?:;[^,;]*)*),/i;

/** The parts of a data URL, or null for anything else. */
export function dataUrlParts(url: string): DataUrlParts | null {
  const source = url.trim();
  const match = DATA_URL.exec(source);
  if (!match) return null;
  const params = match[2]!.split(';').map((p) => p.trim().toLowerCase());
  return { mime: match[1]!.trim().toLowerCase(), base64: params.includes('base64'), data: source.slice(match[0].length) };
}

/** The bytes of a data URL (Base64 decoded, or percent-decoded text encoded as UTF-8), or null. */
export function dataUrlBytes(url: string): { mime: string; bytes: Uint8Array<ArrayBuffer> } | null {
  const parts = dataUrlParts(url);
  if (!parts) return null;
  try {
    if (parts.base64) return { mime: parts.mime, bytes: base64ToBytes(parts.data.replace(/\s+/g, '')) };
    return { mime: parts.mime, bytes: new TextEncoder().encode(decodeURIComponent(parts.data)) };
  } catch {
    return null;
  }
}

/** The Base64 of a data URL's bytes, or null. */
export function dataUrlBase64(url: string): string | null {
  const parts = dataUrlParts(url);
  if (parts?.base64) return parts.data.replace(/\s+/g, '');
  const decoded = dataUrlBytes(url);
  return decoded ? bytesToBase64(decoded.bytes) : null;
}

/** The alternative text of an inserted image: its file name without extension, "image" when empty. */
export function altTextOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  return stem || 'image';
}

/** Extension and dialog filter label of a saved image, by its type. */
export function saveFormatOf(mime: string): { ext: string; label: string } {
  switch (mime.toLowerCase()) {
    case 'image/jpeg':
      return { ext: 'jpg', label: 'JPEG' };
    case 'image/gif':
      return { ext: 'gif', label: 'GIF' };
    case 'image/webp':
      return { ext: 'webp', label: 'WebP' };
    case 'image/svg+xml':
      return { ext: 'svg', label: 'SVG' };
    case 'image/bmp':
      return { ext: 'bmp', label: 'BMP' };
    case 'image/avif':
      return { ext: 'avif', label: 'AVIF' };
    case 'image/x-icon':
    case 'image/vnd.microsoft.icon':
      return { ext: 'ico', label: 'ICO' };
    default:
      return { ext: 'png', label: 'PNG' };
  }
}

/** The base name of a source without "?", "#" and the extension; "" for data, blob and empty sources. */
export function sourceStem(src: string): string {
  const source = src.trim().replace(/^<(.*)>$/, '$1');
  if (!source || /^(data|blob):/i.test(source)) return '';
  const path = source.split(/[?#]/, 1)[0]!;
  let name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  try {
    name = decodeURIComponent(name);
  } catch {
    // kept as written
  }
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** A name a save dialog may propose: file-system characters and control characters become "_". */
export function safeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  return name.replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_');
}

/** The name proposed for saving an image: the source's stem, else the alt text, else "image", plus the extension. */
export function proposedImageName(src: string, alt: string, ext: string): string {
  const stem = sourceStem(src) || alt.trim() || 'image';
  return `${safeFileName(stem)}.${ext}`;
}

/** `path` with `.ext` appended when its base name has no extension. */
export function withExtension(path: string, ext: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name.lastIndexOf('.') > 0 ? path : `${path}.${ext}`;
}
