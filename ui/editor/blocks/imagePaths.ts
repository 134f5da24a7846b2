/** Where an image or model source points: a web address shown as written, or a local file path. */

const WEB_SOURCE = /^(https?:\/\/|\/\/|data:|blob:)/i;

/** True for sources the page loads itself (web addresses, data and blob URLs). */
export const isWebSource = (src: string): boolean => WEB_SOURCE.test(src.trim());

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

const isAbsolute = (path: string) => /^([A-Za-z]:[\\/]|\\\\|\/)/.test(path);

/**
 * The file a source names, resolved against the document's folder, or null for empty and web
 * sources. An untitled document or one at the root leaves a relative path as it is.
 */
export function imageFilePath(src: string, docPath: string | null): string | null {
  let source = src.trim();
  if (source.startsWith('<') && source.endsWith('>')) source = source.slice(1, -1);
  if (!source || isWebSource(source)) return null;
  const prefix = /^\\\\\?\\/.test(source) ? 4 : 0;
  const cut = source.slice(prefix).search(/[?#]/);
  if (cut >= 0) source = source.slice(0, prefix + cut);
  if (/^file:\/\//i.test(source)) {
    source = decode(source.replace(/^file:\/\/[^/]*/i, ''));
    if (/^\/[A-Za-z]:/.test(source)) source = source.slice(1);
  } else {
    source = decode(source);
  }
  if (isAbsolute(source) || !docPath) return source;
  const separator = docPath.includes('\\') && !docPath.includes('/') ? '\\' : '/';
  const folder = docPath.slice(0, Math.max(docPath.lastIndexOf('/'), docPath.lastIndexOf('\\')));
  if (!folder) return source;
  const segments = folder.split(/[\\/]/);
  for (const part of source.split(/[\\/]/)) {
    if (part === '.' || part === '') continue;
    if (part === '..') {
      if (segments.length > 1) segments.pop();
    } else segments.push(part);
  }
  return segments.join(separator);
}
