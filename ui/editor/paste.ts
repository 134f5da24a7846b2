/**
 * Pasting into the rich editor. HTML copied from other programs is turned into Markdown here and
 * read by the Markdown engine, so that pasted content becomes exactly what the same Markdown
 * typed would; the editor's own copies and plain text are read as Markdown; inside code, text is
 * taken literally. The converter walks a DOM tree (no script runs: the HTML is parsed inert).
 */

import type { Slice } from 'prosemirror-model';
import { Plugin } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { parseClipboardText } from './clipboard';

type Converter = (el: Element, inner: () => string, context: Context) => string;

interface Context {
  /** List nesting: the indentation of continued lines. */
  indent: string;
}

const BLOCK_TAGS = new Set(['P', 'DIV', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'MAIN', 'ASIDE', 'NAV', 'FIGURE', 'UL', 'OL', 'LI', 'TABLE', 'PRE', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HR', 'DL', 'DT', 'DD']);
const SKIPPED = new Set(['SCRIPT', 'STYLE', 'HEAD', 'TITLE', 'META', 'LINK', 'NOSCRIPT', 'TEMPLATE', 'IFRAME', 'OBJECT', 'SVG']);

/** Escapes characters that would read as Markdown syntax in running text. */
function escapeText(text: string): string {
  return text.replace(/([\\`*_[\]<>#|~$])/g, '\\$1').replace(/^(\s*)(\d+)\. /, '$1$2\\. ').replace(/^(\s*)([-+]) /, '$1\\$2 ');
}

function wrapInline(text: string, delimiter: string): string {
  const trimmed = text.trim();
  if (!trimmed) return text;
  const lead = text.slice(0, text.indexOf(trimmed));
  const trail = text.slice(lead.length + trimmed.length);
  return `${lead}${delimiter}${trimmed}${delimiter}${trail}`;
}

function codeSpan(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const fence = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') ? ' ' : '';
  return `${fence}${pad}${text}${pad}${fence}`;
}

const heading = (level: number): Converter => (_el, inner) => `\n\n${'#'.repeat(level)} ${inner().replace(/\s*\n\s*/g, ' ').trim()}\n\n`;

const CONVERTERS: Record<string, Converter> = {
  H1: heading(1),
  H2: heading(2),
  H3: heading(3),
  H4: heading(4),
  H5: heading(5),
  H6: heading(6),
  P: (_el, inner) => `\n\n${inner().trim()}\n\n`,
  DIV: (_el, inner) => `\n${inner()}\n`,
  BR: () => '\\\n',
  HR: () => '\n\n---\n\n',
  STRONG: (_el, inner) => wrapInline(inner(), '**'),
  B: (_el, inner) => wrapInline(inner(), '**'),
  EM: (_el, inner) => wrapInline(inner(), '*'),
  I: (_el, inner) => wrapInline(inner(), '*'),
  S: (_el, inner) => wrapInline(inner(), '~~'),
  DEL: (_el, inner) => wrapInline(inner(), '~~'),
  STRIKE: (_el, inner) => wrapInline(inner(), '~~'),
  U: (_el, inner) => (inner().trim() ? `<u>${inner()}</u>` : inner()),
  CODE: (el) => codeSpan(el.textContent ?? ''),
  PRE: (el) => {
    const text = (el.textContent ?? '').replace(/\n$/, '');
    const lang = /language-([\w+-]+)/.exec(el.querySelector('code')?.className ?? el.className)?.[1] ?? '';
    const longest = Math.max(2, ...(text.match(/`{3,}/g) ?? []).map((run) => run.length));
    const fence = '`'.repeat(longest + 1);
    return `\n\n${fence}${lang}\n${text}\n${fence}\n\n`;
  },
  A: (el, inner) => {
    const href = el.getAttribute('href') ?? '';
    const text = inner();
    if (!href || href.startsWith('javascript:')) return text;
    const title = el.getAttribute('title');
    return `[${text}](<${href.replace(/[<>]/g, encodeURIComponent)}>${title ? ` "${title.replace(/"/g, '\\"')}"` : ''})`;
  },
  IMG: (el) => {
    const src = el.getAttribute('src') ?? '';
    if (!src) return '';
    return `![${escapeText(el.getAttribute('alt') ?? '')}](<${src.replace(/[<>]/g, encodeURIComponent)}>)`;
  },
  BLOCKQUOTE: (_el, inner) => `\n\n${inner().trim().split('\n').map((line) => (line ? `> ${line}` : '>')).join('\n')}\n\n`,
  UL: (el, _inner, context) => list(el, context, false),
  OL: (el, _inner, context) => list(el, context, true),
  TABLE: (el) => table(el),
};

