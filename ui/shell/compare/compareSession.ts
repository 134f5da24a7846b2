/**
 * The compare panel's state: closed, loading, a problem, or ready with both texts. A load token
 * (moved on by every load, reload and close) drops answers to superseded requests; while the
 * target was read from disk its time is checked every 2000 ms and a change marks it stale.
 */

import { errorCode, type HostClient } from '../../host';
import { baseName, samePath } from '../paths';
import { LiveValue } from '../shellState';
import { COMPARE_LIMIT } from './compareRules';

export const STALE_CHECK_MS = 2000;

export type CompareSource = 'disk' | 'file' | 'tab';

export type CompareProblem = 'unsaved' | 'tooLarge' | 'notUtf8' | 'readFailed';

export interface ReadyCompare {
  status: 'ready';
  source: CompareSource;
  /** The full text of the active document (front matter and current body) as the panel starts from. */
  current: string;
  currentName: string;
  currentPath: string | null;
  target: string;
  targetName: string;
  targetPath: string | null;
  targetMtime: number | null;
  stale: boolean;
  /** Moves on when the panel's starting texts are replaced (a reload of the comparison). */
  serial: number;
}

export type CompareState =
  | { status: 'closed' }
  | { status: 'loading'; source: CompareSource }
  | { status: 'problem'; source: CompareSource; reason: CompareProblem; vars: Record<string, string | number> }
  | ReadyCompare;

/** What a comparison is asked against. */
export type CompareTarget = { kind: 'disk' } | { kind: 'file'; path: string } | { kind: 'tab'; id: string };

/** Another tab's stored text. */
export interface TabText {
  id: string;
  path: string | null;
  name: string;
  raw: string;
}

export interface CompareParts {
  host: Pick<HostClient, 'read' | 'stat'>;
  /** The active document's path and name, or null without one. */
  active(): { path: string | null; name: string } | null;
  /** The active document's full current text; throws when it cannot be joined. */
  currentText(): string;
  /** Another tab by id, or the tab (not the active one) holding `path`. */
  otherTab(which: { id?: string; path?: string }): TabText | null;
  sentence(error: unknown): string;
  setStatus(key: string): void;
  showError(error: unknown): void;
}

export class CompareSession {
  readonly value = new LiveValue<CompareState>({ status: 'closed' });
  private token = 0;
  private busy = false;
  private staleTimer: ReturnType<typeof setInterval> | null = null;
  private serial = 0;

  constructor(private readonly parts: CompareParts) {}

  get(): CompareState {
    return this.value.get();
  }

  isOpen(): boolean {
    return this.get().status !== 'closed';
  }

  private set(state: CompareState): void {
    this.value.set(state);
    this.restartStaleCheck();
  }

  /** Opens the panel on a comparison with `target`; ignored while it is open or loading. */
  async open(target: CompareTarget): Promise<void> {
    const { parts } = this;
    if (this.isOpen() || this.busy) return;
    const active = parts.active();
    if (!active) {
      parts.setStatus('export.noDocument');
      return;
    }
    // A file that is the active document itself is its disk version.
    const resolved: CompareTarget = target.kind === 'file' && active.path && samePath(target.path, active.path) ? { kind: 'disk' } : target;
    const source: CompareSource = resolved.kind;
    if (resolved.kind === 'disk' && !active.path) {
      this.set({ status: 'problem', source, reason: 'unsaved', vars: {} });
      return;
    }
    let current: string;
    try {
      current = parts.currentText();
    } catch (error) {
      parts.showError(error);
      return;
    }
    const token = ++this.token;
    this.busy = true;
    this.set({ status: 'loading', source });
    try {
      const found = await this.findTarget(resolved, active.path);
      if (token !== this.token) return;
      if (current.length > COMPARE_LIMIT || found.text.length > COMPARE_LIMIT) {
        this.set({ status: 'problem', source, reason: 'tooLarge', vars: { limit: COMPARE_LIMIT } });
        return;
      }
      this.set({
        status: 'ready',
        source,
        current,
        currentName: active.name,
        currentPath: active.path,
        target: found.text,
        targetName: found.name,
        targetPath: found.path,
        targetMtime: found.mtime,
        stale: false,
        serial: ++this.serial,
      });
    } catch (error) {
      if (token !== this.token) return;
      const path = resolved.kind === 'file' ? resolved.path : (active.path ?? '');
      if (errorCode(error) === 'invalid_utf8') this.set({ status: 'problem', source, reason: 'notUtf8', vars: { path } });
      else this.set({ status: 'problem', source, reason: 'readFailed', vars: { reason: parts.sentence(error) } });
    } finally {
      if (token === this.token) this.busy = false;
    }
  }

  private async findTarget(target: CompareTarget, activePath: string | null): Promise<{ text: string; name: string; path: string | null; mtime: number | null }> {
    const { parts } = this;
    if (target.kind === 'tab') {
      const tab = parts.otherTab({ id: target.id });
      if (!tab) throw new Error('the tab is closed');
      return { text: tab.raw, name: tab.name, path: tab.path, mtime: null };
    }
    const path = target.kind === 'disk' ? activePath! : target.path;
    // A file open in another tab is compared with what that tab holds.
    const open = target.kind === 'file' ? parts.otherTab({ path }) : null;
    if (open) return { text: open.raw, name: open.name, path: open.path, mtime: null };
    const read = await parts.host.read(path);
    return { text: read.content, name: baseName(path), path, mtime: read.mtime };
  }

  /** Reads the disk target again; the panel's edited text stays as the current side. */
  async reloadTarget(editedCurrent: string): Promise<void> {
    const state = this.get();
    if (state.status !== 'ready' || state.targetMtime === null || !state.targetPath || this.busy) return;
    const token = this.token;
    this.busy = true;
    try {
      const read = await this.parts.host.read(state.targetPath);
      if (token !== this.token) return;
      if (editedCurrent.length > COMPARE_LIMIT || read.content.length > COMPARE_LIMIT) {
        this.set({ status: 'problem', source: state.source, reason: 'tooLarge', vars: { limit: COMPARE_LIMIT } });
        return;
      }
      this.set({ ...state, current: editedCurrent, target: read.content, targetMtime: read.mtime, stale: false, serial: ++this.serial });
      this.parts.setStatus('diff.reloaded');
    } catch (error) {
      if (token === this.token) this.parts.showError(error);
    } finally {
      if (token === this.token) this.busy = false;
    }
  }

  /** The applied text becomes the panel's starting point. */
  applied(text: string): void {
    const state = this.get();
    if (state.status === 'ready') this.set({ ...state, current: text });
  }

  close(): void {
    this.token++;
    this.busy = false;
    this.set({ status: 'closed' });
  }

  /** While ready, not stale and read from disk: the target's time is checked every 2000 ms. */
  private restartStaleCheck(): void {
    if (this.staleTimer) clearInterval(this.staleTimer);
    this.staleTimer = null;
    const state = this.get();
    if (state.status !== 'ready' || state.stale || state.targetMtime === null || !state.targetPath) return;
    const { targetPath, targetMtime } = state;
    this.staleTimer = setInterval(() => {
      this.parts.host.stat(targetPath).then(
        (stat) => {
          const now = this.get();
          if (now === state && stat.mtime !== targetMtime) this.set({ ...state, stale: true });
        },
        () => undefined,
      );
    }, STALE_CHECK_MS);
  }

  dispose(): void {
    this.close();
    if (this.staleTimer) clearInterval(this.staleTimer);
    this.staleTimer = null;
  }
}
