/**
 * One dispatcher for every named command, whether it comes from the native menu, the page's own
 * shortcut keys, the toolbar or a context menu. Handlers are registered by name; commands that
 * nobody handles yet are ignored, so later features add entries without touching the sources.
 */

import { MODE_MENU_IDS, type EditMode } from './modes';

/** What the dispatcher runs a command against. */
export interface CommandTarget {
  /** While true (an unsaved-changes prompt, the compare panel) every command is ignored. */
  blocked(): boolean;
  openRecent(path: string): unknown;
  /** Reports a failure of any command (the error banner). */
  fail(error: unknown): void;
}

/** A command's handler; `arg` carries the extra of a command that takes one (the table size of "formatTable"). */
export type CommandHandler = (arg?: unknown) => unknown;

/** The prefix of the recent-files submenu items. */
export const RECENT_PREFIX = 'recent:';

export class CommandDispatcher {
  private readonly handlers = new Map<string, CommandHandler>();

  constructor(private readonly target: CommandTarget) {}

  /** Registers (or replaces) the handler of `id`; returns the remover. */
  register(id: string, handler: CommandHandler): () => void {
    this.handlers.set(id, handler);
    return () => {
      if (this.handlers.get(id) === handler) this.handlers.delete(id);
    };
  }

  /** Registers several handlers at once; returns one remover for all. */
  registerAll(table: Readonly<Record<string, CommandHandler>>): () => void {
    const removers = Object.entries(table).map(([id, handler]) => this.register(id, handler));
    return () => removers.forEach((remove) => remove());
  }

  has(id: string): boolean {
    return this.handlers.has(id) || id.startsWith(RECENT_PREFIX);
  }

  /** Runs `id`; false when it was ignored (blocked or unknown). Errors, also asynchronous ones, go to `fail`. */
  dispatch(id: string, arg?: unknown): boolean {
    if (this.target.blocked()) return false;
    let run: CommandHandler | undefined;
    if (id.startsWith(RECENT_PREFIX)) {
      const path = id.slice(RECENT_PREFIX.length);
      run = () => this.target.openRecent(path);
    } else {
      run = this.handlers.get(id);
    }
    if (!run) return false;
    try {
      const result = run(arg);
      if (result instanceof Promise) result.catch((error: unknown) => this.target.fail(error));
    } catch (error) {
      this.target.fail(error);
    }
    return true;
  }
}

/** The mode each mode command asks for. */
export const MODE_COMMANDS: Readonly<Record<string, EditMode>> = Object.fromEntries(
  Object.entries(MODE_MENU_IDS).map(([mode, id]) => [id, mode as EditMode]),
);
