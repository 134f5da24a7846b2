/**
 * The overview strip beside the difference view: where the changes sit along the whole
 * comparison, with a box over the part on screen. A click on a change moves there.
 */

import { useSyncExternalStore } from 'react';

import type { LiveValue } from '../shellState';
import type { ShellText } from '../text';
import type { OverviewMark } from './compareRules';

export interface DiffOverviewProps {
  t: ShellText;
  marks: readonly OverviewMark[];
  /** The part of the difference view on screen, as fractions of its content. */
  visible: LiveValue<{ top: number; height: number }>;
  onPick(index: number): void;
}

const percent = (share: number) => `${(share * 100).toFixed(3)}%`;

export function DiffOverview({ t, marks, visible: live, onPick }: DiffOverviewProps) {
  const visible = useSyncExternalStore(live.subscribe, live.get);
  return (
    <div className="diff-overview" role="group" aria-label={t('diff.overview')} title={t('diff.overview')}>
      <div className="diff-overview-visible" style={{ top: percent(visible.top), height: percent(visible.height) }} />
      {marks.map((mark) => (
        <button
          key={mark.ordinal}
          type="button"
          className={`diff-overview-mark ${mark.kind}`}
          style={{ top: percent(mark.top), height: percent(mark.height) }}
          title={t('diff.overviewHint', { n: mark.ordinal })}
          aria-label={t('diff.overviewHint', { n: mark.ordinal })}
          // The caret stays in the difference view.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onPick(mark.ordinal - 1)}
        />
      ))}
    </div>
  );
}
