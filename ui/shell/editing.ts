/**
 * The editing commands of the shell: format commands on the rich editor (applicable only in
 * "edit" and "mixed"), find and replace, the editors' context menu, the rich
 * editor's live plugins (format keys, input rules, paste, link hints, find hits) and the
 * toolbar's tool states. The shell registers `commands()` with its one dispatcher and reports
 * document, selection and mode changes here.
 */

import { keymap } from 'prosemirror-keymap';
import type { EditorView } from 'prosemirror-view';

import { formatCommand, FORMAT_COMMANDS, LINK_PROMPT_PRESET, linkPlan, type FormatAction, type TableSize } from '../editor/commands/index';
import { editingKeys } from '../editor/editingKeys';
import { richFindPlugin } from '../editor/find/richFind';
import { markdownInputRules } from '../editor/inputRules';
import { linkHintsPlugin } from '../editor/linkHints';
import { pastePlugin } from '../editor/paste';
import type { RichPluginOptions } from '../editor/richPlugins';
import { shortcutKeysPlugin } from '../editor/shortcutKeys';
import { wikiSuggestPlugin } from '../editor/wikiSuggest';
import { deriveShortcutMaps, type EditorAction, type ResolvedBindings, type ShortcutMaps } from '../settings/shortcuts';
import type { CommandHandler } from './commands';
import { FindBar, type FindHooks } from './findBar';
import { sameToolStates, toolStates, type ToolStates } from './formatTools';
import type { EditMode, Pane } from './modes';
import { LiveValue } from './shellState';

export const NOT_APPLICABLE = 'app.formatNotApplicable';

/** What the editing commands need of the shell. */
export interface EditingHooks extends FindHooks {
  bindings(): ResolvedBindings;
  /** The note names the "[[" suggestions offer (the tree root's, the current document's own left out). */
  noteNames(): readonly string[];
  /** A UI text. */
  label(key: string): string;
  /** The link prompt ("preview.linkPrompt" preset to `preset`): the answer, or null when cancelled. */
  askLinkTarget(preset: string): Promise<string | null>;
  readClipboardText(): Promise<string | null>;
}

/** The editor context menu as the shell shows it. */
export interface EditorMenu {
  pane: Pane;
  x: number;
  y: number;
}

export interface EditorMenuItem {
  key: string;
  command: string;
  separatorBefore?: boolean;
}

/** The items of the editor context menu for a pane in a mode (image and chart items are added by their owners). */
export function editorMenuItems(mode: EditMode): EditorMenuItem[] {
  const items: EditorMenuItem[] = [];
  const editable = mode !== 'browse';
  if (editable) {
    items.push({ key: 'menu.undo', command: 'undo' }, { key: 'menu.redo', command: 'redo' }, { key: 'menu.cut', command: 'cut', separatorBefore: true });
  }
  items.push({ key: 'menu.copy', command: 'copy', separatorBefore: items.length > 0 && !editable });
  if (editable) items.push({ key: 'menu.paste', command: 'paste' });
  items.push({ key: 'menu.selectAll', command: 'selectAll' });
  items.push({ key: 'menu.find', command: 'find', separatorBefore: true }, { key: 'menu.findReplace', command: 'findReplace' });
  return items;
}

export class EditingCommands {
  readonly find: FindBar;
  /** The toolbar's tool states, refreshed at most once per frame. */
  readonly tools = new LiveValue<ToolStates>(toolStates({ hasDocument: false, mode: 'edit', rich: null }));
  readonly menu = new LiveValue<EditorMenu | null>(null);
  private maps: ShortcutMaps | null = null;
  private frame: number | null = null;

  constructor(private readonly hooks: EditingHooks) {
    this.find = new FindBar(hooks);
  }

  // -------------------------------------------------------------------------------------------
  // Commands

  /** The commands of this module, for the dispatcher. */
  commands(): Record<string, CommandHandler> {
    const table: Record<string, CommandHandler> = {
      find: () => this.find.open(false),
      findReplace: () => this.find.open(true),
    };
    for (const [command, action] of Object.entries(FORMAT_COMMANDS)) {
      table[command] = (arg?: unknown) => this.format(action, action === 'table' ? tableSize(arg) : undefined);
    }
    return table;
  }

  /** Runs a format action on the rich editor; "does not apply" when it cannot. */
  format(action: FormatAction, table?: TableSize): boolean {
    const mode = this.hooks.mode();
    const view = this.hooks.rich()?.view() ?? null;
    if (!this.hooks.hasDocument() || !view || (mode !== 'edit' && mode !== 'mixed') || !view.editable) {
      this.hooks.setStatus(NOT_APPLICABLE);
      return false;
    }
    return this.formatOn(view, action, table);
  }

