/**
 * The sidebar's frame: which panel shows ("files", "outline" or "search"), whether the user chose
 * it, the one search field shared by the three panels (cleared when the panel changes), a counter
 * that asks the field to take the focus, and the width and collapsed flag, both kept in storage.
 */

import { readItem, writeItem, type KeyValueStorage } from '../../settings/storage';
import { STORAGE_KEYS } from '../../settings/storageKeys';
import { LiveValue } from '../shellState';

export type SidebarPanel = 'files' | 'outline' | 'search';

export const SIDEBAR_PANELS: readonly SidebarPanel[] = ['files', 'outline', 'search'];
export const DEFAULT_SIDEBAR_WIDTH = 280;
export const MIN_SIDEBAR_WIDTH = 200;
export const MAX_SIDEBAR_WIDTH = 520;

/** `width` within 200 and the smaller of 520 and half the window (never below 200); 280 when not a number. */
export function clampSidebarWidth(width: number, windowWidth: number | null = null): number {
  if (!Number.isFinite(width)) return DEFAULT_SIDEBAR_WIDTH;
  const half = windowWidth !== null && Number.isFinite(windowWidth) ? Math.floor(windowWidth / 2) : MAX_SIDEBAR_WIDTH;
  const max = Math.max(MIN_SIDEBAR_WIDTH, Math.min(MAX_SIDEBAR_WIDTH, half));
  return Math.min(max, Math.max(MIN_SIDEBAR_WIDTH, width));
}

/** The stored width ("280" and the like), or the default. */
export function storedWidth(text: string | null): number {
  const width = text === null || text.trim() === '' ? NaN : Number(text);
  return clampSidebarWidth(width);
}

/** "1" and "true" read as collapsed. */
export const storedCollapsed = (text: string | null): boolean => text === '1' || text === 'true';

export interface SidebarView {
  panel: SidebarPanel;
  /** The user switched panels, opened a folder or started a global search. */
  chosen: boolean;
  query: string;
  /** Incremented to focus and select the search field. */
  focusSerial: number;
  width: number;
  collapsed: boolean;
}

export class SidebarFrame {
  readonly value: LiveValue<SidebarView>;

  constructor(
    private readonly storage: KeyValueStorage | null,
    private readonly windowWidth: () => number | null = () => (typeof window === 'undefined' ? null : window.innerWidth),
  ) {
    this.value = new LiveValue<SidebarView>({
      panel: 'outline',
      chosen: false,
      query: '',
      focusSerial: 0,
      width: clampSidebarWidth(storedWidth(readItem(storage, STORAGE_KEYS.sidebarWidth)), windowWidth()),
      collapsed: storedCollapsed(readItem(storage, STORAGE_KEYS.sidebarCollapsed)),
    });
  }

  get(): SidebarView {
    return this.value.get();
  }

  private update(change: Partial<SidebarView>): void {
    this.value.set({ ...this.value.get(), ...change });
  }

  /** Shows `panel`; a change of panel clears the query. `chosen` when the user asked for it. */
  select(panel: SidebarPanel, chosen = true): void {
    const view = this.get();
    this.update({ panel, query: panel === view.panel ? view.query : '', chosen: view.chosen || chosen });
  }

  /** A document opened from outside shows the outline, unless the user chose a panel before. */
  showOutlineUnlessChosen(): void {
    if (!this.get().chosen) this.select('outline', false);
  }

  setQuery(query: string): void {
    if (query !== this.get().query) this.update({ query });
  }

  /** Expands the sidebar on `panel` and focuses its search field. */
  focusSearch(panel: SidebarPanel): void {
    this.select(panel);
    this.setCollapsed(false);
    this.update({ focusSerial: this.get().focusSerial + 1 });
  }

  setCollapsed(collapsed: boolean): void {
    if (collapsed === this.get().collapsed) return;
    this.update({ collapsed });
    writeItem(this.storage, STORAGE_KEYS.sidebarCollapsed, collapsed ? '1' : '0');
  }

  /** A width from a drag (clamped to the window); `persist` at its end. */
  setWidth(width: number, persist: boolean): void {
    const next = clampSidebarWidth(width, this.windowWidth());
    if (next !== this.get().width) this.update({ width: next });
    if (persist) writeItem(this.storage, STORAGE_KEYS.sidebarWidth, String(next));
  }

  /** The window was resized: the width is clamped again. */
  windowResized(): void {
    this.setWidth(this.get().width, false);
  }
}
