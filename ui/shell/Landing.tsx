/** The landing page shown while no document is open: the product name, the hint and the recent files. */

import { useState } from 'react';

import type { RecentItem } from '../host/types';
import { ContextMenu, type ContextMenuItem } from './ContextMenu';
import { recentAge } from './format';
import { baseName, displayPath } from './paths';
import type { ShellText } from './text';

const OPEN_ACCEL = 'Ctrl/⌘ + O';

export interface LandingProps {
  t: ShellText;
  language: string;
  recent: readonly RecentItem[];
  onOpen(path: string): void;
  onRemove(path: string): void;
  /** The context menu items of a (valid) recent row. */
  rowMenu(path: string): ContextMenuItem[];
  /** The default-app row, when it should be offered. */
  defaultApp?: { onSet(): void; onLater(): void } | null;
}

function metaText(t: ShellText, item: RecentItem, language: string): string {
  if (!item.valid) return t('recent.pathInvalid');
  const age = recentAge(item.openedAt, Date.now(), language);
  return 'key' in age ? t(age.key, { n: age.n }) : age.date;
}

export function Landing({ t, language, recent, onOpen, onRemove, rowMenu, defaultApp }: LandingProps) {
  const [menu, setMenu] = useState<{ path: string; x: number; y: number } | null>(null);
  return (
    <section className="landing">
      <div className="landing-card">
        <h1 className="landing-title">Inkora</h1>
        <p className="landing-hint">{t('app.landingHint', { accel: OPEN_ACCEL })}</p>
        {recent.length === 0 ? (
          <p className="landing-empty">{t('recent.emptyLanding', { accel: OPEN_ACCEL })}</p>
        ) : (
          <ul className="recent-list">
            {recent.map((item) => {
              const name = baseName(item.path);
              const shown = displayPath(item.path);
              return (
                <li
                  key={item.path}
                  className={`recent-row${item.valid ? '' : ' is-missing'}`}
                  onContextMenu={(event) => {
                    event.preventDefault();
                    // An entry that is no longer valid has no menu.
                    if (item.valid) setMenu({ path: item.path, x: event.clientX, y: event.clientY });
                  }}
                >
                  <button
                    type="button"
                    className="recent-open"
                    disabled={!item.valid}
                    title={item.valid ? shown : t('recent.missing', { path: shown })}
                    onClick={() => onOpen(item.path)}
                  >
                    <span className="recent-name">{name}</span>
                    <span className="recent-meta">{metaText(t, item, language)}</span>
                    <span className="recent-path">{shown}</span>
                  </button>
                  <button
                    type="button"
                    className="recent-remove"
                    title={t('recent.removeTip')}
                    aria-label={t('recent.removeAria', { name })}
                    onClick={() => onRemove(item.path)}
                  >
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {menu && <ContextMenu t={t} x={menu.x} y={menu.y} items={rowMenu(menu.path)} onClose={() => setMenu(null)} focusFirst />}
        {defaultApp && (
          <div className="landing-default">
            <button type="button" className="is-primary" onClick={defaultApp.onSet}>
              {t('landing.setDefault')}
            </button>
            <button type="button" onClick={defaultApp.onLater}>
              {t('landing.setDefaultLater')}
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
