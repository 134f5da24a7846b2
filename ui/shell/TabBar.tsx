/** The tab bar: one tab per open document, with its dirty dot and close button; drag to reorder. */

import { useLayoutEffect, useRef, type KeyboardEvent, type WheelEvent } from 'react';

import { displayName, moveTab, type DocumentTab } from './documents';
import { displayPath } from './paths';
import type { ShellText } from './text';

export interface TabBarProps {
  t: ShellText;
  tabs: readonly DocumentTab[];
  activeId: string | null;
  /** The live dirty flag and path of the active tab. */
  activeDirty: boolean;
  activePath: string | null;
  onActivate(id: string): void;
  onClose(id: string): void;
  onReorder(tabs: DocumentTab[]): void;
  onContextMenu(id: string, x: number, y: number): void;
}

export function TabBar(props: TabBarProps) {
  const { t, tabs, activeId } = props;
  const dragged = useRef<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  // The active tab stays in view: when it is activated, opened at the end, or the list changes.
  useLayoutEffect(() => {
    const strip = list.current;
    const tab = activeId ? strip?.querySelector<HTMLElement>(`[data-tab-id="${activeId}"]`) : null;
    if (strip && tab) revealTab(strip, tab);
  }, [activeId, tabs.length]);
  if (tabs.length === 0) return null;
  const untitled = t('app.untitled');

  const focusTab = (id: string) => {
    requestAnimationFrame(() => list.current?.querySelector<HTMLElement>(`[data-tab-id="${id}"]`)?.focus());
  };
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      props.onActivate(tabs[index]!.id);
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      const step = event.key === 'ArrowLeft' ? -1 : 1;
      const next = tabs[(index + step + tabs.length) % tabs.length]!;
      props.onActivate(next.id);
      focusTab(next.id);
    }
  };

  return (
    <div className="tab-bar" role="tablist" aria-label={t('tab.list')} ref={list} onWheel={(event) => scrollByWheel(event.currentTarget, event)}>
      {tabs.map((tab, index) => {
        const active = tab.id === activeId;
        const path = active ? props.activePath : tab.path;
        const dirty = active ? props.activeDirty : tab.dirty;
        const name = displayName(path, untitled);
        return (
          <div
            key={tab.id}
            data-tab-id={tab.id}
            className={`tab${active ? ' is-active' : ''}${dirty ? ' is-dirty' : ''}`}
            role="tab"
            aria-selected={active}
            tabIndex={active ? 0 : -1}
            title={path ? displayPath(path) : name}
            draggable
            onClick={() => props.onActivate(tab.id)}
            onAuxClick={(event) => {
              if (event.button === 1) {
                event.preventDefault();
                props.onClose(tab.id);
              }
            }}
            onMouseDown={(event) => {
              if (event.button === 1) event.preventDefault();
            }}
            onKeyDown={(event) => onKeyDown(event, index)}
            onContextMenu={(event) => {
              event.preventDefault();
              props.onContextMenu(tab.id, event.clientX, event.clientY);
            }}
            onDragStart={(event) => {
              dragged.current = tab.id;
              event.dataTransfer.effectAllowed = 'move';
            }}
            onDragOver={(event) => {
              if (dragged.current) event.preventDefault();
            }}
            onDrop={(event) => {
              const from = dragged.current;
              dragged.current = null;
              if (!from) return;
              event.preventDefault();
              event.stopPropagation();
              if (from !== tab.id) props.onReorder(moveTab(tabs, from, tab.id));
            }}
            onDragEnd={() => (dragged.current = null)}
          >
            <span className="tab-name">{name}</span>
            {dirty && (
              <span className="tab-dirty" title={t('app.dirtyTip')} aria-label={t('app.dirtyTip')}>
                •
              </span>
            )}
            <button
              type="button"
              className="tab-close"
              title={t('tab.close')}
              aria-label={t('tab.close')}
              tabIndex={-1}
              onClick={(event) => {
                event.stopPropagation();
                props.onClose(tab.id);
              }}
            >
              ×
            </button>
          </div>
        );
      })}
    </div>
  );
}

/** A wheel that counts in lines (WheelEvent.DOM_DELTA_LINE), and the pixels of one line. */
const DOM_DELTA_LINE = 1;
const WHEEL_LINE_PX = 16;

/** A vertical wheel over the strip scrolls it sideways (a mouse wheel has no other way to). */
function scrollByWheel(strip: HTMLElement, event: WheelEvent): void {
  if (Math.abs(event.deltaX) >= Math.abs(event.deltaY)) return;
  strip.scrollLeft += event.deltaMode === DOM_DELTA_LINE ? event.deltaY * WHEEL_LINE_PX : event.deltaY;
}

/** Scrolls the tab strip (only it, not the page) the least that shows the whole of `tab`. */
function revealTab(strip: HTMLElement, tab: HTMLElement): void {
  const view = strip.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  const start = box.left - view.left + strip.scrollLeft;
  const end = start + box.width;
  const width = strip.clientWidth;
  if (start < strip.scrollLeft) strip.scrollLeft = start;
  else if (end > strip.scrollLeft + width) strip.scrollLeft = Math.min(start, end - width);
}
