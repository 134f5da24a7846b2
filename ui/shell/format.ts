/** Number, size, age and name-list formatting for the status bar, the recent list and drop messages. */

import { baseName } from './paths';

const SIZE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;
const SIZE_STEP = 1024;

/**
 * A byte count in B, KB, MB, GB or TB (steps of 1024): whole bytes below 1024 ("512 B"), then one
 * decimal below 100 and none from 100 up ("1.5 KB", "120 MB"). Negative, NaN and infinite counts
 * read "0 B". A value that would round up to 1024 of a unit is shown in the next unit.
 */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '0 B';
  if (bytes < SIZE_STEP) return `${Math.round(bytes)} B`;
  let value = bytes;
  let unit = 0;
  while (unit < SIZE_UNITS.length - 1 && value >= SIZE_STEP) {
    value /= SIZE_STEP;
    unit += 1;
  }
  let shown = value < 100 ? value.toFixed(1) : value.toFixed(0);
  if (Number(shown) >= SIZE_STEP && unit < SIZE_UNITS.length - 1) {
    unit += 1;
    shown = (Number(shown) / SIZE_STEP).toFixed(1);
  }
  return `${shown} ${SIZE_UNITS[unit]}`;
}

/** The exact byte count with the digit grouping of the UI language ("1,048,576"). */
export function formatByteCount(bytes: number, language: string): string {
  return new Intl.NumberFormat(language, { maximumFractionDigits: 0 }).format(bytes);
}

/** Message keys of the recent list's relative times; each takes the whole number `n`. */
export type RecentAgeKey = 'recent.justNow' | 'recent.minutesAgo' | 'recent.hoursAgo' | 'recent.daysAgo';

/** How long ago a recent file was opened: a message key with `n`, or a date in the UI language. */
export type RecentAge = { key: RecentAgeKey; n: number } | { date: string };

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * The meta text of a recent entry opened at `openedAt` (ms since the epoch), seen at `now`:
 * under a minute "recent.justNow", under an hour minutes, under a day hours, under 30 days days,
 * else the local date. A time in the future (a clock set back) counts as just now.
 */
export function recentAge(openedAt: number, now: number, language: string): RecentAge {
  const age = Math.max(0, now - openedAt);
  if (age < MINUTE) return { key: 'recent.justNow', n: Math.floor(age / SECOND) };
  if (age < HOUR) return { key: 'recent.minutesAgo', n: Math.floor(age / MINUTE) };
  if (age < DAY) return { key: 'recent.hoursAgo', n: Math.floor(age / HOUR) };
  if (age < 30 * DAY) return { key: 'recent.daysAgo', n: Math.floor(age / DAY) };
  return { date: new Date(openedAt).toLocaleDateString(language) };
}

const MAX_LISTED_NAMES = 3;

/**
 * The base names of `paths` for a drop message: at most three, joined by `joiner`
 * ("drop.nameJoiner"); more are summarised as the joiner, an ellipsis and the count left out:
 * "a.md, b.md, c.md, …(+2)".
 */
export function dropNameList(paths: readonly string[], joiner: string): string {
  const names = paths.slice(0, MAX_LISTED_NAMES).map(baseName);
  const rest = paths.length - names.length;
  const listed = names.join(joiner);
  return rest > 0 ? `${listed}${joiner}…(+${rest})` : listed;
}
