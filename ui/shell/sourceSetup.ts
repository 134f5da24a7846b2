/**
 * The extensions of the source editor: editing behaviour, key bindings, Markdown support (switched
 * off for plain text), highlighting on the theme's colour roles and the editor's look.
 */

import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { HighlightStyle, indentUnit, syntaxHighlighting } from '@codemirror/language';
import { Compartment, EditorState, type Extension } from '@codemirror/state';
import { drawSelection, EditorView, keymap } from '@codemirror/view';
import { styleTags, tags } from '@lezer/highlight';

import { normalizeInsertedText } from './sourceText';
import { typedTextInput } from './sourceTyping';

/** Theme colour roles, with the light theme's values for pages that do not define them. */
const COLOR = {
  fg: 'var(--fg, #1f2328)',
  accent: 'var(--accent, #0969da)',
  muted: 'var(--muted, #6b7280)',
  string: 'var(--hl-string, #0a3069)',
  comment: 'var(--hl-comment, #6e7781)',
  type: 'var(--hl-type, #953800)',
  keyword: 'var(--hl-keyword, #cf222e)',
  number: 'var(--hl-number, #0550ae)',
  mirror: 'var(--sel-soft, rgba(9, 105, 218, 0.12))',
  findHit: 'var(--find-hit, rgba(255, 208, 0, 0.3))',
  findActive: 'var(--find-hit-active, rgba(255, 178, 0, 0.55))',
  selection: 'var(--source-selection, rgba(64, 128, 255, 0.28))',
} as const;

/** The source editor's default top padding in pixels (the switch position and scroll sync use it). */
export const SOURCE_PADDING_TOP = 18;

const markdownHighlight = HighlightStyle.define([
  { tag: tags.heading, color: COLOR.accent, fontWeight: 'bold' },
  { tag: tags.strong, fontWeight: 'bold' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: tags.link, color: COLOR.accent, textDecoration: 'underline' },
  { tag: [tags.url, tags.quote, tags.meta, tags.processingInstruction, tags.contentSeparator], color: COLOR.muted },
  { tag: tags.monospace, color: COLOR.string },
  { tag: tags.comment, color: COLOR.comment },
  { tag: tags.labelName, color: COLOR.type },
  { tag: tags.escape, color: COLOR.keyword },
  { tag: tags.character, color: COLOR.number },
  { tag: tags.list, color: COLOR.fg },
]);

/** List markers count as list text (the foreground colour), not as muted markup. */
const listMarkerStyle = { props: [styleTags({ 'ListMark TaskMarker': tags.list })] };

/** Markdown support: highlighting, list and quote continuation, markup removal, URL paste as link. */
export function markdownSupport(): Extension {
  return [
    markdown({ base: markdownLanguage, completeHTMLTags: false, extensions: [listMarkerStyle] }),
    syntaxHighlighting(markdownHighlight),
  ];
}

const editorTheme = EditorView.theme({
  '&': {
    height: '100%',
    fontSize: 'var(--source-font-size, 13px)',
    color: COLOR.fg,
    backgroundColor: 'transparent',
  },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': {
    // The scroll bar's gutter stays reserved, so wrapped lines do not reflow when it appears.
    scrollbarGutter: 'stable',
    fontFamily: 'var(--mono, ui-monospace, "SF Mono", "Cascadia Code", "Source Code Pro", Menlo, Consolas, "DejaVu Sans Mono", "PingFang SC", "Microsoft YaHei", "Noto Sans Mono CJK SC", monospace)',
    lineHeight: '1.7',
  },
  '.cm-content': {
    padding: `${SOURCE_PADDING_TOP}px clamp(20px, 3vw, 48px) 96px`,
    caretColor: COLOR.fg,
  },
  '.cm-line': { padding: '0' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: COLOR.fg },
  '.cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground': {
    background: COLOR.selection,
  },
  '.source-highlight': { backgroundColor: COLOR.mirror },
  '.source-find': { backgroundColor: COLOR.findHit },
  '.source-find.is-active': { backgroundColor: COLOR.findActive },
});

/** The standard bindings without the comment toggle on Mod+/, which the window uses for the mode toggle. */
const editingKeymap = [...defaultKeymap.filter((binding) => binding.key !== 'Mod-/'), ...historyKeymap, indentWithTab];

/** Attributes of the editable element; the accessible name is passed in (it follows the language). */
export function contentAttributes(label: string): Extension {
  return EditorView.contentAttributes.of({
    spellcheck: 'false',
    autocorrect: 'off',
    autocapitalize: 'off',
    'aria-label': label,
  });
}

/** The compartments a mounted editor reconfigures in place. */
export interface SourceCompartments {
  language: Compartment;
  attributes: Compartment;
}

/** The full extension list of a source editor. */
export function sourceExtensions(options: {
  /** Start with Markdown support (else plain text). */
  markdown: boolean;
  label: string;
  compartments: SourceCompartments;
  extra?: Extension;
}): Extension {
  return [
    history(),
    drawSelection(),
    EditorView.lineWrapping,
    EditorState.tabSize.of(4),
    indentUnit.of('    '),
    // The editor's text breaks lines with "\n" alone (the shell converts the text's own breaks),
    // so that the document never joins lines with a break of its own choosing.
    EditorState.lineSeparator.of('\n'),
    EditorView.clipboardInputFilter.of(normalizeInsertedText),
    typedTextInput(),
    keymap.of(editingKeymap),
    options.compartments.language.of(options.markdown ? markdownSupport() : []),
    options.compartments.attributes.of(contentAttributes(options.label)),
    editorTheme,
    options.extra ?? [],
  ];
}
