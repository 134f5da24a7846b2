import type { Unsubscribe } from './types';

/**
 * Subscribes through one of the client's `on…` operations and returns a stop function at once.
 * Stopping before the subscription completed still takes effect: the late unsubscribe runs as
 * soon as it arrives, and no callback runs after `stop`.
 */
export function subscribe<Args extends unknown[]>(
  register: (f: (...args: Args) => void) => Promise<Unsubscribe>,
  f: (...args: Args) => void,
): () => void {
  let stopped = false;
  let unsubscribe: Unsubscribe | null = null;
  register((...args: Args) => {
    if (!stopped) f(...args);
  }).then(
    (u) => {
      if (stopped) u();
      else unsubscribe = u;
    },
    () => undefined,
  );
  return () => {
    if (stopped) return;
    stopped = true;
    unsubscribe?.();
  };
}

/** A set of listeners where removal is immediate and a removed listener is never called again. */
export class ListenerSet<Args extends unknown[]> {
  private readonly listeners = new Set<{ f: (...args: Args) => void }>();

  add(f: (...args: Args) => void): Unsubscribe {
    const entry = { f };
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  emit(...args: Args): void {
    for (const entry of [...this.listeners]) {
      if (this.listeners.has(entry)) entry.f(...args);
    }
  }

  get size(): number {
    return this.listeners.size;
  }
}
