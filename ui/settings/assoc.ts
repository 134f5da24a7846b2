/**
 * File-association state as the preferences dialog shows it. The records mirror the host's
 * `assoc_*` results; only the fields read here are required.
 */
import type { MessageKey, MessageVars } from '../i18n/catalog';

export interface AssocExtension {
  readonly ext: string;
  readonly isDefault: boolean;
}

/** The result of `assoc_status` (and of `assoc_set_default`). */
export interface AssocStatus {
  /** Whether making the app the default handler is available on this platform. */
  readonly supported: boolean;
  /** Whether the Open With registration is available. */
  readonly openWithSupported: boolean;
  readonly registered: boolean;
  readonly extensions: readonly AssocExtension[];
}

/** The default-app status line: its message, its values and whether it reads as done. */
export interface DefaultAppSummary {
  readonly key: MessageKey;
  readonly vars: MessageVars;
  readonly done: boolean;
}

/** Whether every listed extension opens with this app (an empty list owns nothing). */
export function ownsEveryExtension(status: AssocStatus | null | undefined): boolean {
  const extensions = status?.extensions ?? [];
  return extensions.length > 0 && extensions.every((e) => e.isDefault);
}

export function defaultAppSummary(status: AssocStatus): DefaultAppSummary {
  const total = status.extensions.length;
  const done = status.extensions.filter((e) => e.isDefault).length;
  const vars = { done, total };
  if (ownsEveryExtension(status)) return { key: 'settings.defaultAppDone', vars, done: true };
  if (done > 0) return { key: 'settings.defaultAppPartial', vars, done: false };
  return { key: 'settings.defaultAppNone', vars, done: false };
}

/** Whether a focus refresh should toast "settings.defaultAppApplied": ownership went from partial to full. */
export function becameDefaultApp(previous: AssocStatus | null | undefined, next: AssocStatus | null | undefined): boolean {
  return !ownsEveryExtension(previous) && ownsEveryExtension(next);
}

/** Outcome messages of the dialog's association buttons (the toasts use the same keys). */
export const ASSOC_OUTCOME_KEYS = {
  setDefault: { ok: 'settings.defaultAppOpened', failed: 'settings.defaultAppFailed' },
  clearOpenWith: { ok: 'openWith.cleared', failed: 'openWith.clearFailed' },
  addOpenWith: { ok: 'openWith.done', failed: 'openWith.failed' },
} as const satisfies Record<string, { ok: MessageKey; failed: MessageKey }>;
