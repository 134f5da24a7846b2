/**
 * The text of an image's source box: an image node written as Markdown, and the reading of a
 * submitted text as an inline image or a reference-style image.
 */

import { normalizeIdentifier } from 'micromark-util-normalize-identifier';

export interface InlineImage {
  readonly src: string;
  readonly alt: string;
  readonly title: string | null;
}

export interface ReferenceImage {
  readonly alt: string;
  /** The label as written ("" for a collapsed or shortcut reference, whose label is the alt). */
  readonly label: string;
  /** The alt as written, before unescaping. */
  readonly rawAlt: string;
}

/** An image node's Markdown: alt and title escaped, the source in angle brackets when it needs them. */
export function imageMarkdown(src: string, alt: string, title: string | null): string {
  const escapedAlt = alt.replace(/[\\[\]]/g, '\\$&');
  const target = /[\s()<>]/.test(src) ? `<${src}>` : src;
  const titlePart = title ? ` "${title.replace(/["\\]/g, '\\$&')}"` : '';
  return `![${escapedAlt}](${target}${titlePart})`;
}

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const unescape = (text: string) => text.replace(/\\(.)/gs, (all, ch: string) => (ASCII_PUNCTUATION.test(ch) ? ch : all));

/** Reads "[alt]" at `at` (backslash escapes allowed); returns the raw alt and the index after "]". */
function readBracket(text: string, at: number): { raw: string; end: number } | null {
  if (text[at] !== '[') return null;
  for (let i = at + 1; i < text.length; i++) {
    const ch = text[i];
    if (ch === '\\') i++;
    else if (ch === '[') return null;
    else if (ch === ']') return { raw: text.slice(at + 1, i), end: i + 1 };
  }
  return null;
}

/** Reads the "(dest "title")" part starting at `at`; it must end the text. */
function readResource(text: string, at: number): { src: string; title: string | null } | null {
  if (text[at] !== '(' || !text.endsWith(')')) return null;
  const inner = text.slice(at + 1, -1).trim();
  let src: string;
  let rest: string;
  if (inner.startsWith('<')) {
    const close = inner.search(/(?<!\\)>/);
    if (close < 0) return null;
    src = inner.slice(1, close);
    if (/[<\n]/.test(src.replace(/\\./g, ''))) return null;
    rest = inner.slice(close + 1);
    if (rest && !/^\s/.test(rest)) return null;
  } else {
    let depth = 0;
    let i = 0;
    for (; i < inner.length; i++) {
      const ch = inner[i]!;
      if (ch === '\\') {
        i++;
        continue;
      }
      if (/\s/.test(ch)) break;
      if (ch === '(') depth++;
      else if (ch === ')' && --depth < 0) return null;
    }
    if (depth !== 0) return null;
    src = inner.slice(0, i);
    rest = inner.slice(i);
  }
  src = unescape(src);
  if (!src) return null;
  rest = rest.trim();
  if (!rest) return { src, title: null };
  if (rest.length < 2) return null;
  const quote = rest[0];
  if ((quote !== '"' && quote !== "'") || rest[rest.length - 1] !== quote) return null;
  const body = rest.slice(1, -1);
  if (new RegExp(`(?<!\\\\)${quote}`).test(body)) return null;
  return { src, title: unescape(body) };
}

/** The inline image that ends a text ("… ![alt](src "title")"), or null. */
export function readInlineImage(text: string): InlineImage | null {
  const value = text.trim();
  for (let at = value.lastIndexOf('!['); at >= 0; at = at > 0 ? value.lastIndexOf('![', at - 1) : -1) {
    const alt = readBracket(value, at + 1);
    if (!alt) continue;
    const resource = readResource(value, alt.end);
    if (resource) return { src: resource.src, alt: unescape(alt.raw), title: resource.title };
  }
  return null;
}

/** A text that is exactly one reference-style image: '![alt][label]', '![alt][]' or '![alt]'. */
export function readReferenceImage(text: string): ReferenceImage | null {
  const value = text.trim();
  if (!value.startsWith('![')) return null;
  const alt = readBracket(value, 1);
  if (!alt) return null;
  if (alt.end === value.length) return { alt: unescape(alt.raw), label: '', rawAlt: alt.raw };
  const label = readBracket(value, alt.end);
  if (!label || label.end !== value.length) return null;
  return { alt: unescape(alt.raw), label: label.raw, rawAlt: alt.raw };
}

/** The normalised label a reference image points at (its alt when the label is empty). */
export function referenceLabel(image: ReferenceImage): string {
  return normalizeIdentifier(image.label || image.rawAlt);
}
