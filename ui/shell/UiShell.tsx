/**
 * The one top-level component: toolbar row, banners, workbench (sidebar slot and the document
 * pane or the landing page), tab bar, status bar and the overlays. All state comes from the
 * `ShellController`; this file only lays it out and forwards user actions.
 */

import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from 'react';

import { RichEditor } from '../editor/RichEditor';
import { HelpDialog } from '../settings/HelpDialog';
import { PreferencesDialog } from '../settings/PreferencesDialog';
import { ContextMenu, type ContextMenuItem } from './ContextMenu';
import { editorMenuItems } from './editing';
import { FindBar } from './FindBar';
import { FormatTools } from './FormatTools';
import { ImageLayer } from './images/ImageLayer';
import { displayPath, isOpenableTextPath, isPlainTextDocument } from './paths';
import { Landing } from './Landing';
import { richModeOf, showsRich, showsSource } from './modes';
import { ComparePanel } from './compare/ComparePanel';
import { ReferencePaneView, splitStyle, useReference } from './reference/ReferencePaneView';
import { Sidebar } from './sidebar/Sidebar';
import { PromptDialog } from './Prompts';
import type { ShellController } from './ShellController';
import type { ConflictState, ShellState } from './shellState';
import { presentation, type ConflictAction } from './externalChanges';
import { SourceEditor } from './SourceEditor';
import { StatusBar } from './StatusBar';
import { TabBar } from './TabBar';
import type { ShellText } from './text';
import { Toolbar } from './Toolbar';

export interface UiShellProps {
  controller: ShellController;
  t: ShellText;
  language: string;
  /** The formatting tools of the toolbar, once they exist. */
  formatting?: ReactNode;
  /** The keyboard-shortcut section of the preferences dialog, once it exists. */
  shortcutEditor?: ReactNode;
}

export function UiShell({ controller, t, language, formatting, shortcutEditor }: UiShellProps) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  useEffect(() => {
    controller.start();
    return () => controller.dispose();
  }, [controller]);

  const browser = controller.isBrowser();
  const run = useCallback((command: string) => controller.dispatcher.dispatch(command), [controller]);

  return (
    <div className="ui-shell">
      <Toolbar
        t={t}
        mode={state.modes.mode}
        hasDocument={!!state.active}
        plainText={!!state.active?.plainText}
        browser={browser}
        run={run}
        requestMode={(mode) => controller.requestMode(mode)}
        splitToggle={<SplitToggle controller={controller} t={t} hasDocument={!!state.active} />}
        formatting={formatting ?? <FormatTools t={t} tools={controller.editing.tools} run={(command, arg) => controller.dispatcher.dispatch(command, arg)} />}
      />
      {state.error && (
        <div className="error-banner" role="alert">
          <strong className="error-code">{state.error.code}</strong>
          <span className="error-text">{state.error.sentence}</span>
          <button type="button" className="error-dismiss" onClick={controller.dismissError}>
            {t('app.dismiss')}
          </button>
        </div>
      )}
      {state.conflict && <ExternalBanner controller={controller} conflict={state.conflict} t={t} />}
      <div className="workbench">
        <div className="sidebar-slot">
          <Sidebar
            panels={controller.sidebar}
            t={t}
            activePath={state.active?.path ?? null}
            sentence={controller.errorSentence}
            open={(path) => void controller.openPath(path)}
            rowMenu={(path) => fileRowMenu(controller, path, !!state.active)}
          />
        </div>
        <main className="document-area">
          {state.active ? (
            <DocumentPane controller={controller} state={state} t={t} />
          ) : (
            state.ready && (
              <Landing
                t={t}
                language={language}
                recent={state.recent}
                onOpen={(path) => void controller.openPath(path)}
                onRemove={(path) => void controller.workspace.removeRecent(path)}
                rowMenu={(path) => fileRowMenu(controller, path, !!state.active)}
                defaultApp={controller.workspace.offersDefaultApp() ? { onSet: () => void controller.preferences.setDefaultApp(), onLater: controller.workspace.dismissDefaultApp } : null}
              />
            )
          )}
          {state.loading && (
            <div className="open-progress" role="progressbar" aria-busy="true" aria-label={state.loading.name}>
              <div className="open-progress-bar" />
              <span className="open-progress-name">{state.loading.name}</span>
            </div>
          )}
        </main>
      </div>
      <StatusBar
        t={t}
        language={language}
        active={state.active}
        status={state.status}
        mode={state.modes.mode}
        caret={controller.caret}
        browser={browser}
      />
      <div className="toast-region" aria-live="polite">
        {state.toast && (
          <div key={state.toast.serial} className="toast">
            {t(state.toast.key)}
          </div>
        )}
      </div>
      {state.tabMenu && <TabMenu controller={controller} state={state} t={t} />}
      <EditorMenu controller={controller} mode={state.modes.mode} t={t} />
      <ImageLayer images={controller.images} mode={state.modes.mode} t={t} />
      <SettingsDialogs controller={controller} assoc={state.assoc} shortcutEditor={shortcutEditor} />
      <ComparePanel session={controller.compare} t={t} apply={controller.applyComparison} />
      {state.prompt && <PromptDialog t={t} prompt={state.prompt} answer={controller.answerPrompt} />}
    </div>
  );
}

