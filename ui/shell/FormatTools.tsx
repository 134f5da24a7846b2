/** The toolbar's editing groups (history, headings, text, blocks, export, search) and the table size picker. */

import { Fragment, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';

import type { LiveValue } from './shellState';
import { TOOL_GROUPS, TOOLS, toolLabel, type ToolStates } from './formatTools';
import type { ShellText } from './text';

const LINK_ICON = (
  <svg viewBox="0 0 16 16" width="15" height="15" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round">
    <path d="M6.6 9.4l2.8-2.8M7.2 4.6l1.1-1.1a2.6 2.6 0 013.7 3.7l-1.1 1.1M8.8 11.4l-1.1 1.1a2.6 2.6 0 01-3.7-3.7l1.1-1.1" />
  </svg>
);

const ICONS: Record<string, ReactNode> = { link: LINK_ICON };

export interface FormatToolsProps {
  t: ShellText;
  tools: LiveValue<ToolStates>;
  run(command: string, arg?: unknown): void;
}

export function FormatTools({ t, tools, run }: FormatToolsProps) {
  const states = useSyncExternalStore(tools.subscribe, tools.get);
  const [picker, setPicker] = useState<HTMLElement | null>(null);
  return (
    <>
      {TOOL_GROUPS.map((group) => (
        <Fragment key={group}>
          <span className="toolbar-divider" aria-hidden="true" />
          <div className={`toolbar-group toolbar-group-${group}`}>
            {TOOLS.filter((tool) => tool.group === group).map((tool) => {
              const label = toolLabel(t(tool.labelKey), tool.accel);
              const state = states[tool.id];
              const pressed = tool.id === 'table' ? picker !== null : !!state?.active;
              return (
                <button
                  key={tool.id}
                  type="button"
                  className={`tool-button tool-${tool.id}${pressed ? ' is-active' : ''}`}
                  title={label}
                  aria-label={label}
                  aria-pressed={pressed}
                  disabled={!state?.enabled}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={(event) => {
                    if (tool.id === 'table') setPicker(picker ? null : event.currentTarget);
                    else run(tool.command);
                  }}
                >
                  {ICONS[tool.id] ?? <span className="tool-text">{tool.icon}</span>}
                </button>
              );
            })}
          </div>
        </Fragment>
      ))}
      {picker && (
        <TablePicker
          t={t}
          anchor={picker}
          onPick={(rows, columns) => {
            setPicker(null);
            run('formatTable', { rows, columns });
          }}
          onClose={(refocus) => {
            if (refocus) picker.focus();
            setPicker(null);
          }}
        />
      )}
    </>
  );
}

const GRID = 10;
const GAP = 4;
const MARGIN = 8;

/** A 10 × 10 grid below the table button; hovering or focusing a cell chooses the size, a click inserts. */
function TablePicker({ t, anchor, onPick, onClose }: { t: ShellText; anchor: HTMLElement; onPick(rows: number, columns: number): void; onClose(refocus: boolean): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ rows: 2, columns: 2 });
  const [place, setPlace] = useState({ left: 0, top: 0 });

  useLayoutEffect(() => {
    const box = anchor.getBoundingClientRect();
    const el = ref.current!;
    const { width, height } = el.getBoundingClientRect();
    setPlace({
      left: Math.max(MARGIN, Math.min(box.left, window.innerWidth - width - MARGIN)),
      top: Math.max(MARGIN, Math.min(box.bottom + GAP, window.innerHeight - height - MARGIN)),
    });
  }, [anchor]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!ref.current?.contains(target) && !anchor.contains(target)) onClose(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose(true);
      }
    };
    const close = () => onClose(false);
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', close);
    window.addEventListener('scroll', close, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', close, true);
    };
  }, [anchor, onClose]);

  const cells: ReactNode[] = [];
  for (let row = 1; row <= GRID; row++) {
    for (let column = 1; column <= GRID; column++) {
      const chosen = row <= size.rows && column <= size.columns;
      cells.push(
        <button
          key={`${row}-${column}`}
          type="button"
          className={`table-picker-cell${chosen ? ' is-active' : ''}`}
          aria-label={`${row} × ${column}`}
          onMouseEnter={() => setSize({ rows: row, columns: column })}
          onFocus={() => setSize({ rows: row, columns: column })}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onPick(row, column)}
        />,
      );
    }
  }
  return (
    <div ref={ref} className="table-picker" style={{ left: place.left, top: place.top }} role="dialog" aria-label={t('menu.table')}>
      <div className="table-picker-label">{`${size.rows} × ${size.columns}`}</div>
      <div className="table-picker-grid">{cells}</div>
    </div>
  );
}
