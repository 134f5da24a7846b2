import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, test } from 'vitest';

import { translate } from '../i18n/catalog';
import { ShortcutEditor } from './ShortcutEditor';
import { ShortcutStore } from './shortcutStore';
import { MemoryStorage } from './testStorage';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement | null = null;
afterEach(() => host?.remove());

function mount() {
  const store = new ShortcutStore(new MemoryStorage());
  host = document.body.appendChild(document.createElement('div'));
  const root = createRoot(host);
  const t = (key: string, vars?: Record<string, string | number>) => translate('en', key, vars);
  act(() => root.render(<ShortcutEditor store={store} t={t as never} />));
  const row = (id: string) => host!.querySelector(`[data-shortcut="${id}"]`)!;
  const key = (init: KeyboardEventInit) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));
  return { store, row, key, unmount: () => act(() => root.unmount()) };
}

describe('the shortcut editor', () => {
  test('records a new combination; a takeover of the mode toggle rolls back when the dialog closes', () => {
    const { store, row, key, unmount } = mount();
    act(() => (row('bold').querySelector('.shortcut-change') as HTMLButtonElement).click());
    expect(row('bold').textContent).toContain('Press the new shortcut');
    key({ code: 'KeyB', key: 'b', ctrlKey: true, altKey: true });
    expect(store.bindings().bold).toBe('Mod+Alt+B');
    expect(row('bold').textContent).toContain('Ctrl/⌘ + Alt + B');

    act(() => (row('save').querySelector('.shortcut-change') as HTMLButtonElement).click());
    key({ code: 'Slash', key: '/', ctrlKey: true });
    expect(host!.textContent).toContain('Taking it means you must set a new shortcut');
    act(() => [...host!.querySelectorAll('button')].find((b) => b.textContent === 'Take it')!.click());
    expect(store.bindings().save).toBe('Mod+/');
    unmount();
    expect(store.bindings().save).toBe('Mod+S');
    expect(store.bindings().toggleSource).toBe('Mod+/');
    expect(store.bindings().bold).toBe('Mod+Alt+B');
  });
});
