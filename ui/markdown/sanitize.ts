// HTML allowlist sanitiser: a fragment is either rebuilt from harmless parts
// or refused (null). Nothing of the input reaches the output unexamined:
// tags are re-emitted from their parsed name and filtered attributes, text
// between tags is copied (it can hold no "<").

/** One attribute as read from a tag; `value` is null for a bare name. */
export interface TagAttribute {
  name: string;
  value: string | null;
}

/** An opening tag as read by `readTag`. */
export interface TagRecord {
  /** Lower-cased element name. */
  name: string;
  /** Attributes in source order, names lower-cased, duplicates dropped (first wins). */
  attrs: TagAttribute[];
  selfClosing: boolean;
  /** Characters from "<" through ">". */
  length: number;
}

/** An image read from a lone img tag. */
export interface ImageTag {
  src: string;
  alt: string;
  title: string | null;
}

export type SanitizeMode = 'block' | 'inline';

export interface SanitizeOptions {
  /** Allow `model-viewer` in block mode (default true). */
  allowModelViewer?: boolean;
  /** Maps an accepted image source to the URL to emit. */
  imageUrl?: (src: string) => string;
  /** Told each accepted image source. */
  onImage?: (src: string) => void;
  /** Maps an accepted model source to the URL to emit. */
  modelUrl?: (src: string) => string;
}

const INLINE_ELEMENTS = new Set(
  'a abbr b bdi bdo br cite code del dfn em i img ins kbd mark q s samp small span strong sub sup time u var wbr'.split(' '),
);
const BLOCK_ELEMENTS = new Set(
  ('address article aside blockquote caption dd details div dl dt figcaption figure footer h1 h2 h3 h4 h5 h6 ' +
    'header hr li main nav ol p pre section summary table tbody td tfoot th thead tr ul').split(' '),
);
const VOID_ELEMENTS = new Set(['br', 'hr', 'img', 'wbr']);
const MODEL_VIEWER = 'model-viewer';

const GLOBAL_ATTRIBUTES = new Set(['style', 'title', 'dir', 'lang']);
const MODEL_BOOLEAN_ATTRIBUTES = new Set([
  'camera-controls',
  'auto-rotate',
  'autoplay',
  'disable-zoom',
  'disable-pan',
  'disable-tap',
]);
const ELEMENT_ATTRIBUTES: Record<string, Set<string>> = {
  a: new Set(['href', 'title']),
  img: new Set(['src', 'alt', 'title', 'width', 'height']),
  [MODEL_VIEWER]: new Set([
    'src', 'alt', 'width', 'height', ...MODEL_BOOLEAN_ATTRIBUTES, 'camera-orbit', 'camera-target', 'field-of-view',
    'min-camera-orbit', 'max-camera-orbit', 'min-field-of-view', 'max-field-of-view', 'shadow-intensity',
    'shadow-softness', 'exposure', 'tone-mapping', 'auto-rotate-delay', 'rotation-per-second',
    'interpolation-decay', 'scale', 'touch-action', 'interaction-prompt', 'reveal', 'loading', 'animation-name',
  ]),
  ol: new Set(['start']),
  li: new Set(['value']),
  td: new Set(['colspan', 'rowspan']),
  th: new Set(['colspan', 'rowspan']),
  details: new Set(['open']),
  time: new Set(['datetime']),
};

