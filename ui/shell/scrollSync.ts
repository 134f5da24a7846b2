/**
 * Mixed-mode scroll synchronisation between the source pane and the rich pane: each user scroll
 * schedules one sync of the other pane on the next frame; the scroll event a sync causes is
 * recognised as its echo and swallowed. Passive listeners, removed by the returned function.
 */

import {
  ScrollEchoGuard,
  richScrollTarget,
  sourceScrollTarget,
  type BlockBox,
  type SourceLineMap,
} from './lineMap';

export interface ScrollSyncParts {
  source: HTMLElement;
  rich: HTMLElement;
  /** Fractional editor line at the source pane's top. */
  sourceTopLine(): number;
  /** Scroll offset that puts a fractional editor line at the source pane's top. */
  sourceScrollTopFor(line: number): number;
  map(): SourceLineMap;
  frontMatterLines(): number;
  firstVisibleBlock(): number | null;
  /** Block `index` in the rich pane's content coordinates. */
  blockBox(index: number): BlockBox | null;
}

const range = (el: HTMLElement) => el.scrollHeight - el.clientHeight;

export function installScrollSync(parts: ScrollSyncParts): () => void {
  const { source, rich } = parts;
  const guards = { source: new ScrollEchoGuard(), rich: new ScrollEchoGuard() };
  const pending = { toRich: 0, toSource: 0 };

  const apply = (pane: HTMLElement, guard: ScrollEchoGuard, target: number | null) => {
    if (target === null) return;
    pane.scrollTop = target;
    guard.remember(pane.scrollTop, performance.now());
  };

  const syncRich = () => {
    pending.toRich = 0;
    apply(
      rich,
      guards.rich,
      richScrollTarget({
        map: parts.map(),
        frontMatterLines: parts.frontMatterLines(),
        source: { scrollTop: source.scrollTop, range: range(source) },
        sourceTopLine: parts.sourceTopLine(),
        rich: { scrollTop: rich.scrollTop, range: range(rich) },
        blockBox: parts.blockBox,
      }),
    );
  };

  const syncSource = () => {
    pending.toSource = 0;
    apply(
      source,
      guards.source,
      sourceScrollTarget({
        map: parts.map(),
        frontMatterLines: parts.frontMatterLines(),
        rich: { scrollTop: rich.scrollTop, range: range(rich) },
        firstVisibleBlock: parts.firstVisibleBlock(),
        blockBox: parts.blockBox,
        source: { scrollTop: source.scrollTop, range: range(source) },
        scrollTopFor: parts.sourceScrollTopFor,
      }),
    );
  };

  const onSourceScroll = () => {
    if (guards.source.isEcho(source.scrollTop, performance.now())) return;
    if (!pending.toRich) pending.toRich = requestAnimationFrame(syncRich);
  };
  const onRichScroll = () => {
    if (guards.rich.isEcho(rich.scrollTop, performance.now())) return;
    if (!pending.toSource) pending.toSource = requestAnimationFrame(syncSource);
  };

  source.addEventListener('scroll', onSourceScroll, { passive: true });
  rich.addEventListener('scroll', onRichScroll, { passive: true });
  return () => {
    source.removeEventListener('scroll', onSourceScroll);
    rich.removeEventListener('scroll', onRichScroll);
    if (pending.toRich) cancelAnimationFrame(pending.toRich);
    if (pending.toSource) cancelAnimationFrame(pending.toSource);
  };
}
