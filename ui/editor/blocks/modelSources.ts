/** The model references of an HTML block's source, and rewriting them in place. */

import { decodeEntities } from '../../markdown/sanitize';

const MODEL_TAG = /<model-viewer\b[^>]*>/gi;
const SRC_ATTRIBUTE = /(\ssrc\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i;

/** The decoded `src` of every model-viewer tag, in order. */
export function modelSources(html: string): string[] {
  const sources: string[] = [];
  for (const tag of html.match(MODEL_TAG) ?? []) {
    const found = SRC_ATTRIBUTE.exec(tag);
    if (found) sources.push(decodeEntities(found[2] ?? found[3] ?? found[4] ?? '').replace(/^`|`$/g, '').trim());
  }
  return sources;
}

const escapeFor = (quote: string, value: string) =>
  value.replace(/&/g, '&amp;').replace(quote === "'" ? /'/g : /"/g, quote === "'" ? '&#39;' : '&quot;');

/** `html` with every model-viewer `src` that reads as `from` set to `to`, keeping each attribute's quoting. */
export function rewriteModelSources(html: string, from: string, to: string): string {
  return html.replace(MODEL_TAG, (tag) =>
    tag.replace(SRC_ATTRIBUTE, (all, lead: string, double?: string, single?: string, bare?: string) => {
      const value = decodeEntities(double ?? single ?? bare ?? '').replace(/^`|`$/g, '').trim();
      if (value !== from) return all;
      if (single !== undefined) return `${lead}'${escapeFor("'", to)}'`;
      if (bare !== undefined && !/[\s"'>=`<]/.test(to)) return `${lead}${to}`;
      return `${lead}"${escapeFor('"', to)}"`;
    }),
  );
}