const CSS_PROPERTIES = new Set(
  ('color background background-color padding padding-top padding-right padding-bottom padding-left margin ' +
    'margin-top margin-right margin-bottom margin-left border border-top border-right border-bottom border-left ' +
    'border-color border-style border-width border-radius width height min-width max-width min-height max-height ' +
    'font-size font-weight font-style font-family line-height letter-spacing word-spacing text-align ' +
    'text-decoration text-indent text-transform vertical-align white-space opacity display').split(' '),
);
const CSS_ENUMS: Record<string, Set<string>> = {
  display: new Set(['block', 'inline', 'inline-block', 'table', 'table-row', 'table-cell']),
  'white-space': new Set(['normal', 'nowrap', 'pre', 'pre-wrap', 'pre-line', 'break-spaces']),
};
const CSS_FORBIDDEN_WORDS = /url|expression|javascript:|@import|behavior|binding/i;
const CSS_VALUE_CHARS = /^[A-Za-z0-9 \t#%.,/()+-]+$/;
const CSS_FONT_FAMILY_CHARS = /^[A-Za-z0-9 \t,'"-]+$/;
const CSS_FUNCTIONS = new Set(['rgb', 'rgba', 'hsl', 'hsla']);
const CSS_MAX_VALUE = 160;

const LIMIT_PLAIN = 200_000;
const LIMIT_DATA_IMAGE = 32 * 1024 * 1024;
const LIMIT_MODEL = 96 * 1024 * 1024;
const MODEL_DATA_MAX = 90_000_000;
const OTHER_ATTRIBUTE_MAX = 500;

const BLANK = /[ \t\n\r\f]/;
const isBlank = (ch: string | undefined) => ch !== undefined && BLANK.test(ch);

/**
 * Reads one opening tag at `position` ("<", name, attributes, ">" or "/>").
 * Returns null when the text there is not a well-formed opening tag: a stray
 * "/", an unterminated quote or a missing ">".
 */
export function readTag(text: string, position: number): TagRecord | null {
  let i = position;
  if (text[i] !== '<') return null;
  i++;
  while (isBlank(text[i])) i++;
  const nameMatch = /^[A-Za-z][A-Za-z0-9-]*/.exec(text.slice(i, i + 64));
  if (!nameMatch) return null;
  const name = nameMatch[0].toLowerCase();
  i += nameMatch[0].length;
  const attrs: TagAttribute[] = [];
  const seen = new Set<string>();
  for (;;) {
    const hadBlank = isBlank(text[i]);
    while (isBlank(text[i])) i++;
    const ch = text[i];
    if (ch === undefined) return null;
    if (ch === '>') return { name, attrs, selfClosing: false, length: i + 1 - position };
    if (ch === '/') {
      if (text[i + 1] !== '>') return null;
      return { name, attrs, selfClosing: true, length: i + 2 - position };
    }
    if (!hadBlank) return null;
    const start = i;
    while (i < text.length && !isBlank(text[i]) && !'=/>'.includes(text[i])) i++;
    if (i === start) return null;
    const attrName = text.slice(start, i).toLowerCase();
    let value: string | null = null;
    let j = i;
    while (isBlank(text[j])) j++;
    if (text[j] === '=') {
      j++;
      while (isBlank(text[j])) j++;
      const quote = text[j];
      if (quote === '"' || quote === "'") {
        const end = text.indexOf(quote, j + 1);
        if (end < 0) return null;
        value = text.slice(j + 1, end);
        i = end + 1;
      } else {
        const valueStart = j;
        while (j < text.length && !isBlank(text[j]) && text[j] !== '>') j++;
        if (j === valueStart) return null;
        value = text.slice(valueStart, j);
        i = j;
      }
    }
    if (!seen.has(attrName)) {
      seen.add(attrName);
      attrs.push({ name: attrName, value });
    }
  }
}

const NAMED_ENTITIES: Record<string, string> = {
  amp: '&',
  lt: '<',
  gt: '>',
  quot: '"',
  apos: "'",
  colon: ':',
  sol: '/',
  period: '.',
  nbsp: '\u00a0',
  tab: '\t',
  newline: '\n',
};

/** Decodes numeric references (any code point 1..0x10FFFF) and a few named ones; others stay. */
export function decodeEntities(value: string): string {
  if (!value.includes('&')) return value;
  return value.replace(/&(?:#(\d{1,8})|#[xX]([0-9a-fA-F]{1,7})|([A-Za-z]+));?/g, (whole, dec, hex, named) => {
    if (named !== undefined) {
      return whole.endsWith(';') && named in NAMED_ENTITIES ? NAMED_ENTITIES[named] : whole;
    }
    const code = dec !== undefined ? parseInt(dec, 10) : parseInt(hex, 16);
    return code >= 1 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

const CONTROL = /[\u0000-\u001f\u007f]/;
const CONTROL_EXCEPT_WHITESPACE = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;

/** The URI scheme of a value (lower-cased, blanks removed), or null when it has none. */
function schemeOf(value: string): string | null {
  const colon = value.indexOf(':');
  if (colon < 0) return null;
  const scheme = value.slice(0, colon).replace(/[ \t\n\r\f]/g, '').toLowerCase();
  return /^[a-z][a-z0-9+.-]*$/.test(scheme) ? scheme : null;
}

function safeHref(raw: string): string | null {
  const value = raw.trim();
  if (!value || CONTROL.test(value)) return null;
  if (value.startsWith('#')) return value;
  const scheme = schemeOf(value);
  if (scheme === null) return value;
  return ['http', 'https', 'mailto', 'tel'].includes(scheme) ? value : null;
}

const unwrapBackticks = (value: string) => value.replace(/^`+|`+$/g, '');

const DATA_IMAGE = /^data:image\/(png|jpeg|jpg|gif|webp|avif|svg\+xml)[;,]/i;

function safeImageSource(raw: string): string | null {
  const value = unwrapBackticks(raw.trim()).trim();
  if (!value || CONTROL.test(value)) return null;
  if (/^data:/i.test(value)) return DATA_IMAGE.test(value) ? value : null;
  const scheme = schemeOf(value);
  if (scheme === null) return value;
  return ['http', 'https', 'file'].includes(scheme) ? value : null;
}

function safeModelSource(raw: string): string | null {
  const value = unwrapBackticks(raw.trim()).trim();
  if (!value || CONTROL.test(value)) return null;
  if (/^data:/i.test(value)) {
    return value.length <= MODEL_DATA_MAX && /^data:model\/gltf-binary;base64,[A-Za-z0-9+/=\s]*$/.test(value)
      ? value
      : null;
  }
  if (/^[A-Za-z]:[/\\]/.test(value)) return value;
  const scheme = schemeOf(value);
  if (scheme === null) return value;
  return scheme === 'file' ? value : null;
}

/**
 * Filters a CSS declaration list down to allowed properties with harmless
 * values; returns the kept declarations joined with "; " (empty when none).
 */
export function filterStyle(style: string): string {
  const kept: string[] = [];
  for (const piece of style.split(';')) {
    const colon = piece.indexOf(':');
    if (colon < 0) continue;
    const property = piece.slice(0, colon).trim().toLowerCase();
    const value = piece.slice(colon + 1).trim();
    if (CSS_PROPERTIES.has(property) && isSafeCssValue(property, value)) kept.push(property + ': ' + value);
  }
  return kept.join('; ');
}

/** Whether `value` may stand as the value of the (allowed) CSS `property`. */
export function isSafeCssValue(property: string, value: string): boolean {
  if (!value || value.length > CSS_MAX_VALUE || CSS_FORBIDDEN_WORDS.test(value)) return false;
  const allowed = CSS_ENUMS[property];
  if (allowed) return allowed.has(value.toLowerCase());
  if (property === 'font-family') return CSS_FONT_FAMILY_CHARS.test(value);
  if (!CSS_VALUE_CHARS.test(value)) return false;
  let depth = 0;
  for (let i = 0; i < value.length; i++) {
    if (value[i] === '(') {
      const fn = /([A-Za-z-]*)$/.exec(value.slice(0, i))![1].toLowerCase();
      if (!CSS_FUNCTIONS.has(fn)) return false;
      depth++;
    } else if (value[i] === ')') {
      if (--depth < 0) return false;
    }
  }
  return depth === 0;
}

const SIMPLE_ATTRIBUTE_RULES: Record<string, RegExp> = {
  lang: /^[A-Za-z0-9-]{1,35}$/,
  width: /^\d+(\.\d+)?(px|%)?$/,
  height: /^\d+(\.\d+)?(px|%)?$/,
  colspan: /^\d{1,4}$/,
  rowspan: /^\d{1,4}$/,
  start: /^-?\d{1,9}$/,
  value: /^-?\d{1,9}$/,
  datetime: /^[A-Za-z0-9:.+ -]{1,100}$/,
};

/** Rebuilds one allowed opening tag from its filtered attributes. */
function rebuildTag(tag: TagRecord, options: SanitizeOptions): string {
  const allowed = ELEMENT_ATTRIBUTES[tag.name];
  const out: string[] = [];
  const push = (name: string, value: string | null) =>
    out.push(value === null ? name : `${name}="${escapeAttribute(value)}"`);
  for (const attr of tag.attrs) {
    const name = attr.name;
    if (name.startsWith('on')) continue;
    if (!GLOBAL_ATTRIBUTES.has(name) && !allowed?.has(name)) continue;
    const value = decodeEntities(attr.value ?? '');
    if (name === 'style') {
      const css = filterStyle(value);
      if (css) push('style', css);
    } else if (name === 'href' && tag.name === 'a') {
      const href = safeHref(value);
      if (href === null) continue;
      push('href', href);
      if (/^https?:/i.test(href)) {
        push('target', '_blank');
        push('rel', 'noopener noreferrer');
      }
    } else if (name === 'src' && tag.name === 'img') {
      const src = safeImageSource(value);
      if (src === null) continue;
      options.onImage?.(src);
      push('src', options.imageUrl ? options.imageUrl(src) : src);
      push('referrerpolicy', 'no-referrer');
    } else if (name === 'src' && tag.name === MODEL_VIEWER) {
      const src = safeModelSource(value);
      if (src !== null) push('src', options.modelUrl ? options.modelUrl(src) : src);
    } else if (tag.name === MODEL_VIEWER && MODEL_BOOLEAN_ATTRIBUTES.has(name)) {
      push(name, null);
    } else if (name === 'open' && tag.name === 'details') {
      push('open', null);
    } else if (name === 'dir') {
      const dir = value.toLowerCase();
      if (dir === 'ltr' || dir === 'rtl' || dir === 'auto') push('dir', dir);
    } else if (name in SIMPLE_ATTRIBUTE_RULES) {
      if (SIMPLE_ATTRIBUTE_RULES[name].test(value)) push(name, value);
    } else if (value.length <= OTHER_ATTRIBUTE_MAX && !CONTROL_EXCEPT_WHITESPACE.test(value)) {
      push(name, value);
    }
  }
  return '<' + tag.name + out.map((part) => ' ' + part).join('') + '>';
}

function lengthLimit(html: string, allowModelViewer: boolean): number {
  if (allowModelViewer && html.includes('<model-viewer')) return LIMIT_MODEL;
  if (/<img\b[^>]*?\bsrc\s*=\s*["'`]*\s*data:image\//i.test(html)) return LIMIT_DATA_IMAGE;
  return LIMIT_PLAIN;
}

/**
 * Rebuilds an HTML fragment from allowed elements, attributes and CSS, or
 * refuses it (null): unknown or unbalanced elements, unterminated comments or
 * quotes, declarations and processing instructions, a fragment without any
 * tag and one over the length limit are all refused.
 */
export function sanitizeHtml(html: string, mode: SanitizeMode, options: SanitizeOptions = {}): string | null {
  const allowModelViewer = options.allowModelViewer !== false;
  if (html.length > lengthLimit(html, allowModelViewer)) return null;
  const isAllowed = (name: string) =>
    INLINE_ELEMENTS.has(name) ||
    (mode === 'block' && (BLOCK_ELEMENTS.has(name) || (allowModelViewer && name === MODEL_VIEWER)));
  const open: string[] = [];
  let out = '';
  let sawTag = false;
  let i = 0;
  while (i < html.length) {
    const lt = html.indexOf('<', i);
    if (lt < 0) {
      out += html.slice(i);
      break;
    }
    out += html.slice(i, lt);
    if (html.startsWith('<!--', lt)) {
      const end = html.indexOf('-->', lt + 4);
      if (end < 0) return null;
      i = end + 3;
      continue;
    }
    const next = html[lt + 1];
    if (next === '!' || next === '?') return null;
    if (next === '/') {
      const close = /^<\/[ \t\n\r\f]*([A-Za-z][A-Za-z0-9-]*)[ \t\n\r\f]*>/.exec(html.slice(lt, lt + 80));
      if (!close) return null;
      const name = close[1].toLowerCase();
      if (!isAllowed(name) || open[open.length - 1] !== name) return null;
      open.pop();
      out += '</' + name + '>';
      sawTag = true;
      i = lt + close[0].length;
      continue;
    }
    const tag = readTag(html, lt);
    if (!tag || !isAllowed(tag.name)) return null;
    out += rebuildTag(tag, options);
    sawTag = true;
    if (!VOID_ELEMENTS.has(tag.name)) {
      if (tag.selfClosing) return null;
      open.push(tag.name);
    }
    i = lt + tag.length;
  }
  if (open.length > 0 || !sawTag) return null;
  return out;
}

function decodeImageAttribute(value: string): string {
  return value
    .replace(/&(lt|gt|nbsp);/g, ' ')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, '&');
}

/**
 * Reads a text that is, apart from blanks around it, exactly one img tag with
 * a non-empty source; null for anything else.
 */
export function readImageTag(text: string): ImageTag | null {
  const trimmed = text.trim();
  const tag = readTag(trimmed, 0);
  if (!tag || tag.name !== 'img' || tag.length !== trimmed.length) return null;
  const attr = (name: string) => {
    const found = tag.attrs.find((a) => a.name === name);
    return found && found.value !== null ? decodeImageAttribute(found.value) : null;
  };
  const src = unwrapBackticks((attr('src') ?? '').trim()).trim();
  if (!src) return null;
  return { src, alt: attr('alt') ?? '', title: attr('title') };
}
