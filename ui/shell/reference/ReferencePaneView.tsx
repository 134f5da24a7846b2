/**
 * The reference pane beside the document: a header (title, the choice of the other tabs, the
 * read-only badge, close), the reference tab's text read-only in the rich view (or as plain text
 * when it does not parse), and the divider that sets the share of the width.
 */

import { useMemo, useRef, useSyncExternalStore, type PointerEvent } from 'react';

import type { BlockServices } from '../../editor/blocks/index';
import { RichEditor, type RichEditorHandle } from '../../editor/RichEditor';
import { parseBody, splitFrontMatter } from '../../markdown/index';
import type { ShellText } from '../text';
import { splitRatio, type ReferencePane } from './referencePane';

export interface ReferenceTab {
  id: string;
  name: string;
  path: string | null;
  raw: string;
  plainText: boolean;
}

export interface ReferencePaneProps {
  pane: ReferencePane;
  /** The reference shown (already checked against the tabs). */
  tab: ReferenceTab;
  /** The tabs it may show instead. */
  choices: readonly ReferenceTab[];
  t: ShellText;
  /** The rich blocks' services bound to the reference tab's path (images, models, previews). */
  blocks: BlockServices;
  /** The main view's preview epoch: the reference's previews are drawn again with it (theme, preview settings). */
  previewEpoch: number;
  /** A followed link, with the pane's own view (anchors are looked for there). */
  onOpenLink(href: string, view: () => RichEditorHandle | null): void;
  /** The element whose width the share is of (the document body). */
  body(): HTMLElement | null;
}

export function ReferencePaneView({ pane, tab, choices, t, blocks, previewEpoch, onOpenLink, body }: ReferencePaneProps) {
  const dragging = useRef(false);
  const view = useRef<RichEditorHandle>(null);
  // The text is taken once when the pane is built for the tab.
  const shown = useMemo(() => {
    const { body: text } = splitFrontMatter(tab.raw, false);
    try {
      return { doc: parseBody(text).doc, text };
    } catch {
      return { doc: null, text };
    }
  }, [tab.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging.current) return;
    const box = body()?.getBoundingClientRect();
    pane.setRatio(splitRatio(event.clientX, box ? box.right : 0, box ? box.width : null));
  };
  const end = () => {
    dragging.current = false;
    document.body.classList.remove('is-split-resizing');
  };

  return (
    <>
      <div
        className="split-divider"
        role="separator"
        aria-orientation="vertical"
        aria-label={t('split.resize')}
        title={t('split.resize')}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          event.currentTarget.setPointerCapture(event.pointerId);
          dragging.current = true;
          document.body.classList.add('is-split-resizing');
        }}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
        onLostPointerCapture={end}
      />
      <aside className="reference-pane" aria-label={t('split.pane')}>
        <header className="reference-head">
          <strong>{t('split.pane')}</strong>
          <select className="reference-choose" aria-label={t('split.choose')} title={t('split.choose')} value={tab.id} onChange={(event) => pane.choose(event.target.value)}>
            {choices.map((choice) => (
              <option key={choice.id} value={choice.id}>
                {choice.name}
              </option>
            ))}
          </select>
          <span className="reference-badge">{t('split.readOnly')}</span>
          <button type="button" className="reference-close" aria-label={t('split.close')} title={t('split.close')} onClick={() => pane.close()}>
            ✕
          </button>
        </header>
        <div className="reference-body">
          {shown.doc ? (
            <RichEditor
              key={tab.id}
              ref={view}
              doc={shown.doc}
              mode="browse"
              t={(key, vars) => t(key, vars)}
              blocks={blocks}
              previewEpoch={previewEpoch}
              onOpenLink={(href) => onOpenLink(href, () => view.current)}
            />
          ) : (
            <pre className="reference-plain">{shown.text}</pre>
          )}
        </div>
      </aside>
    </>
  );
}

/** The pane's share as the CSS variable the layout reads. */
export const splitStyle = (ratio: number) => ({ '--split-ratio': `${(ratio * 100).toFixed(3)}%` }) as Record<string, string>;

/** Subscribes to the pane's state. */
export const useReference = (pane: ReferencePane) => useSyncExternalStore(pane.value.subscribe, pane.value.get);