function list(el: Element, context: Context, ordered: boolean): string {
  const start = Number(el.getAttribute('start')) || 1;
  const items: string[] = [];
  let n = start;
  for (const child of Array.from(el.children)) {
    if (child.tagName !== 'LI') continue;
    const marker = ordered ? `${n++}. ` : '- ';
    const box = child.querySelector(':scope > input[type=checkbox]') as HTMLInputElement | null;
    const task = box ? (box.hasAttribute('checked') ? '[x] ' : '[ ] ') : '';
    const pad = ' '.repeat(marker.length);
    // Items are written tight: blank lines inside one would make the whole list loose.
    const body = convertChildren(child, { indent: context.indent + pad }).trim().replace(/\n{2,}/g, '\n');
    const lines = body.split('\n');
    items.push(marker + task + lines[0] + lines.slice(1).map((line) => '\n' + (line ? pad + line : '')).join(''));
  }
  return `\n\n${items.join('\n')}\n\n`;
}

function cellText(cell: Element): string {
  return convertChildren(cell, { indent: '' }).replace(/\s*\n+\s*/g, ' ').trim();
}

function table(el: Element): string {
  const rows = Array.from(el.querySelectorAll('tr')).filter((row) => row.closest('table') === el);
  if (rows.length === 0) return '';
  const cells = rows.map((row) => Array.from(row.children).filter((c) => c.tagName === 'TD' || c.tagName === 'TH').map(cellText));
  const width = Math.max(1, ...cells.map((row) => row.length));
  const line = (row: string[]) => `| ${Array.from({ length: width }, (_, i) => row[i] ?? '').join(' | ')} |`;
  const [head, ...body] = cells;
  return `\n\n${[line(head!), line(Array.from({ length: width }, () => '---')), ...body.map(line)].join('\n')}\n\n`;
}

function convertNode(node: Node, context: Context): string {
  if (node.nodeType === 3) {
    const text = (node.nodeValue ?? '').replace(/[\t\n\r ]+/g, ' ');
    return escapeText(text);
  }
  if (node.nodeType !== 1) return '';
  const el = node as Element;
  const tag = el.tagName.toUpperCase();
  if (SKIPPED.has(tag)) return '';
  const convert = CONVERTERS[tag];
  const inner = () => convertChildren(el, context);
  if (convert) return convert(el, inner, context);
  return BLOCK_TAGS.has(tag) ? `\n${inner()}\n` : inner();
}

function convertChildren(el: Element | DocumentFragment, context: Context): string {
  let out = '';
  el.childNodes.forEach((child) => (out += convertNode(child, context)));
  return out;
}

/** Markdown for an HTML fragment from the clipboard. */
export function htmlToMarkdown(html: string, parser: DOMParser = new DOMParser()): string {
  const doc = parser.parseFromString(html, 'text/html');
  const markdown = convertChildren(doc.body, { indent: '' });
  return markdown
    .split('\n')
    .map((line) => line.replace(/[ \t]+$/, ''))
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** HTML put on the clipboard by this editor carries this attribute (the editor's own slice marker). */
const OWN_COPY = 'data-pm-slice';

/** The slice a paste inserts, or null to leave the paste to the editor (its own copies keep their structure). */
export function pastedSlice(view: EditorView, html: string, text: string): Slice | null {
  const $context = view.state.selection.$from;
  if ($context.parent.type.spec.code) return parseClipboardText(text || htmlToPlainText(html), $context);
  if (html && !html.includes(OWN_COPY)) {
    const markdown = htmlToMarkdown(html);
    if (markdown) return parseClipboardText(markdown, $context);
  }
  return text ? parseClipboardText(text, $context) : null;
}

function htmlToPlainText(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return doc.body.textContent ?? '';
}

/** The paste handling of the rich editor. */
export function pastePlugin(): Plugin {
  return new Plugin({
    props: {
      handlePaste(view, event) {
        const data = event.clipboardData;
        if (!data || !view.editable) return false;
        const html = data.getData('text/html');
        const text = data.getData('text/plain');
        if (!html && !text) return false;
        const slice = pastedSlice(view, html, text);
        if (!slice) return false;
        view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView().setMeta('paste', true).setMeta('uiEvent', 'paste'));
        return true;
      },
    },
  });
}
