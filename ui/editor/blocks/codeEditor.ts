/**
 * The embedded code editor of a code block. It holds no history and no document of its own:
 * every change goes to the owner (which writes it into the rich document), undo and redo are
 * the owner's, and the owner pushes changes made elsewhere back in with `setText`.
 */

import { defaultKeymap, indentWithTab } from '@codemirror/commands';
import { Annotation, EditorSelection, EditorState, StateEffect, type ChangeSpec, type Extension } from '@codemirror/state';
import {
  Decoration,
  EditorView,
  ViewPlugin,
  keymap,
  type Command,
  type DecorationSet,
  type KeyBinding,
  type ViewUpdate,
} from '@codemirror/view';

import type { Highlighting } from '../../preview/highlighting';
import { tokenClass } from '../../preview/tokens';

/** Marks transactions that carry a change made outside the code editor. */
const fromOwner = Annotation.define<boolean>();
const tokensArrived = StateEffect.define<null>();

export interface CodeEditorOwner {
  /** The block's fence language (read whenever colours are computed). */
  lang(): string | null;
  highlighting: Highlighting;
  label: string;
  /** Toggle-comment key in the editor's key syntax, "" when unset. */
  commentKey: string;
  /** Comments or uncomments the selected lines; false when the language has no line comment. */
  toggleComment(view: EditorView): boolean;
  /** A change typed here: the changes and the selection after them. */
  changed(update: ViewUpdate): void;
  /** The selection moved without a change. */
  selected(anchor: number, head: number): void;
  undo(): boolean;
  redo(): boolean;
  /** Leaves the editor: Escape gives "after", an arrow key at an edge "before" or "after". */
  leave(where: 'before' | 'after'): void;
}

function tokenDecorations(view: EditorView, owner: CodeEditorOwner): DecorationSet | null {
  const text = view.state.doc.toString();
  const ranges = owner.highlighting.now(owner.lang(), text);
  if (!ranges) return null;
  return Decoration.set(ranges.map((range) => Decoration.mark({ class: tokenClass(range.kind) }).range(range.from, range.to)));
}

/** Colours from the shared highlighter, the same as the block shows at rest. */
function sharedHighlighting(owner: CodeEditorOwner): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet = Decoration.none;
      constructor(readonly view: EditorView) {
        this.recompute();
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.transactions.some((tr) => tr.effects.some((e) => e.is(tokensArrived)))) this.recompute();
      }
      recompute() {
        const found = tokenDecorations(this.view, owner);
        if (found) {
          this.decorations = found;
          return;
        }
        const text = this.view.state.doc.toString();
        void owner.highlighting.highlight(owner.lang(), text).then(() => {
          if (this.view.state.doc.toString() === text) this.view.dispatch({ effects: tokensArrived.of(null) });
        });
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

function edgeKey(key: string, where: 'before' | 'after', atEdge: (view: EditorView) => boolean, owner: CodeEditorOwner): KeyBinding {
  return {
    key,
    run: (view) => {
      if (!view.state.selection.main.empty || !atEdge(view)) return false;
      owner.leave(where);
      return true;
    },
  };
}

const onFirstLine = (view: EditorView) => view.state.doc.lineAt(view.state.selection.main.head).number === 1;
const onLastLine = (view: EditorView) => view.state.doc.lineAt(view.state.selection.main.head).number === view.state.doc.lines;

function ownerKeys(owner: CodeEditorOwner): KeyBinding[] {
  const bindings: KeyBinding[] = [
    { key: 'Escape', run: () => (owner.leave('after'), true) },
    { key: 'Mod-z', run: () => owner.undo() },
    { key: 'Mod-Shift-z', run: () => owner.redo() },
    { key: 'Mod-y', run: () => owner.redo() },
    edgeKey('ArrowUp', 'before', onFirstLine, owner),
    edgeKey('ArrowDown', 'after', onLastLine, owner),
    edgeKey('ArrowLeft', 'before', (view) => view.state.selection.main.head === 0, owner),
    edgeKey('ArrowRight', 'after', (view) => view.state.selection.main.head === view.state.doc.length, owner),
  ];
  if (owner.commentKey) bindings.unshift({ key: owner.commentKey, run: ((view) => (owner.toggleComment(view), true)) as Command });
  return bindings;
}

export class CodeEditor {
  readonly view: EditorView;

  constructor(parent: HTMLElement, text: string, selection: { anchor: number; head: number }, owner: CodeEditorOwner) {
    const clamp = (n: number) => Math.max(0, Math.min(n, text.length));
    this.view = new EditorView({
      parent,
      state: EditorState.create({
        doc: text,
        selection: EditorSelection.single(clamp(selection.anchor), clamp(selection.head)),
        extensions: [
          keymap.of([...ownerKeys(owner), indentWithTab, ...defaultKeymap]),
          sharedHighlighting(owner),
          EditorView.contentAttributes.of({ 'aria-label': owner.label, spellcheck: 'false' }),
          EditorView.updateListener.of((update) => {
            if (update.transactions.some((tr) => tr.annotation(fromOwner))) return;
            if (update.docChanged) owner.changed(update);
            else if (update.selectionSet) owner.selected(update.state.selection.main.anchor, update.state.selection.main.head);
          }),
        ],
      }),
    });
  }

  text(): string {
    return this.view.state.doc.toString();
  }

  /** Takes a text changed elsewhere (undo, an edit in another pane): only the differing middle is replaced. */
  setText(text: string): void {
    const current = this.text();
    if (current === text) return;
    let start = 0;
    while (start < current.length && start < text.length && current.charCodeAt(start) === text.charCodeAt(start)) start++;
    let endOld = current.length;
    let endNew = text.length;
    while (endOld > start && endNew > start && current.charCodeAt(endOld - 1) === text.charCodeAt(endNew - 1)) {
      endOld--;
      endNew--;
    }
    const change: ChangeSpec = { from: start, to: endOld, insert: text.slice(start, endNew) };
    this.view.dispatch({ changes: change, annotations: fromOwner.of(true) });
  }

  /** Refreshes the colours after the language changed. */
  recolour(): void {
    this.view.dispatch({ effects: tokensArrived.of(null), annotations: fromOwner.of(true) });
  }

  isComposing(): boolean {
    return this.view.composing;
  }

  focus(): void {
    this.view.focus();
  }

  destroy(): void {
    this.view.destroy();
  }
}
