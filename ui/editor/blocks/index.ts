/**
 * The rich blocks: views of code, formulas, images and HTML blocks, and the plugins they need
 * (the active code block, the code colours where named highlights are missing, wiki links and tags).
 */

import type { Plugin } from 'prosemirror-state';

import type { Translate } from '../linkTarget';
import { codeActivePlugin } from './codeActive';
import { codeHighlightPlugin } from './highlightPlugin';
import { namedHighlightsSupported } from './namedHighlights';
import type { BlockServices } from './services';
import { wikiPlugin } from './wikiPlugin';
import { wikiLinkHref } from './wikiText';

export { codeBlockView } from './codeBlockView';
export { mathBlockView, mathInlineView } from './mathViews';
export { imageView } from './imageViews';
export { captureModelSnapshots, htmlBlockView } from './htmlBlockView';
export { standaloneBlockServices, shellBlockServices, type BlockServices, type ModelActions } from './services';
export type { BlockViewOptions } from './viewKit';
export { wikiLinkHref };

export interface BlockPluginOptions {
  t: Translate;
  /** Opens a link the way the editor's own links open (a wiki link becomes a relative note link). */
  openLink(href: string): void;
}

/** The plugins of the rich blocks, for the end of the editor's plugin list. */
export function richBlockPlugins(services: BlockServices, options: BlockPluginOptions): Plugin[] {
  const plugins: Plugin[] = [codeActivePlugin()];
  if (!namedHighlightsSupported()) plugins.push(codeHighlightPlugin(services.highlighting));
  plugins.push(
    wikiPlugin({
      t: options.t,
      imageUrl: (src) => services.imageUrl(src),
      openNote: (target, anchor) => options.openLink(wikiLinkHref(target, anchor)),
    }),
  );
  return plugins;
}
