/**
 * Source hints of the rich editor: the delimiters of the inline construct at the caret, the
 * heading marker, and the marking of images that stand alone on their line.
 */

import type { Plugin } from 'prosemirror-state';

import { aloneImagesPlugin } from './aloneImages';
import { headingMarkerPlugin } from './headingMarker';
import { revealPlugin } from './revealPlugin';

export { activeConstruct, type InlineConstruct } from './construct';
export { boundaryOf, type Boundary } from './revealPlugin';

/** The plug-ins, for the editor's list before its key bindings (their keys come first). */
export function revealPlugins(): Plugin[] {
  return [revealPlugin(), headingMarkerPlugin(), aloneImagesPlugin()];
}
