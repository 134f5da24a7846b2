/**
 * The heading marker: while the selection starts in a heading, its level in "#" signs stands as a
 * widget ("md-heading-marker") before the heading's text. A press on it puts the caret at the
 * start of the text, where Backspace lowers the level and a typed "#" raises it (the editing keys
 * and typing rules do that).
 */

import { Plugin, TextSelection, type EditorState } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';

import { markdownSchema } from '../../markdown/index';

export const HEADING_MARKER_CLASS = 'md-heading-marker';

const heading = markdownSchema.nodes.heading;

export const markerText = (level: unknown) => '#'.repeat(Math.min(6, Math.max(1, Math.floor(Number(level)) || 1)));

function marker(text: string) {
  return (view: EditorView, getPos: () => number | undefined) => {
    const span = document.createElement('span');
    span.className = HEADING_MARKER_CLASS;
    span.contentEditable = 'false';
    span.textContent = text;
    span.addEventListener('mousedown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      const pos = getPos();
      if (pos === undefined || view.state.doc.resolve(pos).parent.type !== heading) return;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
      view.focus();
    });
    return span;
  };
}

export function headingMarkerDecorations(state: EditorState): DecorationSet {
  const { $from } = state.selection;
  if ($from.parent.type !== heading) return DecorationSet.empty;
  const start = $from.start();
  const text = markerText($from.parent.attrs.level);
  // Before anything else at the text's start (a revealed opening delimiter included).
  const widget = Decoration.widget(start, marker(text), { side: -2, key: `heading:${text}`, marker: text, ignoreSelection: true, stopEvent: () => true });
  return DecorationSet.create(state.doc, [widget]);
}

export function headingMarkerPlugin(): Plugin {
  return new Plugin({ props: { decorations: headingMarkerDecorations } });
}
