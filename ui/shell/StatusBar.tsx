/** The status bar: file name, dirty cell, status message, caret, line count, size, mode and environment. */

import { useLayoutEffect, useRef } from 'react';

import type { ActiveDocument } from './documents';
import { displayName } from './documents';
import { formatByteCount, formatSize } from './format';
import type { EditMode } from './modes';
import { displayPath } from './paths';
import type { CaretInfo, LiveValue, StatusMessage } from './shellState';
import type { ShellText } from './text';

export interface StatusBarProps {
  t: ShellText;
  language: string;
  active: ActiveDocument | null;
  status: StatusMessage | null;
  mode: EditMode;
  caret: LiveValue<CaretInfo>;
  browser: boolean;
}

function statusText(t: ShellText, status: StatusMessage | null): string {
  if (!status) return '';
  if ('key' in status) return t(status.key, status.vars);
  return status.list.map((item) => t(item.key, item.vars)).join(t('export.noteJoiner'));
}

/**
 * The caret and line cells. They follow every key press by writing their text directly: a React
 * commit while the rich editor has the focus would walk the whole editable content to save and
 * restore the selection.
 */
function CaretCells({ t, caret, hasDocument }: { t: ShellText; caret: LiveValue<CaretInfo>; hasDocument: boolean }) {
  const caretCell = useRef<HTMLSpanElement>(null);
  const linesCell = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const show = () => {
      const info = caret.get();
      const cell = caretCell.current;
      const lines = linesCell.current;
      if (!cell || !lines) return;
      cell.textContent = info.position ? t('status.lineColumn', { line: info.position.line, column: info.position.column }) : '—';
      cell.title = t(info.position ? 'status.caretHint' : 'status.caretOutside');
      lines.textContent = t('status.lines', { count: Math.max(1, info.lines) });
    };
    show();
    return caret.subscribe(show);
  }, [caret, t, hasDocument]);
  if (!hasDocument) return null;
  return (
    <>
      <span ref={caretCell} className="status-cell status-caret" />
      <span ref={linesCell} className="status-cell status-lines" title={t('status.totalLinesTip')} />
    </>
  );
}

export function StatusBar({ t, language, active, status, mode, caret, browser }: StatusBarProps) {
  const name = active ? displayName(active.path, t('app.untitled')) : t('app.noFile');
  // Without a document the file cell already says "no file"; the same message is not shown twice.
  const text = statusText(t, status);
  const message = !active && text === name ? '' : text;
  const size = active ? active.sizeBytes : null;
  return (
    <footer className="status-bar">
      <span className="status-cell status-file" title={active?.path ? displayPath(active.path) : undefined}>
        {name}
      </span>
      {active && (
        <span
          className={`status-cell status-dirty${active.dirty ? ' is-dirty' : ''}`}
          title={active.dirty ? t('app.dirtyTip') : t('status.saved')}
        >
          {active.dirty ? t('status.unsaved') : t('status.saved')}
        </span>
      )}
      <span className="status-cell status-message" role="status">
        {message}
      </span>
      <span className="status-spacer" />
      <CaretCells t={t} caret={caret} hasDocument={!!active} />
      {active && (
        <span
          className="status-cell status-size"
          title={size !== null && Number.isFinite(size) ? t('status.bytes', { bytes: formatByteCount(size, language) }) : t('status.sizeUnknown')}
        >
          {size !== null && Number.isFinite(size) ? formatSize(size) : '—'}
        </span>
      )}
      <span className="status-cell status-mode">{t(`mode.${mode}`)}</span>
      {browser && <span className="status-cell status-env">{t('status.browser')}</span>}
    </footer>
  );
}
