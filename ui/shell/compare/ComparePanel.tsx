/**
 * The compare panel: its frame (title, names, help, maximise, close), the options (layout and the
 * two ignore switches), the counts and the moves between changes, the stale bar, the bar of
 * unapplied edits with its closing confirmation, and the difference view, loaded on first use.
 */

import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';

import { HelpMark } from '../../settings/HelpMark';
import { LiveValue } from '../shellState';
import type { ShellText } from '../text';
import { changeCounts, ignoresAny, normaliseSide, NO_IGNORES, overviewMarks, type ChunkLines, type CompareOptions } from './compareRules';
import { DiffOverview } from './DiffOverview';
import type { CompareSession, ReadyCompare } from './compareSession';
import type { DiffLayout, DiffViewHandle } from './DiffView';

const DiffView = lazy(() => import('./DiffView'));

export interface ComparePanelProps {
  session: CompareSession;
  t: ShellText;
  /** Writes the panel's text into the active document; true on success. */
  apply(text: string): Promise<boolean>;
}

export function ComparePanel({ session, t, apply }: ComparePanelProps) {
  const state = useSyncExternalStore(session.value.subscribe, session.value.get);
  const [maximised, setMaximised] = useState(false);
  // The ready panel asks first when it holds unapplied edits.
  const closeRequest = useRef<() => void>(() => session.close());
  if (state.status === 'closed') return null;
  const disk = state.source === 'disk';
  const title = t(disk ? 'diff.title' : 'diff.compareTitle');
  const names = state.status === 'ready' ? (disk ? state.currentName : `${state.currentName}${t('diff.pairSeparator')}${state.targetName}`) : '';
  return (
    <div className="compare-backdrop" onMouseDown={(event) => event.target === event.currentTarget && (state.status === 'ready' ? closeRequest.current() : session.close())}>
      <section className={`compare-panel${maximised ? ' is-maximised' : ''}`} role="dialog" aria-label={title}>
        <header className="compare-head">
          <strong className="compare-title">{title}</strong>
          <span className="compare-names">{names}</span>
          <HelpMark text={t('diff.editHint')} />
          <button type="button" className="compare-maximise" onClick={() => setMaximised(!maximised)}>
            {t(maximised ? 'diff.restore' : 'diff.maximize')}
          </button>
          {state.status !== 'ready' && (
            <button type="button" className="compare-close" onClick={() => session.close()}>
              {t('diff.close')}
            </button>
          )}
        </header>
        {state.status === 'loading' && <p className="compare-note">{t('diff.loading')}</p>}
        {state.status === 'problem' && <p className="compare-note is-problem">{t(`diff.${state.reason}`, state.vars)}</p>}
        {state.status === 'ready' && <ReadyBody key={state.serial} session={session} state={state} t={t} apply={apply} closeRequest={closeRequest} />}
      </section>
    </div>
  );
}

interface ReadyProps {
  session: CompareSession;
  state: ReadyCompare;
  t: ShellText;
  apply(text: string): Promise<boolean>;
  closeRequest: { current: () => void };
}

