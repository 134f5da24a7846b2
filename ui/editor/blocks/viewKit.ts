/** Small pieces shared by the node views: element creation, mutation ownership and view options. */

import type { ViewMutationRecord } from 'prosemirror-view';

import type { Translate } from '../linkTarget';
import type { BlockServices } from './services';

/** What every rich block view receives. */
export interface BlockViewOptions {
  t: Translate;
  services: BlockServices;
  /** Calls `listener` whenever previews must render again (theme, engines, model switch); returns the unsubscribe. */
  onPreviewRefresh(listener: () => void): () => void;
}

export function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  if (className) el.className = className;
  return el;
}

/**
 * Changes the view makes to itself (a folded class, an open details element, anything outside
 * the editable content) are not document edits.
 */
export function viewOwnsMutation(dom: HTMLElement, contentDOM: HTMLElement | null | undefined) {
  return (mutation: ViewMutationRecord): boolean => {
    if (mutation.type === 'selection') return !contentDOM;
    if (mutation.type === 'attributes' && mutation.target === dom) return true;
    return !contentDOM || !contentDOM.contains(mutation.target);
  };
}

/** True for a plain left-button press (no modifier that means "follow" or "extend"). */
export const isPlainLeftPress = (event: MouseEvent): boolean =>
  event.button === 0 && !event.ctrlKey && !event.metaKey && !event.shiftKey && !event.altKey;
