/** A small listener set: `add` returns the matching unsubscribe function. */
export class Listeners<Args extends unknown[]> {
  private readonly listeners = new Set<(...args: Args) => void>();

  add(listener: (...args: Args) => void): () => void {
    // Wrapped so that the same function registered twice is also removed twice.
    const entry = (...args: Args) => listener(...args);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  /** Calls every listener; one that throws does not keep the others from running. */
  emit(...args: Args): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(...args);
      } catch (error) {
        reportListenerError(error);
      }
    }
  }

  clear(): void {
    this.listeners.clear();
  }
}

function reportListenerError(error: unknown): void {
  // Rethrown outside the loop so that it still reaches the page's error handling.
  queueMicrotask(() => {
    throw error;
  });
}

/** Calls a fire-and-forget host function, swallowing a thrown error or a rejected promise. */
export function callIgnoringFailure(call: () => unknown): void {
  try {
    const result = call();
    if (result && typeof (result as PromiseLike<unknown>).then === 'function') {
      (result as PromiseLike<unknown>).then(undefined, () => undefined);
    }
  } catch {
    // Failures of menu pushes and of the window-theme call are ignored by design.
  }
}
