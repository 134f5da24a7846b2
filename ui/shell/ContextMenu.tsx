/** A small context menu: items with optional separators; closes on a press outside, Escape, blur or scroll. */

import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import type { ShellText } from './text';

export interface ContextMenuItem {
  key: string;
  run(): unknown;
  separatorBefore?: boolean;
}

export interface ContextMenuProps {
  t: ShellText;
  x: number;
  y: number;
  items: readonly ContextMenuItem[];
  onClose(): void;
  /** Focus the first item on open (tab and file rows). */
  focusFirst?: boolean;
}

const MARGIN = 8;

export function ContextMenu({ t, x, y, items, onClose, focusFirst }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { width, height } = el.getBoundingClientRect();
    setPlace({
      left: Math.max(MARGIN, Math.min(x, window.innerWidth - width - MARGIN)),
      top: Math.max(MARGIN, Math.min(y, window.innerHeight - height - MARGIN)),
    });
    if (focusFirst) el.querySelector<HTMLElement>('button')?.focus();
  }, [x, y, focusFirst]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onClose);
    window.addEventListener('scroll', onClose, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onClose);
      window.removeEventListener('scroll', onClose, true);
    };
  }, [onClose]);

  return (
    <div ref={ref} className="context-menu" role="menu" style={{ left: place.left, top: place.top }}>
      {items.map((item) => (
        <div key={item.key} className="context-item-wrap">
          {item.separatorBefore && <div className="context-separator" role="separator" />}
          <button
            type="button"
            role="menuitem"
            className="context-item"
            onClick={() => {
              onClose();
              void item.run();
            }}
          >
            {t(item.key)}
          </button>
        </div>
      ))}
    </div>
  );
}
