import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';

import type { RecentItem } from '../host/types';
import { Landing } from './Landing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

test('a recent row opens its menu on a right click; an entry no longer valid has none', () => {
  const recent: RecentItem[] = [
    { path: '/w/notes.md', mtime: 1, openedAt: Date.now(), valid: true },
    { path: '/w/gone.md', mtime: 1, openedAt: Date.now(), valid: false },
  ];
  const reveal = vi.fn();
  const rowMenu = vi.fn((path: string) => [{ key: 'context.reveal', run: () => reveal(path) }]);
  const container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  act(() => root!.render(<Landing t={(key) => key} language="en" recent={recent} onOpen={() => undefined} onRemove={() => undefined} rowMenu={rowMenu} />));
  const rows = container.querySelectorAll('.recent-row');
  const rightClick = (row: Element) => act(() => void row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 30 })));

  rightClick(rows[1]!);
  expect(container.querySelector('.context-menu')).toBeNull();
  expect(rowMenu).not.toHaveBeenCalled();

  rightClick(rows[0]!);
  const items = [...container.querySelectorAll('.context-menu .context-item')];
  expect(items.map((item) => item.textContent)).toEqual(['context.reveal']);
  act(() => (items[0] as HTMLButtonElement).click());
  expect(reveal).toHaveBeenCalledWith('/w/notes.md');
  expect(container.querySelector('.context-menu')).toBeNull();
});
