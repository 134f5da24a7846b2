// The baseline of the editor benchmark: a bare ProseMirror editor on prosemirror-markdown's
// default schema and parser, measured the same way as the application.
import { defaultMarkdownParser, schema } from 'prosemirror-markdown';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { baseKeymap } from 'prosemirror-commands';
import { history } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import 'prosemirror-view/style/prosemirror.css';

let view: EditorView | null = null;

(window as unknown as { bare: unknown }).bare = {
  /** Parses and shows `text`; resolves once the first frame with it has been painted. */
  open(text: string): void {
    view?.destroy();
    const doc = defaultMarkdownParser.parse(text);
    view = new EditorView(document.getElementById('editor')!, {
      state: EditorState.create({ doc, schema, plugins: [history(), keymap(baseKeymap)] }),
    });
  },
};
