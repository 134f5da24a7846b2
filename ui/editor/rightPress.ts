/**
 * A right-button press never moves an editor's selection: the context menu acts on it. The press's
 * default action (the engine putting the caret under the pointer) is prevented. Where the platform
 * still selects the word under the pointer as the context menu opens (macOS does, also on a
 * Ctrl+click), the selection found at the press is put back once the engine's selection change
 * has been read, as long as the document did not change in between.
 */

import { Plugin, type Selection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

/** Time for the engine's selection change (queued when the menu opened) to reach the editor. */
const RESTORE_DELAY_MS = 30;

/** An editor's selection together with the document it belongs to. */
export interface HeldSelection<S> {
  doc: unknown;
  selection: S;
}

export interface SelectionAccess<S> {
  read(): HeldSelection<S>;
  same(a: S, b: S): boolean;
  /** Puts `selection` back (the document is the one it was read with). */
  restore(selection: S): void;
}

/** The two event handlers of the guard over one editor's selection. */
export interface RightPressGuard {
  /** To run on every mouse press; true when it handled (prevented) the press. */
  press(event: MouseEvent): boolean;
  /** To run on the context-menu event. */
  contextMenu(): void;
}

export function rightPressGuard<S>(access: SelectionAccess<S>): RightPressGuard {
  let held: HeldSelection<S> | null = null;
  return {
    press(event) {
      const contextPress = event.button === 2 || (event.button === 0 && event.ctrlKey);
      held = contextPress ? access.read() : null;
      if (event.button !== 2) return false;
      event.preventDefault();
      return true;
    },
    contextMenu() {
      const kept = held;
      held = null;
      if (!kept) return;
      setTimeout(() => {
        const now = access.read();
        if (now.doc === kept.doc && !access.same(now.selection, kept.selection)) access.restore(kept.selection);
      }, RESTORE_DELAY_MS);
    },
  };
}

const richGuards = new WeakMap<EditorView, RightPressGuard>();

function richGuard(view: EditorView): RightPressGuard {
  let guard = richGuards.get(view);
  if (!guard) {
    guard = rightPressGuard<Selection>({
      read: () => ({ doc: view.state.doc, selection: view.state.selection }),
      same: (a, b) => a.eq(b),
      restore: (selection) => view.dispatch(view.state.tr.setSelection(selection)),
    });
    richGuards.set(view, guard);
  }
  return guard;
}

/** The rich editor's guard (see the module comment); it must see mouse presses first. */
export function keepSelectionOnRightPress(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        mousedown: (view, event) => richGuard(view).press(event),
        contextmenu(view) {
          richGuard(view).contextMenu();
          return false;
        },
      },
    },
  });
}
