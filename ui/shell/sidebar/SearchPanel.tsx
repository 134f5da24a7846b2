/** The search panel: the content search across the tree root, its matches grouped by file. */

import { useMemo, useSyncExternalStore } from 'react';

import { samePath } from '../paths';
import type { ShellText } from '../text';
import { groupByFile, hitRange, type ContentSearch } from './contentSearch';
import { Highlighted } from './Highlighted';

export interface SearchPanelProps {
  search: ContentSearch;
  t: ShellText;
  root: string | null;
  activePath: string | null;
  sentence(error: unknown): string;
  setCaseSensitive(caseSensitive: boolean): void;
  openAt(path: string, line: number, column: number): void;
}

export function SearchPanel({ search, t, root, activePath, sentence, setCaseSensitive, openAt }: SearchPanelProps) {
  const view = useSyncExternalStore(search.value.subscribe, search.value.get);
  const groups = useMemo(() => groupByFile(view.matches), [view.matches]);
  if (!root) return <div className="panel-empty">{t('search.needFolder')}</div>;
  const blank = !view.query.trim();
  let status: string;
  if (blank) status = t('search.idle');
  else if (view.error) status = sentence(view.error);
  else if (view.searching) status = t('search.searching', { scanned: view.scanned });
  else if (view.done && view.matches.length === 0) status = t('search.empty');
  else status = t('search.summary', { matches: view.matches.length, files: groups.length });

  return (
    <div className="search-panel">
      <div className="search-options">
        <button
          type="button"
          className={`search-case${view.caseSensitive ? ' is-active' : ''}`}
          aria-pressed={view.caseSensitive}
          title={t('search.caseSensitive')}
          aria-label={t('search.caseSensitive')}
          onClick={() => setCaseSensitive(!view.caseSensitive)}
        >
          Aa
        </button>
        <span className={`search-status${view.error ? ' is-error' : ''}`} role="status">
          {status}
        </span>
      </div>
      {view.truncated && <div className="search-truncated">{t('search.truncated')}</div>}
      <div className="search-results">
        {groups.map((group) => (
          <section key={group.path} className="search-group">
            <header className={`search-group-head${activePath && samePath(activePath, group.path) ? ' is-current' : ''}`} title={group.path}>
              <span className="search-group-name">{group.name}</span>
              <span className="search-group-count">{t('search.fileMatches', { count: group.matches.length })}</span>
            </header>
            {group.matches.map((match) => (
              <button
                key={`${match.line}:${match.column}`}
                type="button"
                className="search-match"
                title={`${match.path}:${match.line}:${match.column}`}
                onClick={() => openAt(match.path, match.line, match.column)}
              >
                <span className="search-line">{match.line}</span>
                <span className="search-text">
                  <Highlighted text={match.text} ranges={[hitRange(match)]} />
                </span>
              </button>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}
