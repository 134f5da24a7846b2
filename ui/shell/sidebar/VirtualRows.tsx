/**
 * A list of rows of one fixed height that renders only the rows in view (and a screen around
 * them), so that a folder of thousands of files or the outline of a very long document costs a
 * few dozen elements. The container scrolls; spacers above and below stand in for the rest.
 */

import { Fragment, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export const ROW_HEIGHT = 24;
/** Rows rendered beyond each edge of the view. */
const OVERSCAN = 24;
/** Assumed height before the container is measured. */
const FALLBACK_HEIGHT = 800;

export interface VirtualRowsProps<T> {
  rows: readonly T[];
  keyOf(row: T): string;
  render(row: T, index: number): ReactNode;
  className?: string;
  role?: string;
  label?: string;
  /** Scrolled into view whenever it changes (the outline's active heading). */
  revealIndex?: number | null;
}

export function VirtualRows<T>({ rows, keyOf, render, className, role, label, revealIndex }: VirtualRowsProps<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: FALLBACK_HEIGHT });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setView((old) => (old.top === el.scrollTop && old.height === el.clientHeight ? old : { top: el.scrollTop, height: el.clientHeight || FALLBACK_HEIGHT }));
    measure();
    el.addEventListener('scroll', measure, { passive: true });
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => {
      el.removeEventListener('scroll', measure);
      observer?.disconnect();
    };
  }, []);

  useEffect(() => {
    const el = ref.current;
    if (!el || revealIndex === null || revealIndex === undefined || revealIndex < 0) return;
    const top = revealIndex * ROW_HEIGHT;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
  }, [revealIndex]);

  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const shown: ReactNode[] = [];
  for (let i = first; i < last; i++) shown.push(<Fragment key={keyOf(rows[i]!)}>{render(rows[i]!, i)}</Fragment>);

  return (
    <div ref={ref} className={`virtual-rows${className ? ` ${className}` : ''}`} role={role} aria-label={label}>
      <div aria-hidden="true" style={{ height: first * ROW_HEIGHT }} />
      {shown}
      <div aria-hidden="true" style={{ height: (rows.length - last) * ROW_HEIGHT }} />
    </div>
  );
}
