/** The toolbar row: the file tools, a slot for the formatting tools, the environment badge and the mode switch. */

import type { ReactNode } from 'react';

import { modeButtons, type EditMode } from './modes';
import type { ShellText } from './text';

interface FileTool {
  command: string;
  labelKey: string;
  accel: string;
  icon: ReactNode;
  needsDocument: boolean;
}

const NEW_FILE_ICON = (
  <svg viewBox="0 0 16 16" width="15" height="15" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4">
    <path d="M4 1.8h5.2L12.5 5v9.2H4z" strokeLinejoin="round" />
    <path d="M9 1.8V5.2h3.4M8.2 7.6v4.2M6.1 9.7h4.2" strokeLinecap="round" />
  </svg>
);

const OPEN_ICON = (
  <svg viewBox="0 0 16 16" width="15" height="15" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinejoin="round">
    <path d="M1.8 4.2v8.6h10.6l1.9-5.6H4.1L2.2 12.6" />
    <path d="M1.8 4.2V3h4l1.2 1.4h5.2v2.8" />
  </svg>
);

const SAVE_ICON = (
  <svg viewBox="0 0 16 16" width="15" height="15" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinejoin="round">
    <path d="M2.2 2.2h9.4l2.2 2.2v9.4H2.2z" />
    <path d="M4.8 2.2v3.4h5.4V2.2M4.6 13.8V9.4h6.8v4.4" />
  </svg>
);

const PRINT_ICON = (
  <svg viewBox="0 0 16 16" width="15" height="15" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinejoin="round">
    <path d="M4.4 6V1.8h7.2V6M4.4 11.6H2.2V6h11.6v5.6h-2.2" />
    <path d="M4.4 9.4h7.2v4.8H4.4z" />
  </svg>
);

const FILE_TOOLS: readonly FileTool[] = [
  { command: 'new', labelKey: 'menu.new', accel: 'Ctrl/⌘ + N', icon: NEW_FILE_ICON, needsDocument: false },
  { command: 'open', labelKey: 'menu.open', accel: 'Ctrl/⌘ + O', icon: OPEN_ICON, needsDocument: false },
  { command: 'save', labelKey: 'menu.save', accel: 'Ctrl/⌘ + S', icon: SAVE_ICON, needsDocument: true },
  { command: 'print', labelKey: 'menu.print', accel: 'Ctrl/⌘ + P', icon: PRINT_ICON, needsDocument: true },
];

export interface ToolbarProps {
  t: ShellText;
  mode: EditMode;
  hasDocument: boolean;
  plainText: boolean;
  browser: boolean;
  run(command: string): void;
  requestMode(mode: EditMode): void;
  /** The formatting tools, once they exist. */
  formatting?: ReactNode;
  /** The reference pane's toggle. */
  splitToggle?: ReactNode;
}

export function Toolbar({ t, mode, hasDocument, plainText, browser, run, requestMode, formatting, splitToggle }: ToolbarProps) {
  return (
    <div className="shell-toolbar">
      <div className="toolbar-tools" role="toolbar" aria-label={t('toolbar.aria')}>
        <div className="toolbar-group">
          {FILE_TOOLS.map((tool) => {
            const label = `${t(tool.labelKey)}（${tool.accel}）`;
            return (
              <button
                key={tool.command}
                type="button"
                className={`tool-button tool-${tool.command}`}
                title={label}
                aria-label={label}
                disabled={tool.needsDocument && !hasDocument}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => run(tool.command)}
              >
                {tool.icon}
              </button>
            );
          })}
        </div>
        {formatting}
      </div>
      <div className="toolbar-end">
        {browser && <span className="env-badge">{t('app.browserMode')}</span>}
        {splitToggle}
        <div className="mode-switch" role="group" aria-label={t('mode.groupLabel')}>
          {modeButtons({ mode, hasDocument, plainText }).map((button) => (
            <button
              key={button.mode}
              type="button"
              className={`mode-button mode-${button.mode}${button.active ? ' is-active' : ''}`}
              aria-pressed={button.active}
              disabled={button.disabled}
              title={t(button.tooltipKey, { accel: button.accel })}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => requestMode(button.mode)}
            >
              {t(button.labelKey)}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
