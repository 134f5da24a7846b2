/** The outline panel: the active document's headings as a tree (or filtered by the query), following the caret. */

import { useMemo, useSyncExternalStore } from 'react';

import type { ShellText } from '../text';
import { Highlighted } from './Highlighted';
import type { Outline } from './outline';
import { filterOutline, outlineTree, type OutlineRow } from './outlineRules';
import { VirtualRows } from './VirtualRows';

const OUTLINE_INDENT = 14;

export function OutlinePanel({ outline, t, query }: { outline: Outline; t: ShellText; query: string }) {
  const view = useSyncExternalStore(outline.value.subscribe, outline.value.get);
  const filtering = query.trim() !== '';
  const rows = useMemo(() => (filtering ? filterOutline(view.items, query) : outlineTree(view.items, view.collapsed)), [filtering, query, view.items, view.collapsed]);
  const activeRow = useMemo(() => rows.findIndex((row) => row.item.index === view.active), [rows, view.active]);
  if (!view.hasDocument) return <div className="panel-empty">{t('outline.noFile')}</div>;
  if (view.items.length === 0) return <div className="panel-empty">{t('outline.noHeadings')}</div>;
  if (filtering && rows.length === 0) return <div className="panel-empty">{t('outline.searchNone')}</div>;

  const render = (row: OutlineRow) => {
    const { item } = row;
    const open = !view.collapsed.has(item.index);
    const active = item.index === view.active;
    const toggleKey = open ? 'outline.collapse' : 'outline.expand';
    return (
      <div className="outline-item" role="listitem" style={{ paddingLeft: 4 + OUTLINE_INDENT * row.depth }}>
        {row.hasChildren ? (
          <button type="button" className="outline-caret" aria-label={t(toggleKey)} title={t(toggleKey)} aria-expanded={open} onClick={() => outline.toggle(item.index)}>
            {open ? '▾' : '▸'}
          </button>
        ) : (
          <span className="outline-caret-space" aria-hidden="true" />
        )}
        <button
          type="button"
          className={`outline-link level-${item.level}${active ? ' is-active' : ''}`}
          title={t('outline.itemTip', { index: item.index + 1, level: item.level })}
          aria-current={active ? 'location' : undefined}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => outline.choose(item.index)}
        >
          <span className="outline-level">H{item.level}</span>
          <span className="outline-text">{item.text.trim() ? <Highlighted text={item.text} ranges={row.hits} /> : t('outline.emptyHeading')}</span>
        </button>
      </div>
    );
  };

  return (
    <VirtualRows
      className="outline-list"
      role="list"
      label={t('outline.aria')}
      rows={rows}
      keyOf={(row) => String(row.item.index)}
      render={render}
      revealIndex={activeRow >= 0 ? activeRow : null}
    />
  );
}
