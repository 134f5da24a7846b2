/**
 * Link hints: while Ctrl or Cmd is held over an editable rich view, its root carries
 * "md-link-hints" (links then show that a click opens them). The class goes when the key is
 * released, the window loses the focus or the view becomes read-only.
 */

import { Plugin } from 'prosemirror-state';

export const LINK_HINTS_CLASS = 'md-link-hints';

export function linkHintsPlugin(): Plugin {
  return new Plugin({
    view(view) {
      const set = (on: boolean) => view.dom.classList.toggle(LINK_HINTS_CLASS, on && view.editable);
      const onKey = (event: KeyboardEvent) => set(event.ctrlKey || event.metaKey);
      const onBlur = () => set(false);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('keyup', onKey, true);
      window.addEventListener('blur', onBlur);
      return {
        update: () => {
          if (!view.editable) set(false);
        },
        destroy() {
          window.removeEventListener('keydown', onKey, true);
          window.removeEventListener('keyup', onKey, true);
          window.removeEventListener('blur', onBlur);
        },
      };
    },
  });
}
