/**
 * The image viewer: a movable, resizable panel that shows one image, sized to it when it loads,
 * zoomed by the wheel (around the pointer) or the buttons (around the centre), panned by dragging
 * when it is larger than the stage. Escape closes it.
 *
 * The panel stays hidden until the image's size is known and the panel is laid out for it, and the
 * stage is measured again before the browser paints whenever the panel's box changes: a resize
 * observer reports only after a paint, and the image would show for a frame at the scale of the
 * old stage.
 */

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

import type { ShellText } from '../text';
import {
  baseScale,
  initialScale,
  movePanel,
  panelFor,
  placeImage,
  resizePanel,
  steppedZoom,
  zoomAround,
  type PanelBox,
  type Point,
  type Size,
} from './viewerGeometry';

export interface ImageViewerProps {
  t: ShellText;
  src: string;
  alt: string;
  onClose(): void;
}

const windowSize = (): Size => ({ width: window.innerWidth, height: window.innerHeight });
const DEFAULT_PANEL: Size = { width: 560, height: 420 };

/** Follows a drag from a pointer press until the button is released. */
function drag(event: ReactPointerEvent, onMove: (dx: number, dy: number) => void): void {
  const startX = event.clientX;
  const startY = event.clientY;
  const target = event.currentTarget as HTMLElement;
  target.setPointerCapture?.(event.pointerId);
  const move = (e: PointerEvent) => onMove(e.clientX - startX, e.clientY - startY);
  const end = () => {
    target.removeEventListener('pointermove', move);
    target.removeEventListener('pointerup', end);
    target.removeEventListener('pointercancel', end);
  };
  target.addEventListener('pointermove', move);
  target.addEventListener('pointerup', end);
  target.addEventListener('pointercancel', end);
}

