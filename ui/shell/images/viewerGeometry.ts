/**
 * The image viewer's geometry, apart from the DOM: the panel's first size, the stage's base scale,
 * zooming around a point, where the image sits in the stage, and the limits of moving and
 * resizing the panel.
 */

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface PanelBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 8;
/** One wheel notch or button press. */
export const ZOOM_STEP = 1.25;
/** Space kept free around the panel in the window. */
export const WINDOW_MARGIN = 48;
/** The stage's padding around the image, both sides together. */
export const STAGE_PADDING = 16;
const MIN_AVAILABLE = 160;
export const MIN_PANEL: Size = { width: 360, height: 260 };
/** How much of a moved panel stays inside the window. */
const KEEP_VISIBLE = 80;
const KEEP_HEADER = 40;

export const clampZoom = (value: number): number => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, value));
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The scale the panel is first sized for: the whole image if it fits the window, never enlarged. */
export function initialScale(image: Size, window: Size, frame: Size): number {
  const width = Math.max(MIN_AVAILABLE, window.width - WINDOW_MARGIN - frame.width - STAGE_PADDING);
  const height = Math.max(MIN_AVAILABLE, window.height - WINDOW_MARGIN - frame.height - STAGE_PADDING);
  return clampZoom(Math.min(1, width / image.width, height / image.height));
}

/** The panel box showing `image` at `scale`, centred in the window. */
export function panelFor(image: Size, scale: number, window: Size, frame: Size): PanelBox {
  const width = clamp(image.width * scale + STAGE_PADDING + frame.width, MIN_PANEL.width, Math.max(MIN_PANEL.width, window.width - WINDOW_MARGIN));
  const height = clamp(image.height * scale + STAGE_PADDING + frame.height, MIN_PANEL.height, Math.max(MIN_PANEL.height, window.height - WINDOW_MARGIN));
  return { left: Math.round((window.width - width) / 2), top: Math.round((window.height - height) / 2), width, height };
}

/**
 * The scale at which the whole image fits the stage (inside its padding); 1 while a size is
 * unknown. Zooming multiplies it.
 */
export function baseScale(stage: Size, image: Size | null): number {
  if (!image || image.width <= 0 || image.height <= 0 || stage.width <= 0 || stage.height <= 0) return 1;
  return clampZoom(Math.min((stage.width - STAGE_PADDING) / image.width, (stage.height - STAGE_PADDING) / image.height));
}

/** One axis of the image in the stage: centred when smaller, else kept between (stage − size) and 0. */
export function placeAxis(offset: number, size: number, stage: number): number {
  if (size <= stage) return (stage - size) / 2;
  return clamp(offset, stage - size, 0);
}

export function placeImage(offset: Point, size: Size, stage: Size): Point {
  return { x: placeAxis(offset.x, size.width, stage.width), y: placeAxis(offset.y, size.height, stage.height) };
}

/** The offset that keeps the image point under `at` in place when its size goes from `before` to `after`. */
export function zoomAround(offset: Point, at: Point, before: Size, after: Size): Point {
  const fx = before.width > 0 ? after.width / before.width : 1;
  const fy = before.height > 0 ? after.height / before.height : 1;
  return { x: at.x - (at.x - offset.x) * fx, y: at.y - (at.y - offset.y) * fy };
}

/** The zoom factor after `notches` steps (positive: in). */
export function steppedZoom(zoom: number, notches: number): number {
  return clampZoom(zoom * ZOOM_STEP ** notches);
}

/** A moved panel: at least 80 pixels of it stay inside the window, its top between 0 and 40 above the bottom. */
export function movePanel(box: PanelBox, left: number, top: number, window: Size): PanelBox {
  return {
    ...box,
    left: clamp(left, KEEP_VISIBLE - box.width, window.width - KEEP_VISIBLE),
    top: clamp(top, 0, Math.max(0, window.height - KEEP_HEADER)),
  };
}

/** A resized panel: between 360 × 260 and the window less its margin. */
export function resizePanel(box: PanelBox, width: number, height: number, window: Size): PanelBox {
  return {
    ...box,
    width: clamp(width, MIN_PANEL.width, Math.max(MIN_PANEL.width, window.width - WINDOW_MARGIN)),
    height: clamp(height, MIN_PANEL.height, Math.max(MIN_PANEL.height, window.height - WINDOW_MARGIN)),
  };
}
