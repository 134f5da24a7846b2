/**
 * Plain typing goes through the editor's own transaction instead of the browser's editing
 * command: the browser's insertion works over the whole editable content and grows with the
 * document, a transaction touches one text node. Handlers of typed text (live Markdown rules)
 * still see every character first. Composition (input methods) is left to the browser.
 */

import { Plugin } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

/** The editor's reading of the page's selection and changes it has not seen yet (not in its typings). */
function readPendingSelection(view: EditorView): void {
  (view as unknown as { domObserver?: { flush(): void } }).domObserver?.flush();
}

function insertTyped(view: EditorView, text: string): boolean {
  const { from, to } = view.state.selection;
  const handled = view.someProp('handleTextInput', (f) => f(view, from, to, text, () => view.state.tr.insertText(text, from, to)));
  if (!handled) view.dispatch(view.state.tr.insertText(text, from, to).scrollIntoView());
  return true;
}

export function textInputPlugin(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        beforeinput(view, event) {
          const input = event as InputEvent;
          if (input.inputType !== 'insertText' || !input.data || input.isComposing || view.composing || !view.editable) return false;
          // A caret the browser moved (End, Home, a click) reaches the state on "selectionchange",
          // which a busy page runs after the next key's input: the state takes it from the page first.
          readPendingSelection(view);
          const { $from } = view.state.selection;
          if (!$from.parent.inlineContent) return false;
          input.preventDefault();
          return insertTyped(view, input.data);
        },
      },
    },
  });
}
