// The baselines of the editor benchmark, bundled into one script that mounts itself over any page
// (a blank page in headless Chromium, the application's own page in the host window): a bare
// ProseMirror editor on prosemirror-markdown's default schema and parser, which lays out the whole
// document, and a bare CodeMirror 6 editor, which like the application renders only what is in
// view. Both sit in a full-window scrolling pane, measured the same way as the application.
import { defaultMarkdownParser, schema } from 'prosemirror-markdown';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { baseKeymap } from 'prosemirror-commands';
import { history } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import { EditorState as CMState } from '@codemirror/state';
import { EditorView as CMView, keymap as cmKeymap } from '@codemirror/view';
import { defaultKeymap, history as cmHistory, historyKeymap } from '@codemirror/commands';
import pmCss from 'prosemirror-view/style/prosemirror.css?inline';

const PANE_CSS = `
  #bare-pane { position: fixed; inset: 0; z-index: 2147483647; background: #fff; color: #222; overflow-y: auto; }
  #bare-pane .ProseMirror { max-width: 780px; margin: 0 auto; padding: 36px 48px; outline: none; font: 15px/1.75 sans-serif; }
  #bare-pane.is-cm { overflow: hidden; }
  #bare-pane .cm-editor { height: 100%; }
  #bare-pane .cm-scroller { font: 13px/1.7 monospace; }
`;

let destroy: (() => void) | null = null;

/** The full-window pane the editors live in; made on first use. */
function pane(cm: boolean): HTMLElement {
  let el = document.getElementById('bare-pane');
  if (!el) {
    const style = document.createElement('style');
    style.textContent = pmCss + PANE_CSS;
    document.head.appendChild(style);
    el = document.createElement('div');
    el.id = 'bare-pane';
    document.body.appendChild(el);
  }
  el.className = cm ? 'is-cm' : '';
  el.textContent = '';
  return el;
}

(window as unknown as { bare: unknown }).bare = {
  /** A ProseMirror editor on `text` (parsed with prosemirror-markdown); the scrolling element. */
  openProseMirror(text: string): HTMLElement {
    destroy?.();
    const place = pane(false);
    const doc = defaultMarkdownParser.parse(text);
    const view = new EditorView(place, { state: EditorState.create({ doc, schema, plugins: [history(), keymap(baseKeymap)] }) });
    destroy = () => view.destroy();
    return place;
  },
  /** A CodeMirror 6 editor on `text` with wrapped lines and history; the scrolling element. */
  openCodeMirror(text: string): HTMLElement {
    destroy?.();
    const place = pane(true);
    const view = new CMView({
      parent: place,
      state: CMState.create({ doc: text, extensions: [cmHistory(), cmKeymap.of([...defaultKeymap, ...historyKeymap]), CMView.lineWrapping] }),
    });
    destroy = () => view.destroy();
    return view.scrollDOM;
  },
  /** Removes the editor and its pane (the page underneath shows again). */
  close(): void {
    destroy?.();
    destroy = null;
    document.getElementById('bare-pane')?.remove();
  },
};
