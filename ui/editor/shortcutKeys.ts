/**
 * The format shortcuts inside the rich editor, resolved from the user's shortcut table on every
 * key press (so a changed binding applies at once): a bound action runs; a built-in format
 * combination that is no longer bound to its action, and is no command binding, is swallowed;
 * command bindings are left to the window's key handler. Nothing runs during composition.
 */

import { Plugin } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { bindingFromKeyEvent, isComposing } from '../host/shortcuts';
import { BUILT_IN_FORMAT_BINDINGS, type EditorAction } from '../settings/shortcuts';

export interface ShortcutKeySource {
  /** Binding → editor action, as resolved now. */
  editorKeys(): Readonly<Record<string, EditorAction>>;
  /** The combinations the window key map claims. */
  commandBindings(): ReadonlySet<string>;
  /** Runs an action on the view (reporting when it does not apply). */
  run(action: EditorAction, view: EditorView): void;
}

/** What a key press with `binding` does in the editor: run an action, swallow it, or leave it. */
export function editorKeyOutcome(binding: string, source: Pick<ShortcutKeySource, 'editorKeys' | 'commandBindings'>): { run: EditorAction } | 'swallow' | 'pass' {
  if (source.commandBindings().has(binding)) return 'pass';
  const action = source.editorKeys()[binding];
  if (action) return { run: action };
  return BUILT_IN_FORMAT_BINDINGS[binding] ? 'swallow' : 'pass';
}

export function shortcutKeysPlugin(source: ShortcutKeySource): Plugin {
  return new Plugin({
    props: {
      handleKeyDown(view, event) {
        if (isComposing(event)) return false;
        const binding = bindingFromKeyEvent(event);
        if (!binding) return false;
        const outcome = editorKeyOutcome(binding, source);
        if (outcome === 'pass') return false;
        if (outcome !== 'swallow') source.run(outcome.run, view);
        return true;
      },
    },
  });
}
