/**
 * Typed text goes into the source editor through its own transaction, not through the browser's
 * editing command. At a soft-wrap point (the caret at the end of a wrapped screen line, as End
 * leaves it) the engine's native insertion of a space writes a "\n" text node before the space,
 * which the editor then reads back as a line break in the file. Inserting the typed text
 * ourselves keeps the text exactly what was typed, wherever the caret is drawn.
 *
 * Composition (input methods, dead keys) is left to the browser and the editor's own reading of
 * the DOM, as are every other kind of input (deletions, line breaks, pastes, drops).
 */

import { EditorSelection, type TransactionSpec } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

import { normalizeInsertedText } from './sourceText';

/** Where the browser was about to insert: its target range in editor offsets, or null. */
function targetRange(view: EditorView, event: InputEvent): { from: number; to: number } | null {
  const [range] = event.getTargetRanges?.() ?? [];
  if (!range) return null;
  try {
    const a = view.posAtDOM(range.startContainer, range.startOffset);
    const b = view.posAtDOM(range.endContainer, range.endOffset);
    return { from: Math.min(a, b), to: Math.max(a, b) };
  } catch {
    return null;
  }
}

interface Typed {
  from: number;
  to: number;
  text: string;
}

/**
 * The platform's "period on double space" (macOS): the space before the caret replaced by ". ".
 * With auto-correction off, as in this editor, the second space stays a space.
 */
function isDoubleSpacePeriod(view: EditorView, typed: Typed): boolean {
  const main = view.state.selection.main;
  const { from, to, text } = typed;
  return /^\. ?$/.test(text) && main.empty && to === main.head && from === to - 1 && view.state.sliceDoc(from, to) === ' ';
}

/**
 * What typing inserts where: the text over the browser's target range, which is the main
 * selection unless a selection change was not read yet.
 */
function typedChange(view: EditorView, event: InputEvent): Typed {
  const main = view.state.selection.main;
  const { from, to } = targetRange(view, event) ?? main;
  const typed = { from, to, text: normalizeInsertedText(event.data ?? '') };
  return isDoubleSpacePeriod(view, typed) ? { from: main.from, to: main.to, text: ' ' } : typed;
}

/** Inserts the typed text: over every selected range when it goes at the main selection. */
function insertTyped(view: EditorView, event: InputEvent): boolean {
  const { state } = view;
  const main = state.selection.main;
  const { from, to, text } = typedChange(view, event);
  const spec: TransactionSpec =
    from === main.from && to === main.to
      ? state.replaceSelection(text)
      : { changes: { from, to, insert: text }, selection: EditorSelection.cursor(from + text.length) };
  const insert = () => state.update(spec, { userEvent: 'input.type', scrollIntoView: true });
  // Input handlers (bracket closing and the like) see typed text first, as with native typing.
  const handled = state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert));
  if (!handled) view.dispatch(insert());
  return true;
}

/** Plain typed text inserted by the editor itself (see the module comment). */
export function typedTextInput() {
  return EditorView.domEventHandlers({
    beforeinput(event, view) {
      const input = event as InputEvent;
      if (input.inputType !== 'insertText' || !input.data) return false;
      if (input.isComposing || view.composing || view.state.readOnly) return false;
      event.preventDefault();
      return insertTyped(view, input);
    },
  });
}
