/**
 * The plugin list of the rich editor, in the order that decides who sees a key first. Later
 * features slot in through `before` (formatting keys, live Markdown rules, find highlights) and
 * `after` (decorations that need no keys). Syntax reveal and the table plug-in come first.
 */

import { baseKeymap } from 'prosemirror-commands';
import { dropCursor } from 'prosemirror-dropcursor';
import { gapCursor } from 'prosemirror-gapcursor';
import { history } from 'prosemirror-history';
import { keymap } from 'prosemirror-keymap';
import type { Plugin } from 'prosemirror-state';

import { blockHandlePlugin } from './blockHandle';
import { blockWindowKeys, blockWindowPlugin, type BlockWindow } from './blockWindow';
import { mirrorPlugin } from './mirrorPlugin';
import { richKeys } from './richKeymap';
import { revealPlugins } from './reveal/index';
import { tablePlugin } from './table/tablePlugin';
import { sectionPlugin } from './sections';
import { keepSelectionOnRightPress } from './rightPress';
import { textInputPlugin } from './textInput';
import { UNDO_GROUP_DELAY, undoGroupsPlugin } from './undoGroups';

/** Undo steps kept. */
export const HISTORY_DEPTH = 400;

export interface RichPluginOptions {
  /** Plugins that see keys before the editor's own bindings. */
  before?: readonly Plugin[];
  /** Plugins after the base key map. */
  after?: readonly Plugin[];
}

/** What the editor itself hands to its plugins. */
export interface RichPluginParts {
  /** The windowed view's state, shared with the node views and the editor's geometry queries. */
  window?: BlockWindow;
}

export function richEditorPlugins(options: RichPluginOptions = {}, parts: RichPluginParts = {}): Plugin[] {
  return [
    keepSelectionOnRightPress(),
    // Keys on shown delimiters, and typing over a selection across table cells, come before any
    // editing key or typing rule.
    ...revealPlugins(),
    tablePlugin(),
    ...(options.before ?? []),
    textInputPlugin(),
    history({ depth: HISTORY_DEPTH, newGroupDelay: UNDO_GROUP_DELAY }),
    undoGroupsPlugin(),
    keymap(blockWindowKeys()),
    keymap(richKeys()),
    keymap(baseKeymap),
    dropCursor(),
    gapCursor(),
    mirrorPlugin(),
    sectionPlugin(),
    blockWindowPlugin(parts.window),
    blockHandlePlugin(),
    ...(options.after ?? []),
  ];
}
