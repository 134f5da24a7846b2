/**
 * Documents written as Markdown with selection markers, for command tables: "‸" marks a caret,
 * "⟦" and "⟧" the two ends of a selection. The markers are plain text to the parser, so they
 * land where the Markdown puts them; they are found in the document and removed. A list item
 * whose text starts with "↳" is an item without a marker of its own (which Markdown cannot say).
 */

import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, NodeSelection, TextSelection, type Command, type Plugin } from 'prosemirror-state';

import { docToMarkdown, markdownToDoc } from '../../markdown/index';

export const CARET = '‸';
export const FROM = '⟦';
export const TO = '⟧';
export const ALIGNED = '↳';

/** Positions of the markers in `doc` (after every marker before them is removed) and the document without them. */
function takeMarkers(doc: PMNode): { doc: PMNode; marks: Record<string, number> } {
  const found: { pos: number; marker: string }[] = [];
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    const text = node.text!;
    for (let i = 0; i < text.length; i++) {
      const ch = text[i]!;
      if (ch === CARET || ch === FROM || ch === TO) found.push({ pos: pos + i, marker: ch });
    }
    return false;
  });
  const marks: Record<string, number> = {};
  let tr = EditorState.create({ doc }).tr;
  found.forEach(({ pos, marker }, index) => {
    const at = pos - index;
    marks[marker] = at;
    tr = tr.delete(at, at + 1);
  });
  return { doc: tr.doc, marks };
}

/** `doc` with every item whose first text block starts with the aligned marker made an item without marker. */
function alignMarkedItems(doc: PMNode): PMNode {
  const items: number[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'listItem' && node.firstChild?.isTextblock && node.firstChild.textContent.startsWith(ALIGNED)) items.push(pos);
    return true;
  });
  let tr = EditorState.create({ doc }).tr;
  for (const pos of items.reverse()) {
    tr = tr.setNodeMarkup(pos, null, { ...doc.nodeAt(pos)!.attrs, aligned: true }).delete(pos + 2, pos + 2 + ALIGNED.length);
  }
  return tr.doc;
}

/** A state over `markdown` with its marked selection (the document start when unmarked). */
export function markedState(markdown: string, plugins: readonly Plugin[] = []): EditorState {
  const { doc, marks } = takeMarkers(alignMarkedItems(markdownToDoc(markdown)));
  const state = EditorState.create({ doc, plugins: [...plugins] });
  const at = (pos: number) => TextSelection.near(doc.resolve(pos));
  if (marks[CARET] !== undefined) return state.apply(state.tr.setSelection(at(marks[CARET])));
  if (marks[FROM] !== undefined && marks[TO] !== undefined) {
    return state.apply(state.tr.setSelection(TextSelection.create(doc, marks[FROM], marks[TO])));
  }
  return state.apply(state.tr.setSelection(at(1)));
}

/** The document as Markdown with its selection marked, trailing line breaks removed. */
export function markedMarkdown(state: EditorState): string {
  const { selection } = state;
  let tr = state.tr;
  if (!(selection instanceof NodeSelection)) {
    const { from, to, empty } = selection;
    // Plain text nodes: a marker at the edge of a formatted run stays outside it.
    const marker = (text: string) => state.schema.text(text);
    if (empty) tr = tr.insert(from, marker(CARET));
    else tr = tr.insert(to, marker(TO)).insert(from, marker(FROM));
  }
  return docToMarkdown(tr.doc).replace(/\n+$/, '');
}

/** The document as Markdown without markers. */
export function plainMarkdown(doc: PMNode): string {
  return docToMarkdown(doc).replace(/\n+$/, '');
}

/**
 * Runs `command` on the marked document: the result as marked Markdown, or null when the command
 * does not apply. The dry run must agree with the real run.
 */
export function runMarked(markdown: string, command: Command, plugins: readonly Plugin[] = []): string | null {
  const state = markedState(markdown, plugins);
  const dry = command(state);
  let next: EditorState | null = null;
  const applied = command(state, (tr) => (next = state.apply(tr)));
  if (dry !== applied) throw new Error(`dry run said ${dry}, the real run ${applied}`);
  if (!applied) return null;
  return markedMarkdown(next ?? state);
}