export function ImageViewer({ t, src, alt, onClose }: ImageViewerProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const [natural, setNatural] = useState<Size | null>(null);
  /** The image could not be shown: the panel shows without it. */
  const [failed, setFailed] = useState(false);
  const [panel, setPanel] = useState<PanelBox>(() => {
    const win = windowSize();
    return { left: Math.round((win.width - DEFAULT_PANEL.width) / 2), top: Math.round((win.height - DEFAULT_PANEL.height) / 2), ...DEFAULT_PANEL };
  });
  const [maximized, setMaximized] = useState(false);
  const [stage, setStage] = useState<Size>({ width: 0, height: 0 });
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState<Point>({ x: 0, y: 0 });

  const scale = baseScale(stage, natural) * zoom;
  const shown: Size = natural ? { width: natural.width * scale, height: natural.height * scale } : { width: 0, height: 0 };
  const placed = placeImage(offset, shown, stage);
  const zoomed = natural !== null && (shown.width > stage.width || shown.height > stage.height);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  const measureStage = useCallback(() => {
    const el = stageRef.current;
    if (!el) return;
    const next = { width: el.clientWidth, height: el.clientHeight };
    setStage((old) => (old.width === next.width && old.height === next.height ? old : next));
  }, []);

  // The window and the panel's own layout can change the stage too.
  useLayoutEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const observer = new ResizeObserver(measureStage);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measureStage]);

  useLayoutEffect(measureStage, [measureStage, panel, maximized]);

  // A new image starts over.
  useEffect(() => {
    setNatural(null);
    setZoom(1);
  }, [src]);

  const onLoad = (event: React.SyntheticEvent<HTMLImageElement>) => {
    const img = event.currentTarget;
    const size = { width: img.naturalWidth || 1, height: img.naturalHeight || 1 };
    setNatural(size);
    setZoom(1);
    const panelEl = panelRef.current;
    const stageEl = stageRef.current;
    if (!panelEl || !stageEl) return;
    const frame = { width: panelEl.offsetWidth - stageEl.clientWidth, height: panelEl.offsetHeight - stageEl.clientHeight };
    const win = windowSize();
    setPanel(panelFor(size, initialScale(size, win, frame), win, frame));
  };

  /** Zooms by `notches` steps around `at` (stage coordinates). */
  const zoomBy = useCallback(
    (notches: number, at: Point) => {
      if (!natural) return;
      const next = steppedZoom(zoom, notches);
      const base = baseScale(stage, natural);
      const after = { width: natural.width * base * next, height: natural.height * base * next };
      setOffset(placeImage(zoomAround(placed, at, shown, after), after, stage));
      setZoom(next);
    },
    [natural, zoom, stage, placed, shown],
  );

  const centre = (): Point => ({ x: stage.width / 2, y: stage.height / 2 });

  const onWheel = (event: React.WheelEvent) => {
    event.preventDefault();
    const box = stageRef.current!.getBoundingClientRect();
    zoomBy(event.deltaY < 0 ? 1 : -1, { x: event.clientX - box.left, y: event.clientY - box.top });
  };

  // The wheel must be able to prevent the page from scrolling, which React's listener cannot.
  useEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const stop = (event: WheelEvent) => event.preventDefault();
    el.addEventListener('wheel', stop, { passive: false });
    return () => el.removeEventListener('wheel', stop);
  }, []);

  const fit = () => {
    setZoom(1);
    setOffset({ x: 0, y: 0 });
  };

  const startPan = (event: ReactPointerEvent) => {
    if (!zoomed || event.button !== 0) return;
    event.preventDefault();
    const from = placed;
    drag(event, (dx, dy) => setOffset(placeImage({ x: from.x + dx, y: from.y + dy }, shown, stage)));
  };

  const startMove = (event: ReactPointerEvent) => {
    if (maximized || event.button !== 0 || (event.target as Element).closest('button')) return;
    event.preventDefault();
    const from = panel;
    drag(event, (dx, dy) => setPanel(movePanel(from, from.left + dx, from.top + dy, windowSize())));
  };

  const startResize = (event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const from = maximized ? { ...panel, ...(panelRef.current ? { width: panelRef.current.offsetWidth, height: panelRef.current.offsetHeight } : {}) } : panel;
    setMaximized(false);
    drag(event, (dx, dy) => setPanel(resizePanel(from, from.width + dx, from.height + dy, windowSize())));
  };

  const toggleMaximized = () => {
    // Restoring brings the panel back centred, whatever it was moved to before.
    const win = windowSize();
    if (!maximized) setPanel((box) => movePanel(box, Math.round((win.width - box.width) / 2), Math.round((win.height - box.height) / 2), win));
    setMaximized(!maximized);
  };

  const percent = Math.round(zoom * 100);
  const ready = natural !== null || failed;
  const box = maximized ? {} : { left: panel.left, top: panel.top, width: panel.width, height: panel.height };
  const style = ready ? box : { ...box, visibility: 'hidden' as const };
  return (
    <div className="image-viewer-layer">
      <div
        ref={panelRef}
        className={`image-viewer${maximized ? ' is-maximized' : ''}`}
        role="dialog"
        aria-label={t('imageZoom.title')}
        style={style}
      >
        <div className="image-viewer-head" onPointerDown={startMove}>
          <span className="image-viewer-title">{t('imageZoom.title')}</span>
          <span className="image-viewer-percent">{t('imageZoom.percent', { percent })}</span>
          <button type="button" className="image-viewer-button" onClick={toggleMaximized} title={t(maximized ? 'imageZoom.restore' : 'imageZoom.maximize')} aria-label={t(maximized ? 'imageZoom.restore' : 'imageZoom.maximize')}>
            {maximized ? '❐' : '□'}
          </button>
          <button type="button" className="image-viewer-button" onClick={onClose} title={t('help.close')} aria-label={t('help.close')}>
            ✕
          </button>
        </div>
        <div ref={stageRef} className={`image-viewer-stage${zoomed ? ' is-zoomed' : ''}`} onWheel={onWheel} onPointerDown={startPan}>
          <img
            className="image-viewer-image"
            src={src}
            alt={alt}
            draggable={false}
            onLoad={onLoad}
            onError={() => setFailed(true)}
            style={natural ? { left: placed.x, top: placed.y, width: shown.width, height: shown.height } : { visibility: 'hidden' }}
          />
        </div>
        <div className="image-viewer-bar">
          <button type="button" className="image-viewer-button" onClick={() => zoomBy(-1, centre())} title={t('imageZoom.zoomOut')} aria-label={t('imageZoom.zoomOut')}>
            −
          </button>
          <button type="button" className="image-viewer-fit" onClick={fit} disabled={!natural} title={t('imageZoom.fit')}>
            {t('imageZoom.fit')}
          </button>
          <button type="button" className="image-viewer-button" onClick={() => zoomBy(1, centre())} title={t('imageZoom.zoomIn')} aria-label={t('imageZoom.zoomIn')}>
            +
          </button>
          <span className="image-viewer-hint" title={t('imageZoom.wheelHint')} aria-label={t('imageZoom.wheelHint')}>
            ?
          </span>
          <span className="image-viewer-grip" onPointerDown={startResize} title={t('imageZoom.resize')} aria-label={t('imageZoom.resize')} />
        </div>
      </div>
    </div>
  );
}
