/**
 * The sidebar frame: the panel tabs, the collapse button, the shared search field and the resize
 * handle around the files, outline and search panels; collapsed, a narrow rail.
 */

import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type PointerEvent } from 'react';

import { ContextMenu, type ContextMenuItem } from '../ContextMenu';
import type { ShellText } from '../text';
import { FileTreePanel } from './FileTreePanel';
import { OutlinePanel } from './OutlinePanel';
import { SearchPanel } from './SearchPanel';
import { SIDEBAR_PANELS, type SidebarPanel } from './sidebarFrame';
import type { SidebarPanels } from './sidebarPanels';

const LABELS: Record<SidebarPanel, { label: string; short: string; placeholder: string }> = {
  files: { label: 'panel.files', short: 'panel.filesShort', placeholder: 'panel.searchFiles' },
  outline: { label: 'panel.outline', short: 'panel.outlineShort', placeholder: 'panel.searchOutline' },
  search: { label: 'panel.search', short: 'panel.searchShort', placeholder: 'panel.searchContent' },
};

export interface SidebarProps {
  panels: SidebarPanels;
  t: ShellText;
  activePath: string | null;
  sentence(error: unknown): string;
  open(path: string): void;
  /** The context menu items of a file or folder row. */
  rowMenu(path: string): ContextMenuItem[];
}

export function Sidebar({ panels, t, activePath, sentence, open, rowMenu }: SidebarProps) {
  const frame = useSyncExternalStore(panels.frame.value.subscribe, panels.frame.value.get);
  const root = useSyncExternalStore(panels.tree.value.subscribe, () => panels.tree.value.get().root);
  const field = useRef<HTMLInputElement>(null);
  const [menu, setMenu] = useState<{ path: string; x: number; y: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ x: number; width: number } | null>(null);

  useEffect(() => {
    if (frame.focusSerial === 0) return;
    field.current?.focus();
    field.current?.select();
  }, [frame.focusSerial]);

  if (frame.collapsed) {
    return (
      <aside className="sidebar-rail" aria-label={t('panel.collapsedAria')}>
        <button type="button" className="sidebar-expand" title={t('panel.expand')} aria-label={t('panel.expand')} onClick={() => panels.frame.setCollapsed(false)}>
          »
        </button>
        {SIDEBAR_PANELS.map((panel) => (
          <button
            key={panel}
            type="button"
            className={`sidebar-rail-tab${frame.panel === panel ? ' is-active' : ''}`}
            title={t(LABELS[panel].label)}
            aria-label={t(LABELS[panel].label)}
            onClick={() => {
              panels.selectPanel(panel);
              panels.frame.setCollapsed(false);
            }}
          >
            {t(LABELS[panel].short)}
          </button>
        ))}
      </aside>
    );
  }

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Escape' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (frame.query) panels.setQuery('');
    else event.currentTarget.blur();
  };

  const startDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { x: event.clientX, width: frame.width };
    document.body.classList.add('is-resizing');
    window.getSelection()?.removeAllRanges();
    setDragging(true);
  };
  const moveDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current) panels.frame.setWidth(drag.current.width + event.clientX - drag.current.x, false);
  };
  const endDrag = () => {
    if (!drag.current) return;
    drag.current = null;
    document.body.classList.remove('is-resizing');
    setDragging(false);
    panels.frame.setWidth(panels.frame.get().width, true);
  };

  return (
    <aside className="sidebar" role="region" aria-label={t('panel.sidebarAria')} style={{ width: frame.width }}>
      <div className="sidebar-head">
        <div className="sidebar-tabs" role="tablist" aria-label={t('panel.tabsAria')}>
          {SIDEBAR_PANELS.map((panel) => (
            <button
              key={panel}
              type="button"
              role="tab"
              aria-selected={frame.panel === panel}
              className={`sidebar-tab${frame.panel === panel ? ' is-active' : ''}`}
              onClick={() => panels.selectPanel(panel)}
            >
              {t(LABELS[panel].label)}
            </button>
          ))}
        </div>
        <button type="button" className="sidebar-collapse" title={t('panel.collapse')} aria-label={t('panel.collapse')} onClick={() => panels.frame.setCollapsed(true)}>
          «
        </button>
      </div>
      <div className="sidebar-search">
        <input
          ref={field}
          type="text"
          className="sidebar-query"
          value={frame.query}
          placeholder={t(LABELS[frame.panel].placeholder)}
          aria-label={t(LABELS[frame.panel].placeholder)}
          spellCheck={false}
          onChange={(event) => panels.setQuery(event.target.value)}
          onKeyDown={onFieldKey}
        />
        {frame.query && (
          <button type="button" className="sidebar-query-clear" title={t('panel.searchClear')} aria-label={t('panel.searchClear')} onClick={() => panels.setQuery('')}>
            ×
          </button>
        )}
      </div>
      <div className={`sidebar-body panel-${frame.panel}`}>
        {frame.panel === 'files' && (
          <FileTreePanel
            panels={panels}
            t={t}
            query={frame.query}
            activePath={activePath}
            sentence={sentence}
            open={open}
            menu={(path, x, y) => setMenu({ path, x, y })}
          />
        )}
        {frame.panel === 'outline' && <OutlinePanel outline={panels.outline} t={t} query={frame.query} />}
        {frame.panel === 'search' && (
          <SearchPanel
            search={panels.search}
            t={t}
            root={root}
            activePath={activePath}
            sentence={sentence}
            setCaseSensitive={(on) => panels.setCaseSensitive(on)}
            openAt={(path, line, column) => void panels.openAt(path, line, column)}
          />
        )}
      </div>
      <div
        className={`sidebar-resize${dragging ? ' is-dragging' : ''}`}
        role="separator"
        aria-orientation="vertical"
        aria-label={t('panel.resizeAria')}
        title={t('panel.resizeAria')}
        onPointerDown={startDrag}
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
      />
      {menu && <ContextMenu t={t} x={menu.x} y={menu.y} items={rowMenu(menu.path)} onClose={() => setMenu(null)} focusFirst />}
    </aside>
  );
}