const ACTION_LABELS: Record<ConflictAction, string> = {
  reload: 'external.reload',
  overwrite: 'external.overwrite',
  keep: 'external.keep',
  saveAs: 'external.saveAs',
};

/** The banner of an outside change the user answers in place (all but the watcher's edit of the file). */
function ExternalBanner({ controller, conflict, t }: { controller: ShellController; conflict: ConflictState; t: ShellText }) {
  const shown = presentation(conflict);
  if (shown.kind !== 'banner') return null;
  return (
    <div className={`external-banner is-${conflict.kind}`} role="alert">
      <strong className="external-title">{t('external.title')}</strong>
      <span className="external-text">{t(conflict.kind === 'deleted' ? 'external.deleted' : 'external.modified')}</span>
      {shown.actions.map((action) => (
        <button
          key={action}
          type="button"
          className={`external-${action}${action === shown.emphasised ? ' is-primary' : ''}`}
          onClick={() => void controller.external.run(action)}
        >
          {t(ACTION_LABELS[action])}
        </button>
      ))}
    </div>
  );
}

/** The toolbar's split toggle: shows or closes the reference pane. */
function SplitToggle({ controller, t, hasDocument }: { controller: ShellController; t: ShellText; hasDocument: boolean }) {
  const reference = useReference(controller.reference);
  const active = controller.referenceTabs(reference.tabId) !== null;
  return (
    <button
      type="button"
      className={`split-toggle${active ? ' is-active' : ''}`}
      aria-pressed={active}
      aria-label={t('split.toggle')}
      title={t('split.toggleHint')}
      disabled={!hasDocument}
      onMouseDown={(event) => event.preventDefault()}
      onClick={controller.toggleReference}
    >
      {t('split.toggle')}
    </button>
  );
}

/** The context menu of a file row: the file tree, the search results and the recent files. */
function fileRowMenu(controller: ShellController, path: string, hasDocument: boolean): ContextMenuItem[] {
  const items: ContextMenuItem[] = [];
  if (hasDocument && isOpenableTextPath(path)) items.push({ key: 'context.compareWith', run: () => controller.compareWith({ kind: 'file', path }) });
  items.push({ key: 'context.reveal', run: () => controller.workspace.revealInFileManager(path) });
  return items;
}

/** Throws when an association action failed, so that the dialog shows its failure note. */
const orFail = (action: () => Promise<boolean>) => async () => {
  if (!(await action())) throw new Error('association action failed');
};

/** The preferences dialog or the help dialog, whichever is open. */
function SettingsDialogs({ controller, assoc, shortcutEditor }: { controller: ShellController; assoc: ShellState['assoc']; shortcutEditor?: ReactNode }) {
  const prefs = controller.preferences;
  const view = useSyncExternalStore(prefs.subscribe, prefs.getState);
  const dialog = view.dialog;
  if (dialog?.kind === 'settings') {
    return (
      <PreferencesDialog
        language={view.language}
        languagePreference={view.languagePreference}
        settings={view.settings}
        assocStatus={assoc}
        onLanguagePreferenceChange={prefs.setLanguagePreference}
        onSettingsChange={prefs.updateSettings}
        onSetDefaultApp={orFail(prefs.setDefaultApp)}
        onClearOpenWith={orFail(prefs.clearOpenWith)}
        shortcutEditor={shortcutEditor}
        onClose={prefs.closeDialog}
      />
    );
  }
  if (dialog?.kind === 'help') {
    return (
      <HelpDialog
        language={view.language}
        page={dialog.page}
        openBinding={view.bindings.open}
        shortcuts={prefs.helpShortcuts()}
        onOpenExternal={(url) => void controller.openLink(url)}
        onClose={prefs.closeDialog}
      />
    );
  }
  return null;
}

