import { describe, expect, it } from 'vitest';

import { baseScale, initialScale, movePanel, panelFor, placeImage, resizePanel, steppedZoom, zoomAround } from './viewerGeometry';

const win = { width: 1400, height: 900 };
const frame = { width: 2, height: 80 };

describe('image viewer geometry', () => {
  it('sizes the panel to the whole image, never enlarging it', () => {
    expect(initialScale({ width: 400, height: 300 }, win, frame)).toBe(1);
    // 900 − 48 − 80 − 16 = 756 pixels of height for a 1512 pixel tall image.
    expect(initialScale({ width: 500, height: 1512 }, win, frame)).toBe(0.5);
    expect(initialScale({ width: 100000, height: 10 }, win, frame)).toBe(0.1);
    // A tiny window still leaves 160 pixels each way.
    expect(initialScale({ width: 320, height: 320 }, { width: 100, height: 100 }, frame)).toBe(0.5);
    expect(panelFor({ width: 400, height: 300 }, 1, win, frame)).toEqual({ left: 491, top: 252, width: 418, height: 396 });
  });

  it('fits the image to the stage and zooms by steps between 10 % and 800 %', () => {
    expect(baseScale({ width: 416, height: 316 }, { width: 400, height: 300 })).toBe(1);
    expect(baseScale({ width: 216, height: 316 }, { width: 400, height: 300 })).toBe(0.5);
    expect(baseScale({ width: 0, height: 316 }, { width: 400, height: 300 })).toBe(1);
    expect(baseScale({ width: 416, height: 316 }, null)).toBe(1);
    let zoom = 1;
    for (let i = 0; i < 20; i++) zoom = steppedZoom(zoom, 1);
    expect(zoom).toBe(8);
    for (let i = 0; i < 40; i++) zoom = steppedZoom(zoom, -1);
    expect(zoom).toBe(0.1);
    expect(steppedZoom(1, 1)).toBe(1.25);
  });

  it('centres a smaller image, keeps a larger one covering the stage and zooms around the pointer', () => {
    const stage = { width: 400, height: 300 };
    expect(placeImage({ x: 50, y: -20 }, { width: 200, height: 100 }, stage)).toEqual({ x: 100, y: 100 });
    expect(placeImage({ x: 50, y: -900 }, { width: 800, height: 600 }, stage)).toEqual({ x: 0, y: -300 });
    // The image point under the pointer stays under it.
    const at = { x: 100, y: 50 };
    const after = zoomAround({ x: 0, y: 0 }, at, { width: 400, height: 300 }, { width: 500, height: 375 });
    expect(after).toEqual({ x: -25, y: -12.5 });
    expect((at.x - after.x) / 500).toBeCloseTo(at.x / 400);
  });

  it('keeps a moved panel reachable and a resized one within its bounds', () => {
    const box = { left: 100, top: 100, width: 500, height: 400 };
    expect(movePanel(box, -1000, -50, win)).toMatchObject({ left: -420, top: 0 });
    expect(movePanel(box, 5000, 5000, win)).toMatchObject({ left: 1320, top: 860 });
    expect(resizePanel(box, 10, 10, win)).toMatchObject({ width: 360, height: 260 });
    expect(resizePanel(box, 5000, 5000, win)).toMatchObject({ width: 1352, height: 852 });
  });
});
