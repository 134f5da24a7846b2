/**
 * The shell's three ways of telling the user something besides the prompts: the status message
 * (one at a time, replaced by the next), the toast (1600 ms, restarted by the next) and the error
 * banner (a host error's code and its sentence, until dismissed or cleared).
 */

import { errorCode, errorSentence, type Messages } from '../host';
import type { StatusMessage } from './shellState';

export const TOAST_MS = 1600;

export interface FeedbackView {
  status: StatusMessage | null;
  toast: { key: string; serial: number } | null;
  error: { code: string; sentence: string } | null;
}

/** The key of a single-message status, or null. */
export function statusKeyOf(status: StatusMessage | null): string | null {
  return status && 'key' in status ? status.key : null;
}

export class Feedback {
  private view: FeedbackView = { status: { key: 'app.noFile' }, toast: null, error: null };
  private toastTimer: ReturnType<typeof setTimeout> | null = null;
  private toastSerial = 0;

  constructor(
    private readonly messages: Messages,
    /** Called after every change, so that the shell renders it. */
    private readonly changed: () => void,
  ) {}

  get(): FeedbackView {
    return this.view;
  }

  private update(change: Partial<FeedbackView>): void {
    this.view = { ...this.view, ...change };
    this.changed();
  }

  setStatus(status: StatusMessage | null): void {
    this.update({ status });
  }

  statusKey(key: string, vars?: Record<string, unknown>): void {
    this.setStatus({ key, vars });
  }

  /** Clears the status message when it is the one of `key`. */
  clearStatusOf(key: string): void {
    if (statusKeyOf(this.view.status) === key) this.setStatus(null);
  }

  showToast(key: string): void {
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.update({ toast: { key, serial: ++this.toastSerial } });
    this.toastTimer = setTimeout(() => {
      this.toastTimer = null;
      this.update({ toast: null });
    }, TOAST_MS);
  }

  /** The error banner; a conflict also says so in the status bar. */
  showError(error: unknown): void {
    const code = errorCode(error) ?? '';
    this.update({
      error: { code, sentence: errorSentence(error, this.messages) },
      ...(code === 'conflict' ? { status: { key: 'app.externalChange' } } : {}),
    });
  }

  dismissError(): void {
    if (this.view.error) this.update({ error: null });
  }

  /** Several slots at once (a document was loaded or saved), with one render. */
  reset(change: Partial<Omit<FeedbackView, 'toast'>>): void {
    this.update(change);
  }

  dispose(): void {
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.toastTimer = null;
  }
}
