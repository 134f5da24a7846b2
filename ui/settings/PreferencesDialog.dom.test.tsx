import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AssocStatus } from './assoc';
import { HelpDialog } from './HelpDialog';
import { PreferencesDialog, type PreferencesDialogProps } from './PreferencesDialog';
import { defaultSettings, type Settings } from './settings';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement | null = null;

function render(element: React.ReactElement): HTMLElement {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(element));
  return host;
}

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
});

const openWithOnly: AssocStatus = { supported: false, openWithSupported: true, registered: false, extensions: [] };

function props(overrides: Partial<PreferencesDialogProps> = {}): PreferencesDialogProps {
  return {
    language: 'en',
    languagePreference: 'auto',
    settings: defaultSettings(),
    assocStatus: null,
    onLanguagePreferenceChange: vi.fn(),
    onSettingsChange: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
}

/** Sets an input's value the way typing does, so that React sees the change. */
function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const byLabel = (el: HTMLElement, text: string) => {
  const label = [...el.querySelectorAll('label')].find((l) => l.textContent === text)!;
  return document.getElementById(label.htmlFor) as HTMLInputElement;
};

describe('PreferencesDialog', () => {
  it.each([
    ['en', ['Preferences', 'General', 'Interface language', 'Diagram plugins', '3D models', 'Restore defaults', 'Mermaid diagrams']],
    ['zh-CN', ['偏好设置', '通用', '界面语言', '图表插件', '3D 模型', '恢复默认', 'Mermaid 图表']],
  ] as const)('renders in %s', (language, texts) => {
    const el = render(<PreferencesDialog {...props({ language })} />);
    for (const text of texts) expect(el.textContent).toContain(text);
    expect(el.querySelector('[role="dialog"]')).toBe(document.activeElement);
    expect(el.querySelector('.help-close')!.getAttribute('aria-label')).toBe(language === 'en' ? 'Close' : '关闭');
  });

  it('reports changed settings and the language choice through its callbacks', () => {
    const p = props();
    const el = render(<PreferencesDialog {...p} />);
    const large = [...el.querySelectorAll<HTMLInputElement>('input[type="radio"]')].find((r) => r.value === 'large')!;
    act(() => large.click());
    expect(p.onSettingsChange).toHaveBeenLastCalledWith({ ...defaultSettings(), fontScale: 'large' });

    act(() => el.querySelector<HTMLInputElement>('.settings-engines input[type="checkbox"]')!.click());
    expect((p.onSettingsChange as ReturnType<typeof vi.fn>).mock.lastCall![0].engines[0]).toEqual({ id: 'mermaid', langs: ['mermaid'], enabled: false });
    const modelBox = [...el.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')].at(-1)!;
    act(() => modelBox.click());
    expect(p.onSettingsChange).toHaveBeenLastCalledWith({ ...defaultSettings(), modelViewer: false });

    const select = el.querySelector('select')!;
    act(() => {
      select.value = 'zh-CN';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(p.onLanguagePreferenceChange).toHaveBeenCalledWith('zh-CN');
  });

  it('commits typed limits only when valid and puts the stored value back on leaving', () => {
    const p = props();
    const el = render(<PreferencesDialog {...p} />);
    const limit = byLabel(el, 'Markdown size limit');
    type(limit, '0');
    expect(p.onSettingsChange).not.toHaveBeenCalled();
    act(() => limit.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(limit.value).toBe('20');
    type(limit, '64');
    expect(p.onSettingsChange).toHaveBeenLastCalledWith({ ...defaultSettings(), markdownLimitMB: 64 });

    type(byLabel(el, 'Side margins'), '');
    expect(p.onSettingsChange).toHaveBeenCalledTimes(1); // already automatic
  });

  it('normalises an alias field on Enter and warns about shared aliases', () => {
    const changes: Settings[] = [];
    const el = render(<PreferencesDialog {...props({ onSettingsChange: (s) => changes.push(s) })} />);
    const field = el.querySelector<HTMLInputElement>('.settings-aliases')!;
    type(field, 'Mermaid, mmd , mmd, -x');
    act(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(field.value).toBe('mermaid, mmd');
    expect(changes.at(-1)!.engines[0].langs).toEqual(['mermaid', 'mmd']);

    const shared = { ...defaultSettings(), engines: defaultSettings().engines.map((e) => ({ ...e, langs: ['flow'] })) };
    const warned = render(<PreferencesDialog {...props({ settings: shared })} />);
    expect(warned.querySelectorAll('.settings-warning')).toHaveLength(1);
    expect(warned.querySelector('.settings-warning')!.textContent).toContain('“flow”');
  });

  it('shows a failed association action as a message and stays usable', async () => {
    const onClearOpenWith = vi.fn(() => Promise.reject(new Error('assoc_clear_open_with is not built yet')));
    const el = render(<PreferencesDialog {...props({ assocStatus: openWithOnly, onClearOpenWith })} />);
    expect(el.textContent).not.toContain('Default app');
    const button = [...el.querySelectorAll('button')].find((b) => b.textContent === 'Clear "Open With"')!;
    await act(async () => button.click());
    expect(onClearOpenWith).toHaveBeenCalledOnce();
    expect(el.querySelector('[role="alert"]')!.textContent).toBe('Could not remove Inkora from "Open With"');
    expect(button.disabled).toBe(false);

    const throwing = vi.fn(() => {
      throw new Error('sync failure');
    });
    const status: AssocStatus = { ...openWithOnly, supported: true, extensions: [{ ext: '.md', isDefault: true }, { ext: '.markdown', isDefault: false }] };
    const el2 = render(<PreferencesDialog {...props({ assocStatus: status, onSetDefaultApp: throwing })} />);
    expect(el2.textContent).toContain('Inkora opens 1 of 2 extensions');
    await act(async () => [...el2.querySelectorAll('button')].find((b) => b.textContent === 'Set in system')!.click());
    expect(el2.textContent).toContain('Could not open Default apps');
  });

  it('closes on Escape, on the backdrop and on the close button, not on a click inside', () => {
    const onClose = vi.fn();
    const el = render(<PreferencesDialog {...props({ onClose })} />);
    const dialog = el.querySelector('[role="dialog"]')!;
    act(() => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    const backdrop = el.querySelector('.modal-backdrop')!;
    act(() => {
      dialog.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      backdrop.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => {
      backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      backdrop.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    act(() => el.querySelector<HTMLButtonElement>('.help-close')!.click());
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe('HelpDialog', () => {
  it('lists undo and redo first, then the given shortcuts in display form', () => {
    const el = render(
      <HelpDialog
        language="en"
        page="usage"
        openBinding="Mod+O"
        shortcuts={[{ labelKey: 'menu.save', binding: 'Mod+S' }, { labelKey: 'shortcut.prevTab', binding: '' }]}
        guideUrl="https://guide.invalid/inkora"
        onOpenExternal={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    expect(el.textContent).toContain('Press Ctrl/⌘ + O to open a .md file');
    const rows = [...el.querySelectorAll('.help-shortcuts tr')].map((r) => r.textContent);
    expect(rows).toEqual(['UndoCtrl/⌘ + Z', 'RedoCtrl/⌘ + Shift + Z', 'SaveCtrl/⌘ + S', 'Previous tab']);
  });

  it('shows the about page with name, version and tagline', () => {
    const el = render(
      <HelpDialog language="zh-CN" page="about" openBinding="" shortcuts={[]} tagline="T" onOpenExternal={vi.fn()} onClose={vi.fn()} />,
    );
    expect(el.querySelector('.modal-title')!.textContent).toBe('关于');
    expect(el.textContent).toContain('Inkora · T');
    expect(el.textContent).toContain('版本 0.10.0');
  });
});
