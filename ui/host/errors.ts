/** Turning a rejected host call into a sentence the user can read. */

/** What the sentence routine needs from the message catalogue. */
export interface Messages {
  /** The message for `key` with "{name}" placeholders filled from `vars`. */
  t(key: string, vars?: Record<string, unknown>): string;
  /** True when the current language has `key`. */
  has(key: string): boolean;
  /** The UI language ("zh-CN", "en") that dates and times are written in; the platform's when absent. */
  language?(): string;
}

/** Codes the catalogue has a sentence for ("error." + code). */
const KNOWN_CODES = new Set([
  'not_found',
  'not_permitted',
  'not_a_file',
  'invalid_utf8',
  'conflict',
  'too_large',
  'open_too_large',
  'short_write',
  'unsupported_image',
  'unsupported_model',
  'io',
]);

export interface HostErrorLike {
  code: string;
  message: string;
  actualMtime?: number;
  vars?: Record<string, string>;
}

export function isHostError(value: unknown): value is HostErrorLike {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.code === 'string' && typeof v.message === 'string';
}

/** The error the UI raises itself in the host's shape (browser fallback, "short_write"). */
export class FsFailure extends Error {
  readonly code: string;
  readonly actualMtime?: number;
  readonly vars: Record<string, string>;

  constructor(code: string, message: string, vars: Record<string, string> = {}, actualMtime?: number) {
    super(message);
    this.name = 'FsFailure';
    this.code = code;
    this.vars = vars;
    if (actualMtime !== undefined) this.actualMtime = actualMtime;
  }
}

/** The localised sentence for any rejected value. */
export function errorSentence(error: unknown, messages: Messages): string {
  if (!isHostError(error)) return String(error);
  if (!KNOWN_CODES.has(error.code)) return error.message;
  const vars = error.vars ?? {};
  if (error.code === 'io') {
    const operation = vars.operation ?? '';
    const opKey = 'error.op.' + operation;
    return messages.t('error.io', {
      operation: messages.has(opKey) ? messages.t(opKey) : operation,
      detail: vars.detail ?? '',
    });
  }
  if (error.code === 'conflict') return messages.t('error.conflict', conflictVars(vars, messages.language?.()));
  return messages.t('error.' + error.code, vars);
}

/** The largest time a date can hold, in milliseconds either side of the epoch. */
const MAX_TIME = 8.64e15;

function timeOf(value: string | undefined): number | null {
  if (value === undefined || !/^-?\d+$/.test(value.trim())) return null;
  const time = Number(value);
  return Math.abs(time) <= MAX_TIME ? time : null;
}

/** The fields of a local date and time, to the second. */
const DATE_TIME: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
  second: '2-digit',
};

/**
 * The two modification times of a conflict (milliseconds since the epoch, as text) as local dates
 * and times in `language`; to the millisecond when they fall in the same second, so that they
 * never read the same. A value that is not a time stays as it came.
 */
export function conflictVars(vars: Readonly<Record<string, string>>, language?: string, timeZone?: string): Record<string, string> {
  const [expected, actual] = [vars.expected, vars.actual].map(timeOf);
  const sameSecond = expected !== null && actual !== null && Math.floor(expected / 1000) === Math.floor(actual / 1000);
  const format = new Intl.DateTimeFormat(language, { ...DATE_TIME, ...(sameSecond ? { fractionalSecondDigits: 3 } : {}), timeZone });
  const shown = { ...vars };
  if (expected !== null) shown.expected = format.format(expected);
  if (actual !== null) shown.actual = format.format(actual);
  return shown;
}

/** The error code of a rejected value, when it is a host error. */
export function errorCode(error: unknown): string | null {
  return isHostError(error) ? error.code : null;
}
