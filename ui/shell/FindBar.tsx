/** The find bar above the editors: query, case toggle, count, previous and next, task filter and the replace row. */

import { useEffect, useRef, useSyncExternalStore } from 'react';

import { hasTaskFilter } from '../editor/find/matching';
import type { FindBar as FindBarController } from './findBar';
import { offersReplace, showsReadonlyHint } from './findBar';
import type { EditMode } from './modes';
import type { ShellText } from './text';

export interface FindBarProps {
  t: ShellText;
  find: FindBarController;
  mode: EditMode;
}

export function FindBar({ t, find, mode }: FindBarProps) {
  const state = useSyncExternalStore(find.value.subscribe, find.value.get);
  const queryRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!state.open) return;
    const field = queryRef.current;
    field?.focus();
    field?.select();
  }, [state.open, state.focusSerial]);

  if (!state.open) return null;
  const replace = offersReplace(state, mode);
  const searching = state.query !== '' || hasTaskFilter(state.tasks);
  const count = state.status.total > 0 ? t('find.count', { active: state.status.active, total: state.status.total }) : searching ? t('find.none') : '';

  const onKey = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      find.close();
    }
  };

  return (
    <div className="find-bar" role="search" aria-label={t('find.aria')} onKeyDown={onKey}>
      <div className="find-row">
        <input
          ref={queryRef}
          className="find-query"
          type="text"
          value={state.query}
          placeholder={t('find.query')}
          aria-label={t('find.query')}
          spellCheck={false}
          onChange={(event) => find.setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
            event.preventDefault();
            find.step(event.shiftKey ? -1 : 1);
          }}
        />
        <button
          type="button"
          className={`find-case${state.caseSensitive ? ' is-active' : ''}`}
          aria-pressed={state.caseSensitive}
          title={t('find.caseSensitive')}
          aria-label={t('find.caseSensitive')}
          onClick={() => find.setCaseSensitive(!state.caseSensitive)}
        >
          Aa
        </button>
        <span className="find-count" aria-live="polite">
          {count}
        </span>
        <button type="button" className="find-previous" title={t('find.previous')} aria-label={t('find.previous')} onClick={() => find.step(-1)}>
          ↑
        </button>
        <button type="button" className="find-next" title={t('find.next')} aria-label={t('find.next')} onClick={() => find.step(1)}>
          ↓
        </button>
        <button type="button" className="find-close" title={t('find.close')} aria-label={t('find.close')} onClick={find.close}>
          ×
        </button>
      </div>
      <div className="find-row find-tasks" role="group" aria-label={t('find.tasks')}>
        <span className="find-tasks-label">{t('find.tasks')}</span>
        <label>
          <input type="checkbox" checked={state.tasks.done} onChange={(event) => find.setTasks({ ...state.tasks, done: event.target.checked })} />
          {t('find.taskDone')}
        </label>
        <label>
          <input type="checkbox" checked={state.tasks.todo} onChange={(event) => find.setTasks({ ...state.tasks, todo: event.target.checked })} />
          {t('find.taskTodo')}
        </label>
        {showsReadonlyHint(state, mode) && <span className="find-readonly-hint">{t('find.readonlyHint')}</span>}
      </div>
      {replace && (
        <div className="find-row find-replace-row">
          <input
            className="find-replacement"
            type="text"
            value={state.replacement}
            placeholder={t('find.replacement')}
            aria-label={t('find.replacement')}
            spellCheck={false}
            onChange={(event) => find.setReplacement(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
              event.preventDefault();
              find.replace();
            }}
          />
          <button type="button" className="find-replace" onClick={find.replace} disabled={!state.query}>
            {t('find.replace')}
          </button>
          <button type="button" className="find-replace-all" onClick={find.replaceAll} disabled={!state.query}>
            {t('find.replaceAll')}
          </button>
        </div>
      )}
    </div>
  );
}
