/** Font scales: the table of text sizes and the Ctrl/Cmd + wheel stepping between them. */
import type { MessageKey } from '../i18n/catalog';

export type FontScale = 'small' | 'normal' | 'large' | 'xlarge';

export interface FontScaleInfo {
  readonly id: FontScale;
  readonly labelKey: MessageKey;
  /** Body text of the rich view, in CSS pixels. */
  readonly bodyPx: number;
  /** Source editor text, in CSS pixels. */
  readonly sourcePx: number;
  /** Printed text, in points. */
  readonly printPt: number;
}

/** The font-scale table, smallest first. */
export const FONT_SCALES: readonly FontScaleInfo[] = [
  { id: 'small', labelKey: 'settings.fontSmall', bodyPx: 13, sourcePx: 12, printPt: 10 },
  { id: 'normal', labelKey: 'settings.fontNormal', bodyPx: 15, sourcePx: 13, printPt: 11 },
  { id: 'large', labelKey: 'settings.fontLarge', bodyPx: 17, sourcePx: 15, printPt: 12 },
  { id: 'xlarge', labelKey: 'settings.fontXLarge', bodyPx: 19, sourcePx: 16, printPt: 13 },
];

export const DEFAULT_FONT_SCALE: FontScale = 'normal';

export function isFontScale(value: unknown): value is FontScale {
  return FONT_SCALES.some((scale) => scale.id === value);
}

export function fontScaleInfo(id: FontScale): FontScaleInfo {
  return FONT_SCALES.find((scale) => scale.id === id) ?? fontScaleInfo(DEFAULT_FONT_SCALE);
}

/** The scale one step larger (+1) or smaller (−1), clamped at the ends of the table. */
export function stepFontScale(id: FontScale, direction: 1 | -1): FontScale {
  const index = FONT_SCALES.findIndex((scale) => scale.id === id);
  const next = Math.min(FONT_SCALES.length - 1, Math.max(0, index + direction));
  return FONT_SCALES[next].id;
}

/** Wheel travel (in pixels) that moves the font scale by one step. */
export const WHEEL_STEP_PX = 40;
/** Pixels counted for one wheel line. */
export const WHEEL_LINE_PX = 16;

/** `WheelEvent.deltaMode` values. */
const DELTA_LINE = 1;
const DELTA_PAGE = 2;

/** A wheel event's vertical travel in pixels: lines count 16 px, a page counts one full step. */
export function wheelDeltaPixels(deltaY: number, deltaMode: number): number {
  if (!Number.isFinite(deltaY)) return 0;
  if (deltaMode === DELTA_LINE) return deltaY * WHEEL_LINE_PX;
  if (deltaMode === DELTA_PAGE) return deltaY * WHEEL_STEP_PX;
  return deltaY;
}

/** The wheel accumulator after one event, and the font-scale step it triggers (0 for none). */
export interface WheelStep {
  readonly accumulator: number;
  readonly step: 1 | -1 | 0;
}

/**
 * Adds one wheel event to the accumulator. Once it reaches 40 px either way it is reset and the
 * scale moves one step: wheel up (negative delta) makes the text larger, wheel down smaller.
 */
export function accumulateWheel(accumulator: number, deltaPixels: number): WheelStep {
  const total = accumulator + deltaPixels;
  if (total <= -WHEEL_STEP_PX) return { accumulator: 0, step: 1 };
  if (total >= WHEEL_STEP_PX) return { accumulator: 0, step: -1 };
  return { accumulator: total, step: 0 };
}