  private formatOn(view: EditorView, action: FormatAction, table?: TableSize): boolean {
    if (action === 'link' && linkPlan(view.state)?.kind === 'ask') return this.askLink(view);
    const applied = formatCommand(action, { table })(view.state, view.dispatch, view);
    if (!applied) this.hooks.setStatus(NOT_APPLICABLE);
    else view.focus();
    return applied;
  }

  /**
   * Asks for the target of a link around the selection, then links it in one step. The prompt
   * takes the focus; the editor gets it back with the selection it had. A document that changed
   * meanwhile is left alone: the answer was meant for other text.
   */
  private askLink(view: EditorView): boolean {
    const { doc, selection } = view.state;
    void this.hooks.askLinkTarget(LINK_PROMPT_PRESET).then((answer) => {
      if (view.isDestroyed || view.state.doc !== doc) return;
      if (!view.state.selection.eq(selection)) view.dispatch(view.state.tr.setSelection(selection));
      view.focus();
      if (answer === null) return;
      if (!formatCommand('link', { ask: () => answer })(view.state, view.dispatch, view)) this.hooks.setStatus(NOT_APPLICABLE);
    });
    return true;
  }

  // -------------------------------------------------------------------------------------------
  // The rich editor's plugins

  private shortcutMaps(): ShortcutMaps {
    const bindings = this.hooks.bindings();
    if (this.maps?.bindings !== bindings) this.maps = deriveShortcutMaps(bindings);
    return this.maps;
  }

  /** The plugins of every rich editor the shell mounts (read at mount). */
  readonly richPlugins: RichPluginOptions = {
    before: [
      wikiSuggestPlugin({ noteNames: () => this.hooks.noteNames(), label: () => this.hooks.label('obsidian.suggestLabel') }),
      shortcutKeysPlugin({
        editorKeys: () => this.shortcutMaps().editorKeys,
        commandBindings: () => this.shortcutMaps().commandBindings,
        run: (action: EditorAction, view) => {
          if (this.hooks.mode() === 'browse' || !view.editable) this.hooks.setStatus(NOT_APPLICABLE);
          else this.formatOn(view, action);
        },
      }),
      markdownInputRules(),
      pastePlugin(),
      keymap(editingKeys()),
    ],
    after: [richFindPlugin(), linkHintsPlugin()],
  };

  // -------------------------------------------------------------------------------------------
  // Changes reported by the shell

  /** The rich document changed. */
  richChanged(): void {
    this.find.documentChanged();
    this.scheduleTools();
  }

  richSelectionChanged(): void {
    // A long document's matches are searched again a moment after an edit: the count follows.
    this.find.documentChanged();
    this.scheduleTools();
  }

  sourceChanged(): void {
    this.find.documentChanged();
  }

  /** A mode switch or another document: the find bar closes, the tools follow. */
  contextChanged(): void {
    this.find.reset();
    this.menu.set(null);
    this.scheduleTools();
  }

  scheduleTools(): void {
    if (this.frame !== null) return;
    const run = () => {
      this.frame = null;
      this.refreshTools();
    };
    this.frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : (setTimeout(run, 16) as unknown as number);
  }

  refreshTools(): void {
    const next = toolStates({ hasDocument: this.hooks.hasDocument(), mode: this.hooks.mode(), rich: this.hooks.rich()?.view()?.state ?? null });
    if (!sameToolStates(next, this.tools.get())) this.tools.set(next);
  }

  // -------------------------------------------------------------------------------------------
  // Context menu

  openMenu(pane: Pane, x: number, y: number): void {
    this.menu.set({ pane, x, y });
  }

  closeMenu = (): void => this.menu.set(null);

  /** Runs a context-menu item on the pane it was opened on. */
  async runMenuItem(pane: Pane, command: string, dispatch: (id: string) => void): Promise<void> {
    const source = pane === 'source' ? this.hooks.source() : null;
    const rich = pane === 'wysiwyg' ? this.hooks.rich() : null;
    switch (command) {
      case 'undo':
      case 'redo':
        if (source) source[command]();
        else rich?.[command]();
        return;
      case 'cut':
      case 'copy':
        document.execCommand(command);
        return;
      case 'paste': {
        const text = await this.hooks.readClipboardText();
        if (!text) return;
        if (source) source.insertText(text);
        else if (rich && this.hooks.mode() === 'edit') rich.paste(text);
        return;
      }
      case 'selectAll':
        if (source) source.selectAll();
        else rich?.selectAll();
        return;
      default:
        dispatch(command);
    }
  }

  dispose(): void {
    if (this.frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(this.frame);
    this.frame = null;
  }
}

function tableSize(arg: unknown): TableSize | undefined {
  if (typeof arg !== 'object' || arg === null) return undefined;
  const { rows, columns } = arg as Partial<TableSize>;
  return typeof rows === 'number' && typeof columns === 'number' ? { rows, columns } : undefined;
}
