/** Parsing of the preferences dialog's typed number fields. */
import { EDITOR_MARGIN_MAX, EDITOR_MARGIN_MIN, LIMIT_MB_MAX, LIMIT_MB_MIN, roundedInRange } from './settings';

/** A typed number: a finite decimal rounded to a whole number within [min, max], else null. */
export function parseWholeNumber(text: string, min: number, max: number): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  return roundedInRange(Number(trimmed), min, max);
}

/** A typed size limit in MB, or null when it cannot be committed. */
export function parseLimitInput(text: string): number | null {
  return parseWholeNumber(text, LIMIT_MB_MIN, LIMIT_MB_MAX);
}

/**
 * A typed editor margin: `{ value: null }` for an empty field (automatic margins),
 * `{ value: n }` for a whole number of pixels in range, or null when it cannot be committed.
 */
export function parseMarginInput(text: string): { value: number | null } | null {
  if (text.trim() === '') return { value: null };
  const value = parseWholeNumber(text, EDITOR_MARGIN_MIN, EDITOR_MARGIN_MAX);
  return value === null ? null : { value };
}