function ReadyBody({ session, state, t, apply, closeRequest }: ReadyProps) {
  const [layout, setLayout] = useState<DiffLayout>('unified');
  const [options, setOptions] = useState<CompareOptions>(NO_IGNORES);
  const [start, setStart] = useState(() => normaliseSide(state.current));
  const [edited, setEdited] = useState(start);
  // The text a rebuilt view starts from: the edits survive a change of layout.
  const [seed, setSeed] = useState({ text: start, serial: 0 });
  const [chunks, setChunks] = useState<readonly ChunkLines[]>([]);
  const [lines, setLines] = useState({ target: 1, current: 1 });
  // The part on screen changes with every scrolled frame: only the overview strip follows it.
  const [visible] = useState(() => new LiveValue({ top: 0, height: 1 }));
  const [confirming, setConfirming] = useState(false);
  const view = useRef<DiffViewHandle>(null);
  const ignoring = ignoresAny(options);
  const dirty = !ignoring && normaliseSide(edited) !== start;
  const counts = changeCounts(chunks);
  const target = useMemo(() => normaliseSide(state.target, options), [state.target, options]);
  const shownCurrent = useMemo(() => normaliseSide(start, options), [start, options]);

  const onChange = useCallback((text: string, next: readonly ChunkLines[], counted: { target: number; current: number }) => {
    setChunks(next);
    setLines(counted);
    setEdited(text);
  }, []);
  const marks = useMemo(() => overviewMarks(chunks, lines.target, lines.current), [chunks, lines]);

  const applyNow = async (close: boolean) => {
    const text = view.current?.text() ?? edited;
    if (!(await apply(text))) return;
    const applied = normaliseSide(text);
    setStart(applied);
    setEdited(applied);
    setSeed({ text: applied, serial: seed.serial + 1 });
    setConfirming(false);
    session.applied(applied);
    if (close) session.close();
  };
  const requestClose = () => {
    if (dirty) setConfirming(true);
    else session.close();
  };
  closeRequest.current = requestClose;
  const rebuild = (change: () => void) => {
    setSeed({ text: view.current?.text() ?? edited, serial: seed.serial + 1 });
    change();
  };
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape' || event.isComposing) return;
      event.preventDefault();
      if (!dirty) session.close();
      else setConfirming((shown) => !shown);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [dirty, session]);
  const option = (key: keyof CompareOptions, labelKey: string) => (
    <label className="compare-option" title={dirty ? t('diff.ignoreLocked') : undefined}>
      <input type="checkbox" checked={options[key]} disabled={dirty} onChange={(event) => rebuild(() => setOptions({ ...options, [key]: event.target.checked }))} />
      {t(labelKey)}
    </label>
  );
  const stopKeys = (event: KeyboardEvent) => event.stopPropagation();

  return (
    <>
      <div className="compare-tools">
        <span className="compare-layout" role="group" aria-label={t('diff.layout')}>
          {t('diff.layout')}
          {(['unified', 'split'] as const).map((value) => (
            <button key={value} type="button" aria-pressed={layout === value} className={layout === value ? 'is-active' : ''} onClick={() => layout !== value && rebuild(() => setLayout(value))}>
              {t(value === 'unified' ? 'diff.layoutUnified' : 'diff.layoutSplit')}
            </button>
          ))}
        </span>
        {option('ignoreTrailingWhitespace', 'diff.ignoreTrailingWhitespace')}
        {option('ignoreFinalNewline', 'diff.ignoreFinalNewline')}
        <span className="compare-counts">
          {counts.changes === 0 ? (
            t('diff.noChanges')
          ) : (
            <>
              <span className="compare-added" title={t('diff.added', { n: counts.added })}>+{counts.added}</span>
              <span className="compare-removed" title={t('diff.removed', { n: counts.removed })}>−{counts.removed}</span>
              <span className="compare-total">{t('diff.total', { n: counts.changes })}</span>
            </>
          )}
        </span>
        <button type="button" className="compare-previous" disabled={counts.changes === 0} onClick={() => view.current?.previous()}>
          {t('diff.previous')}
        </button>
        <button type="button" className="compare-next" disabled={counts.changes === 0} onClick={() => view.current?.next()}>
          {t('diff.next')}
        </button>
        <button type="button" className="compare-close" onClick={requestClose}>
          {t('diff.close')}
        </button>
      </div>
      {ignoring && <p className="compare-note">{t('diff.ignoreHint')}</p>}
      {state.stale && (
        <div className="compare-stale" role="status">
          {t('diff.stale')}
          <button type="button" onClick={() => void session.reloadTarget(view.current?.text() ?? edited)}>
            {t('diff.reload')}
          </button>
        </div>
      )}
      {layout === 'split' && (
        <div className="compare-sides">
          <span>{state.source === 'disk' ? t('diff.leftDisk') : (state.targetPath ?? state.targetName)}</span>
          <span>{state.source === 'disk' ? t('diff.rightCurrent') : (state.currentPath ?? state.currentName)}</span>
        </div>
      )}
      <div className="compare-body" onKeyDown={stopKeys}>
        <Suspense fallback={<p className="compare-note">{t('diff.loading')}</p>}>
          <DiffView
            ref={view}
            key={seed.serial}
            layout={layout}
            target={target}
            current={ignoring ? shownCurrent : seed.text}
            editable={!ignoring}
            label={t}
            onChange={onChange}
            onViewport={(share) => visible.set(share)}
          />
        </Suspense>
        <DiffOverview t={t} marks={marks} visible={visible} onPick={(index) => view.current?.goTo(index)} />
      </div>
      {dirty && (
        <div className={`compare-dirty${confirming ? ' is-confirming' : ''}`} role="status">
          <span>{t(confirming ? 'diff.closeWarning' : 'diff.unapplied')}</span>
          {confirming && (
            <button type="button" className="compare-continue" onClick={() => setConfirming(false)}>
              {t('diff.continueEditing')}
            </button>
          )}
          <button type="button" className="compare-discard" onClick={() => session.close()}>
            {t('diff.discardAndClose')}
          </button>
          <button type="button" className="compare-apply is-primary" onClick={() => void applyNow(confirming)}>
            {t(confirming ? 'diff.applyAndClose' : 'diff.apply')}
          </button>
        </div>
      )}
    </>
  );
}
