/** When deferred work may start. */

/**
 * Resolves after the next frame has been painted: a library loaded on first use then never
 * delays the frame that first shows the document.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}
