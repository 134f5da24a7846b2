import { Schema, type MarkType, type NodeSpec, type MarkSpec, type NodeType } from 'prosemirror-model';

/**
 * Readable stand-in for Markdown that the schema keeps as raw source
 * (stored in the `preview` attribute of `rawBlock` and `rawInline`).
 */
export type RawPreview =
  | { kind: 'image'; src: string; alt: string; title: string | null }
  | { kind: 'link'; href: string; title: string | null; text: string }
  | { kind: 'footnote'; label: string; number: number | null }
  | { kind: 'footnote-definition'; label: string; number: number | null; text: string }
  | { kind: 'html'; html: string };

const PREVIEW_KINDS = new Set(['image', 'link', 'footnote', 'footnote-definition', 'html']);

/** The preview record of a raw node, or null when it has none or an unknown kind. */
export function rawPreviewOf(value: unknown): RawPreview | null {
  if (!value || typeof value !== 'object') return null;
  const kind = (value as { kind?: unknown }).kind;
  return typeof kind === 'string' && PREVIEW_KINDS.has(kind) ? (value as RawPreview) : null;
}

const string = (value: string) => ({ default: value, validate: 'string' });
const number = (value: number) => ({ default: value, validate: 'number' });
const boolean = (value: boolean) => ({ default: value, validate: 'boolean' });
const untyped = (value: unknown) => ({ default: value });

// Declaration order matters: the first block type is the default filler, and
// the mark order is the mark rank (outermost first when serialised).
const nodes: Record<string, NodeSpec> = {
  // A long document in the rich editor groups its blocks in sections (see ui/editor/sections.ts);
  // the engine only ever sees the blocks.
  doc: { content: 'block+ | section+' },
  paragraph: { content: 'inline*', group: 'block' },
  heading: { content: 'inline*', group: 'block', defining: true, attrs: { level: number(1) } },
  blockquote: { content: 'block+', group: 'block', defining: true },
  callout: {
    content: 'block+',
    group: 'block',
    defining: true,
    attrs: {
      name: string('info'),
      syntax: string('fence'),
      open: string(':::info'),
      close: string(':::'),
      title: untyped(null),
      fold: string('none'),
      separate: boolean(false),
    },
  },
  detailsBlock: {
    content: 'block+',
    group: 'block',
    defining: true,
    attrs: {
      head: string('<details>'),
      close: string('</details>'),
      summary: string(''),
      open: untyped(false),
    },
  },
  list: {
    content: 'listItem+',
    group: 'block',
    defining: true,
    attrs: { kind: string('bullet'), start: number(1), spread: untyped(null), marker: untyped(null) },
  },
  listItem: {
    content: '(paragraph | heading | list)+',
    defining: true,
    attrs: { checked: untyped(null), aligned: boolean(false) },
  },
  codeBlock: {
    content: 'text*',
    marks: '',
    group: 'block',
    code: true,
    defining: true,
    attrs: { lang: untyped(null), meta: untyped(null) },
  },
  horizontalRule: { group: 'block', atom: true, defining: true },
  image: {
    inline: true,
    group: 'inline',
    atom: true,
    attrs: { src: string(''), alt: string(''), title: untyped(null) },
  },
  hardBreak: { inline: true, group: 'inline', atom: true, attrs: { style: untyped('space') } },
  table: { content: 'tableRow+', group: 'block', defining: true, attrs: { align: untyped(null) } },
  tableRow: { content: '(tableCell | tableHeader)*' },
  tableCell: { content: 'paragraph+', attrs: { align: untyped(null) } },
  tableHeader: { content: 'paragraph+', attrs: { align: untyped(null) } },
  rawBlock: { group: 'block', atom: true, defining: true, attrs: { value: string(''), preview: untyped(null) } },
  rawInline: { inline: true, group: 'inline', atom: true, attrs: { value: string(''), preview: untyped(null) } },
  mathBlock: { group: 'block', atom: true, defining: true, attrs: { value: string(''), style: untyped('dollar') } },
  mathInline: {
    inline: true,
    group: 'inline',
    atom: true,
    attrs: { value: string(''), delimiters: number(1), style: untyped('dollar') },
  },
  text: { group: 'inline' },
  section: { content: 'block+' },
};

const marks: Record<string, MarkSpec> = {
  font: { attrs: { open: string('<font>'), style: string('') }, inclusive: false },
  em: { inclusive: false },
  strong: { inclusive: false },
  // Code coexists with every other mark in a document ("**`name`**" keeps its bold); the
  // formatting commands keep it apart from strong and emphasis (`formattingExcludes`).
  code: { excludes: 'code', inclusive: false, code: true },
  strike: { inclusive: false },
  underline: { inclusive: false },
  link: { attrs: { href: string(''), title: untyped(null) }, inclusive: false },
};

/** The rich document model of the editor. */
export const markdownSchema = new Schema({ nodes, marks });

/** Node type by name; a missing name is a programming error. */
export function nodeType(name: string): NodeType {
  const type = markdownSchema.nodes[name];
  if (!type) throw new Error('markdownSchema 缺少 node type: ' + name);
  return type;
}

/** Mark type by name; a missing name is a programming error. */
export function markType(name: string): MarkType {
  const type = markdownSchema.marks[name];
  if (!type) throw new Error('markdownSchema 缺少 mark type: ' + name);
  return type;
}

/**
 * Whether mark type `a` excludes `b` for the formatting commands: as in the
 * schema, and code excluding strong and emphasis besides (a document read
 * from Markdown holds them together, "**`name`**", but commands do not make
 * such text). A command does not add `b` where `a` is; adding `a` removes `b`.
 */
export function formattingExcludes(a: MarkType, b: MarkType): boolean {
  const { code, strong, em } = markdownSchema.marks;
  return a.excludes(b) || (a === code && (b === strong || b === em));
}