/** Tab bar and editor surface of the active document. */
function DocumentPane({ controller, state, t }: { controller: ShellController; state: ShellState; t: ShellText }) {
  const { modes, active } = state;
  const mode = modes.mode;
  const richShown = showsRich(mode) && state.richDoc !== null;
  const sourceShown = showsSource(mode) && modes.sourceText !== null;
  const richTranslate = useMemo(() => (key: string, vars?: Record<string, string | number>) => t(key, vars), [t]);
  const highlight = controller.sourceHighlight();
  const sourceFocused = useRef(false);
  const find = useSyncExternalStore(controller.editing.find.value.subscribe, controller.editing.find.value.get);
  const openMenu = (pane: 'source' | 'wysiwyg') => (event: React.MouseEvent) => {
    event.preventDefault();
    controller.editing.openMenu(pane, event.clientX, event.clientY);
  };
  const previewEpoch = useSyncExternalStore(controller.preferences.subscribe, () => controller.preferences.getState().previewEpoch);

  return (
    <div className="document-pane">
      <TabBar
        t={t}
        tabs={state.tabs}
        activeId={state.activeId}
        activeDirty={!!active?.dirty}
        activePath={active?.path ?? null}
        onActivate={(id) => void controller.activateTab(id)}
        onClose={(id) => void controller.closeTab(id)}
        onReorder={(tabs) => controller.moveTab(tabs)}
        onContextMenu={(id, x, y) => controller.openTabMenu(id, x, y)}
      />
      <FindBar t={t} find={controller.editing.find} mode={mode} />
      <DocumentBody controller={controller} t={t} previewEpoch={previewEpoch}>
      <div className={`editor-surface mode-${mode}${mode === 'mixed' ? ' is-split' : ''}`}>
        {sourceShown && (
          <div className="source-pane" ref={controller.attachSourcePane} onContextMenu={openMenu('source')}>
            <SourceEditor
              key={state.sourceGeneration}
              ref={controller.attachSource}
              value={modes.sourceText!}
              plainText={!!active?.plainText}
              t={t}
              revealAt={modes.revealAt}
              focusOnReveal={mode === 'source'}
              highlight={highlight}
              findHits={find.open && find.target === 'source' ? find.sourceHits : undefined}
              findActive={find.sourceActive}
              revealRange={find.sourceReveal}
              onChange={controller.sourceChanged}
              onCaretChange={controller.sourceCaretChanged}
              onFocus={() => {
                sourceFocused.current = true;
                controller.paneFocused('source');
              }}
              onBlur={(event) => {
                sourceFocused.current = false;
                controller.paneBlurred('source', event.relatedTarget);
              }}
            />
          </div>
        )}
        {state.richDoc && (
          <div
            className={`rich-pane${richShown ? '' : ' is-hidden'}`}
            ref={controller.attachRichPane}
            onContextMenuCapture={(event) => {
              // An image has a menu of its own; a diagram adds its items to the editor's.
              if (!controller.images.openContextMenu(event.target, event.clientX, event.clientY)) return;
              event.preventDefault();
              event.stopPropagation();
            }}
            onContextMenu={openMenu('wysiwyg')}
            onDoubleClick={(event) => controller.images.openViewerAt(event.target)}
          >
            <RichEditor
              key={state.generation}
              ref={controller.attachRich}
              doc={state.richDoc}
              waitsForRest={state.richWaitsForRest}
              mode={richModeOf(mode, modes.previousMode)}
              plugins={controller.richPlugins}
              t={richTranslate}
              onDocChange={controller.richChanged}
              onSelectionChange={controller.richSelectionChanged}
              onFocus={() => controller.paneFocused('wysiwyg')}
              onBlur={(event) => controller.paneBlurred('wysiwyg', event.relatedTarget)}
              onOpenLink={(href) => void controller.openLink(href)}
              blocks={controller.richBlocks}
              previewEpoch={previewEpoch}
            />
          </div>
        )}
      </div>
      </DocumentBody>
    </div>
  );
}

