/** What the settings change outside the dialog: CSS variables and preview refreshes. */
import { fenceLanguageMap, fenceMapSignature } from './engines';
import { fontScaleInfo } from './fontScale';
import type { Settings } from './settings';

/** CSS custom property → value, or null for "remove the property". */
export type CssVariables = Readonly<Record<string, string | null>>;

/** The document-level CSS variables that carry the editor margin and the font scale. */
export function settingsCssVariables(settings: Settings): CssVariables {
  const scale = fontScaleInfo(settings.fontScale);
  return {
    '--editor-gutter': settings.editorMargin === null ? null : `${settings.editorMargin}px`,
    '--editor-font-size': `${scale.bodyPx}px`,
    '--source-font-size': `${scale.sourcePx}px`,
    '--print-font-size': `${scale.printPt}pt`,
  };
}

/** Sets or removes each variable on an element's inline style (normally the document element). */
export function applyCssVariables(style: Pick<CSSStyleDeclaration, 'setProperty' | 'removeProperty'>, vars: CssVariables): void {
  for (const [name, value] of Object.entries(vars)) {
    if (value === null) style.removeProperty(name);
    else style.setProperty(name, value);
  }
}

/**
 * Whether the rich previews must be re-rendered after a settings change: when the sorted
 * alias → engine pairs differ, or the 3D-model switch changed.
 */
export function previewsNeedRefresh(previous: Settings, next: Settings): boolean {
  return (
    previous.modelViewer !== next.modelViewer ||
    fenceMapSignature(fenceLanguageMap(previous.engines)) !== fenceMapSignature(fenceLanguageMap(next.engines))
  );
}
