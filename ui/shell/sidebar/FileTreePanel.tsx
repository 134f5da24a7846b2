/** The files panel: the folder tree of the tree root, or the file-name search while a query is typed. */

import { useMemo, useSyncExternalStore, type MouseEvent } from 'react';

import { HelpMark } from '../../settings/HelpMark';
import { baseName, isOpenableTextPath, samePath } from '../paths';
import type { ShellText } from '../text';
import { Highlighted } from './Highlighted';
import type { SidebarPanels } from './sidebarPanels';
import { relativeFolder, treeRows, type TreeRow } from './treeRules';
import { VirtualRows } from './VirtualRows';

export interface FileTreePanelProps {
  panels: SidebarPanels;
  t: ShellText;
  query: string;
  activePath: string | null;
  sentence(error: unknown): string;
  open(path: string): void;
  menu(path: string, x: number, y: number): void;
}

const indent = (depth: number) => ({ paddingLeft: 6 + 12 * depth });

export function FileTreePanel({ panels, t, query, activePath, sentence, open, menu }: FileTreePanelProps) {
  const tree = useSyncExternalStore(panels.tree.value.subscribe, panels.tree.value.get);
  const rows = useMemo(() => (tree.root ? treeRows(tree.root, tree, tree.showAll, activePath) : []), [tree, activePath]);
  if (!tree.root) {
    return (
      <div className="panel-empty">
        <p>{t('tree.empty')}</p>
        <button type="button" className="tree-open-folder" onClick={() => void panels.openFolder()}>
          {t('tree.openFolder')}
        </button>
      </div>
    );
  }
  const root = tree.root;
  const rootOpen = tree.expanded.has(root);
  const rootError = tree.errors.get(root);
  const onMenu = (path: string) => (event: MouseEvent) => {
    event.preventDefault();
    menu(path, event.clientX, event.clientY);
  };

  const renderRow = (row: TreeRow) => {
    if (row.kind === 'loading') {
      return (
        <div className="tree-node tree-note" role="none" style={indent(row.depth)}>
          {t('tree.loading')}
        </div>
      );
    }
    if (row.kind === 'error') {
      return (
        <div className="tree-node tree-note is-error" role="none" style={indent(row.depth)}>
          {sentence(row.error)}
        </div>
      );
    }
    const { entry } = row;
    const classes = ['tree-node', entry.isDir ? 'tree-dir' : 'tree-file'];
    if (row.open) classes.push('is-open');
    if (row.current) classes.push('is-current');
    if (row.onPath) classes.push('is-on-path');
    if (row.plain) classes.push('is-plain');
    return (
      <div
        className={classes.join(' ')}
        role="treeitem"
        aria-level={row.depth + 1}
        aria-expanded={entry.isDir ? row.open : undefined}
        aria-selected={row.current}
        style={indent(row.depth)}
        onContextMenu={onMenu(entry.path)}
      >
        <button
          type="button"
          className="tree-button"
          title={entry.path}
          disabled={row.plain}
          onClick={() => (entry.isDir ? panels.tree.toggleFolder(entry.path) : open(entry.path))}
        >
          <span className="tree-caret" aria-hidden="true">
            {entry.isDir ? (row.open ? '▾' : '▸') : ''}
          </span>
          <span className="tree-name">{entry.name}</span>
        </button>
      </div>
    );
  };

  return (
    <div className="files-panel">
      <div className="tree-filter">
        <label className="tree-show-all">
          <input type="checkbox" checked={tree.showAll} onChange={(event) => panels.setShowAll(event.target.checked)} />
          {t('tree.showAll')}
        </label>
        <HelpMark text={t('tree.showAllHint')} />
        <button
          type="button"
          className="tree-refresh"
          title={t('tree.refresh')}
          aria-label={t('tree.refresh')}
          disabled={tree.refreshing}
          onClick={() => void panels.refreshTree()}
        >
          ↻
        </button>
      </div>
      {query.trim() ? (
        <FileNameResults panels={panels} t={t} root={root} activePath={activePath} sentence={sentence} open={open} onMenu={onMenu} />
      ) : (
        <>
          <div className="tree-root">
            <button type="button" className="tree-root-toggle" title={root} aria-expanded={rootOpen} onClick={() => panels.tree.toggleFolder(root)}>
              <span className="tree-caret" aria-hidden="true">
                {rootOpen ? '▾' : '▸'}
              </span>
              <span className="tree-name">{baseName(root.replace(/[\\/]+$/, '')) || root}</span>
            </button>
            <button type="button" className="tree-change-dir" onClick={() => void panels.openFolder()}>
              {t('tree.changeDir')}
            </button>
          </div>
          {rootError !== undefined && <div className="tree-error">{sentence(rootError)}</div>}
          {rootOpen && <VirtualRows className="file-tree" role="tree" label={t('tree.aria')} rows={rows} keyOf={(row) => row.key} render={renderRow} />}
        </>
      )}
    </div>
  );
}

interface ResultsProps {
  panels: SidebarPanels;
  t: ShellText;
  root: string;
  activePath: string | null;
  sentence(error: unknown): string;
  open(path: string): void;
  onMenu(path: string): (event: MouseEvent) => void;
}

function FileNameResults({ panels, t, root, activePath, sentence, open, onMenu }: ResultsProps) {
  const search = useSyncExternalStore(panels.fileNames.value.subscribe, panels.fileNames.value.get);
  if (search.error) {
    return (
      <div className="tree-search-error">
        <p>{sentence(search.error)}</p>
        <button type="button" onClick={() => panels.fileNames.rescan()}>
          {t('tree.searchRetry')}
        </button>
      </div>
    );
  }
  if (!search.results) return <div className="tree-hint">{t('tree.searching')}</div>;
  const results = search.results;
  const hint = search.truncated ? t('tree.searchTruncated') : results.length === 0 ? t('tree.searchNone') : t('tree.searchCount', { count: results.length });
  return (
    <>
      <div className={`tree-hint${search.truncated ? ' is-truncated' : ''}`}>{hint}</div>
      <VirtualRows
        className="file-search-results"
        role="list"
        rows={results}
        keyOf={(result) => result.file.path}
        render={({ file, ranges }) => {
          const plain = !isOpenableTextPath(file.path);
          const current = activePath !== null && samePath(activePath, file.path);
          return (
            <div role="listitem" className={`search-file${plain ? ' is-plain' : ''}${current ? ' is-current' : ''}`} onContextMenu={onMenu(file.path)}>
              <button type="button" className="tree-button" title={file.path} disabled={plain} onClick={() => open(file.path)}>
                <span className="tree-name">
                  <Highlighted text={file.name} ranges={ranges} />
                </span>
                <span className="search-dir">{relativeFolder(root, file.path)}</span>
              </button>
            </div>
          );
        }}
      />
    </>
  );
}