/** The editor surface and, beside it, the reference pane while another tab is shown there. */
function DocumentBody({ controller, t, previewEpoch, children }: { controller: ShellController; t: ShellText; previewEpoch: number; children: ReactNode }) {
  const reference = useReference(controller.reference);
  const body = useRef<HTMLDivElement>(null);
  const shown = controller.referenceTabs(reference.tabId);
  return (
    <div className={`document-body${shown ? ' has-reference' : ''}`} ref={body} style={shown ? splitStyle(reference.ratio) : undefined}>
      {children}
      {shown && (
        <ReferencePaneView
          pane={controller.reference}
          tab={shown.tab}
          choices={shown.choices}
          t={t}
          blocks={controller.referenceBlocks}
          previewEpoch={previewEpoch}
          onOpenLink={(href, view) => void controller.openReferenceLink(href, view)}
          body={() => body.current}
        />
      )}
    </div>
  );
}

function TabMenu({ controller, state, t }: { controller: ShellController; state: ShellState; t: ShellText }) {
  const menu = state.tabMenu!;
  const tab = state.tabs.find((entry) => entry.id === menu.tabId);
  if (!tab) return null;
  const path = tab.id === state.activeId ? (state.active?.path ?? null) : tab.path;
  const index = state.tabs.indexOf(tab);
  const anyDirty = state.tabs.some((entry) => (entry.id === state.activeId ? state.active?.dirty : entry.dirty));
  const items: ContextMenuItem[] = [];
  const push = (item: ContextMenuItem, when = true) => {
    if (when) items.push(item);
  };
  const isActive = tab.id === state.activeId;
  push({ key: 'tab.compareWithDisk', run: () => controller.compareWith({ kind: 'disk' }) }, isActive && !!path);
  push({ key: 'tab.compareWithFile', run: () => controller.compareWithFile() }, isActive);
  push({ key: 'context.compareWith', run: () => controller.compareWith({ kind: 'tab', id: tab.id }) }, !isActive && !!state.active);
  push({ key: 'tab.openInSplit', run: () => controller.openInSplit(tab.id) }, !isActive && !isPlainTextDocument(tab.path));
  push({ key: 'tab.close', run: () => controller.closeTab(tab.id), separatorBefore: items.length > 0 });
  push({ key: 'tab.closeOthers', run: () => controller.closeMany('others', tab.id) }, state.tabs.length > 1);
  push({ key: 'tab.closeRight', run: () => controller.closeMany('right', tab.id) }, index < state.tabs.length - 1);
  push({ key: 'tab.closeUnmodified', run: () => controller.closeMany('unmodified', tab.id) }, anyDirty);
  push({ key: 'tab.closeAll', run: () => controller.closeMany('all', tab.id) });
  if (path) {
    push({ key: 'tab.revealInTree', run: () => controller.workspace.showInTree(path), separatorBefore: true });
    push({ key: 'tab.copyPath', run: () => controller.workspace.copyPath(displayPath(path)) });
    push({ key: 'context.reveal', run: () => controller.workspace.revealInFileManager(path) });
  }
  push({ key: 'tab.reopen', run: () => controller.reopenClosedTab(), separatorBefore: true }, state.reopen.length > 0);
  return <ContextMenu t={t} x={menu.x} y={menu.y} items={items} onClose={controller.closeTabMenu} focusFirst />;
}

/** The editors' context menu: history, clipboard, select all and find, on the pane it opened on. */
function EditorMenu({ controller, mode, t }: { controller: ShellController; mode: ShellState['modes']['mode']; t: ShellText }) {
  const editing = controller.editing;
  const menu = useSyncExternalStore(editing.menu.subscribe, editing.menu.get);
  if (!menu) return null;
  const dispatch = (id: string) => void controller.dispatcher.dispatch(id);
  const charts: ContextMenuItem[] = menu.pane === 'wysiwyg' ? controller.images.diagramMenuItems() : [];
  const items: ContextMenuItem[] = [
    ...charts,
    ...editorMenuItems(mode).map((item, i) => ({
      key: item.key,
      separatorBefore: item.separatorBefore || (i === 0 && charts.length > 0),
      run: () => editing.runMenuItem(menu.pane, item.command, dispatch),
    })),
  ];
  return <ContextMenu t={t} x={menu.x} y={menu.y} items={items} onClose={editing.closeMenu} />;
}
