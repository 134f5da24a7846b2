/**
 * Pictures drawn from what the page shows: a loaded image at its natural size, and a rendered
 * diagram (its canvas, or its SVG drawn at twice its size over the preview's background), both
 * as PNG data URLs. A picture the engine may not read back (a remote image without permission)
 * fails with the engine's error.
 */

const PNG = 'image/png';

function loaded(img: HTMLImageElement): Promise<void> {
  if (img.complete && img.naturalWidth > 0) return Promise.resolve();
  return new Promise((resolve, reject) => {
    img.addEventListener('load', () => resolve(), { once: true });
    img.addEventListener('error', () => reject(new Error('the image did not load')), { once: true });
  });
}

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no 2D canvas');
  return { canvas, context };
}

/** A PNG of a loaded (or loading) image element at its natural size. */
export async function imagePng(img: HTMLImageElement): Promise<string> {
  await loaded(img);
  const { canvas, context } = canvasOf(img.naturalWidth, img.naturalHeight);
  context.drawImage(img, 0, 0);
  return canvas.toDataURL(PNG);
}

/** The block preview under `target` that holds a diagram or chart drawing (not a formula), or null. */
export function diagramPreviewAt(target: EventTarget | null): HTMLElement | null {
  const preview = target instanceof Element ? target.closest<HTMLElement>('.md-preview') : null;
  if (!preview || preview.querySelector('.katex, math')) return null;
  return preview.querySelector('svg, canvas') ? preview : null;
}

function nonEmptyCanvas(preview: HTMLElement): HTMLCanvasElement | null {
  for (const canvas of preview.querySelectorAll('canvas')) if (canvas.width > 0 && canvas.height > 0) return canvas;
  return null;
}

/** The background a diagram picture is drawn over: the preview's --bg, white when unset. */
function backgroundOf(element: HTMLElement): string {
  return getComputedStyle(element).getPropertyValue('--bg').trim() || '#ffffff';
}

/** A PNG picture of a rendered diagram or chart. */
export async function diagramPng(preview: HTMLElement): Promise<string> {
  const canvas = nonEmptyCanvas(preview);
  if (canvas) return canvas.toDataURL(PNG);
  const svg = preview.querySelector('svg');
  if (!svg) throw new Error('no drawing');
  const box = svg.getBoundingClientRect();
  const width = Math.max(1, box.width);
  const height = Math.max(1, box.height);
  const clone = svg.cloneNode(true) as SVGSVGElement;
  clone.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  clone.setAttribute('xmlns:xlink', 'http://www.w3.org/1999/xlink');
  clone.setAttribute('width', String(width));
  clone.setAttribute('height', String(height));
  const source = new XMLSerializer().serializeToString(clone);
  const img = new Image();
  img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(source)}`;
  await loaded(img);
  const scale = 2;
  const drawn = canvasOf(width * scale, height * scale);
  drawn.context.fillStyle = backgroundOf(preview);
  drawn.context.fillRect(0, 0, drawn.canvas.width, drawn.canvas.height);
  drawn.context.drawImage(img, 0, 0, drawn.canvas.width, drawn.canvas.height);
  return drawn.canvas.toDataURL(PNG);
}
