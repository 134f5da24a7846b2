/**
 * The reference pane: another tab shown read-only beside the active document, and the share of
 * the width it takes. The tab is chosen by the toolbar's split toggle (the first other tab that is
 * not plain text) or by the tab menu; a reference that names no tab, the active tab or a plain-text
 * tab is never shown.
 */

import { LiveValue } from '../shellState';

export const DEFAULT_SPLIT_RATIO = 0.5;

export interface ReferenceView {
  tabId: string | null;
  ratio: number;
}

/** A tab as the pane chooses among them. */
export interface ReferenceCandidate {
  id: string;
  plainText: boolean;
}

/**
 * The reference's share for a pointer at `pointerX` over a body whose right edge is at `right`
 * and that is `width` wide: within [max(0.2, 240 ÷ width), min(0.8, 1 − 320 ÷ width)], 0.5 when
 * that range is empty, within [0.2, 0.8] when the width is unknown.
 */
export function splitRatio(pointerX: number, right: number, width: number | null): number {
  if (!width || !Number.isFinite(width) || width <= 0) return clamp(0.5, 0.2, 0.8);
  const raw = (right - pointerX) / width;
  const low = Math.max(0.2, 240 / width);
  const high = Math.min(0.8, 1 - 320 / width);
  if (low > high) return DEFAULT_SPLIT_RATIO;
  return clamp(raw, low, high);
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, Number.isFinite(value) ? value : DEFAULT_SPLIT_RATIO));

/** The reference id that may be shown now: null when it names no tab, the active one or plain text. */
export function shownReference(tabId: string | null, activeId: string | null, tabs: readonly ReferenceCandidate[]): string | null {
  if (!tabId || tabId === activeId) return null;
  const tab = tabs.find((entry) => entry.id === tabId);
  return tab && !tab.plainText ? tab.id : null;
}

export class ReferencePane {
  readonly value = new LiveValue<ReferenceView>({ tabId: null, ratio: DEFAULT_SPLIT_RATIO });

  get(): ReferenceView {
    return this.value.get();
  }

  /** The toggle: closes a shown reference, else shows the first other tab; false when there is none. */
  toggle(activeId: string | null, tabs: readonly ReferenceCandidate[]): boolean {
    if (shownReference(this.get().tabId, activeId, tabs)) {
      this.close();
      return true;
    }
    const first = tabs.find((tab) => tab.id !== activeId && !tab.plainText);
    if (!first) return false;
    this.value.set({ tabId: first.id, ratio: DEFAULT_SPLIT_RATIO });
    return true;
  }

  /** "Open in split" on a tab: it becomes the reference; the share resets only when none was shown. */
  openInSplit(tabId: string, activeId: string | null, tabs: readonly ReferenceCandidate[]): void {
    const shown = shownReference(this.get().tabId, activeId, tabs);
    this.value.set({ tabId, ratio: shown ? this.get().ratio : DEFAULT_SPLIT_RATIO });
  }

  choose(tabId: string): void {
    this.value.set({ ...this.get(), tabId });
  }

  setRatio(ratio: number): void {
    if (ratio !== this.get().ratio) this.value.set({ ...this.get(), ratio });
  }

  close(): void {
    if (this.get().tabId !== null) this.value.set({ ...this.get(), tabId: null });
  }
}
