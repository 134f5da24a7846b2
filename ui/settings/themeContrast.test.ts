// Every text colour of every theme reads at the WCAG AA ratio (4.5:1) on every background the UI
// puts text on: the page, the panels and bars (tab bar, sidebar, status bar, banners) and dialogs.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { describe, expect, it } from 'vitest';

const THEMES = ['light', 'parchment', 'dark', 'mint'] as const;
const TEXTS = ['--fg', '--muted', '--accent', '--danger', '--ok'] as const;
const BACKGROUNDS = ['--bg', '--surface', '--raised'] as const;
const AA_TEXT = 4.5;

/** The custom properties of each theme's block in themes.css; "light" is also the base. */
function themeTokens(css: string): Record<string, Record<string, string>> {
  const themes: Record<string, Record<string, string>> = {};
  for (const [, selectors, body] of css.matchAll(/(:root[^{]*)\{([^}]*)\}/g)) {
    const tokens = Object.fromEntries([...body.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)].map(([, name, value]) => [name, value.trim()]));
    for (const [, theme] of selectors.matchAll(/data-theme="(\w+)"/g)) themes[theme] = tokens;
  }
  return themes;
}

/** WCAG relative luminance of a "#rrggbb" colour. */
function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((at) => {
    const channel = parseInt(hex.slice(at, at + 2), 16) / 255;
    return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

const css = readFileSync(fileURLToPath(new URL('../styles/themes.css', import.meta.url)), 'utf8');
const tokens = themeTokens(css);

describe('theme contrast', () => {
  it('computes the WCAG ratio', () => {
    expect(contrast('#000000', '#ffffff')).toBeCloseTo(21, 5);
    expect(contrast('#767676', '#ffffff')).toBeCloseTo(4.54, 2);
  });

  it.each(THEMES)('%s: text colours on its backgrounds reach 4.5:1', (theme) => {
    const colours = { ...tokens.light, ...tokens[theme] };
    const low: string[] = [];
    for (const text of TEXTS) {
      for (const background of BACKGROUNDS) {
        const ratio = contrast(colours[text]!, colours[background]!);
        if (ratio < AA_TEXT) low.push(`${text} on ${background}: ${ratio.toFixed(2)}`);
      }
    }
    expect(tokens[theme], `theme ${theme} in themes.css`).toBeDefined();
    expect(low).toEqual([]);
  });
});
