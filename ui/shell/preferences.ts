/**
 * The preferences as the shell wires them: language, theme, `Settings` and shortcuts applied
 * live to the page and pushed to the native menu (labels, check marks, accelerators), the
 * window key map, the font size by Ctrl/Cmd + wheel, the association status, and which of the
 * preferences and help dialogs is open. Outside React; `UiShell` renders its state.
 */

import type { HostClient } from '../host';
import type { Language } from '../i18n/catalog';
import { applyCssVariables, previewsNeedRefresh, settingsCssVariables } from '../settings/applySettings';
import type { AssocStatus } from '../host/types';
import { becameDefaultApp } from '../settings/assoc';
import type { FenceLanguageMap } from '../settings/engines';
import { accumulateWheel, stepFontScale, wheelDeltaPixels } from '../settings/fontScale';
import type { HelpPage } from '../settings/HelpDialog';
import type { LanguageController, LanguagePreference } from '../settings/language';
import { callIgnoringFailure, Listeners } from '../settings/listeners';
import {
  languagePreferenceForMenu,
  menuCheckedIds,
  pushMenuChecks,
  pushMenuLabelsAndChecks,
  themePreferenceForMenu,
} from '../settings/menu';
import type { Settings } from '../settings/settings';
import type { SettingsStore } from '../settings/settingsStore';
import type { ShortcutStore } from '../settings/shortcutStore';
import { SHORTCUT_TABLE, shortcutMenuAccelerators, windowKeyMap, type ResolvedBindings } from '../settings/shortcuts';
import type { ThemeController } from '../settings/theme';
import type { CommandHandler } from './commands';
import type { EditMode } from './modes';
import type { StatusMessage } from './shellState';

/** Which dialog of the settings area is open. */
export type PreferencesDialogState = { kind: 'settings' } | { kind: 'help'; page: HelpPage } | null;

/** What `UiShell` renders of the preferences. */
export interface PreferencesView {
  readonly dialog: PreferencesDialogState;
  readonly language: Language;
  readonly languagePreference: LanguagePreference;
  readonly settings: Settings;
  readonly bindings: ResolvedBindings;
  /** Incremented whenever the rich previews must render again (theme, fence languages, model switch). */
  readonly previewEpoch: number;
}

type WheelTarget = Pick<Window, 'addEventListener' | 'removeEventListener'>;
type StyleTarget = Pick<CSSStyleDeclaration, 'setProperty' | 'removeProperty'>;

export interface PreferenceServices {
  host: HostClient;
  language: LanguageController;
  theme: ThemeController;
  settings: SettingsStore;
  shortcuts: ShortcutStore;
  /** Where the CSS variables of the settings go (the document element's style), if anywhere. */
  style?: StyleTarget | null;
  /** Where the wheel and focus listeners go (the window), if anywhere. */
  window?: WheelTarget | null;
}

/** What the preferences need of the rest of the shell. */
export interface PreferenceHooks {
  mode(): EditMode;
  assoc(): AssocStatus | null;
  setAssoc(status: AssocStatus): void;
  showToast(key: string): void;
  setStatus(status: StatusMessage): void;
  /** The error banner. */
  showError(error: unknown): void;
  /** The UI language changed (texts kept outside React, such as the window title). */
  languageChanged(): void;
}

function defaultStyle(): StyleTarget | null {
  return typeof document === 'undefined' ? null : document.documentElement.style;
}

function defaultWindow(): WheelTarget | null {
  return typeof window === 'undefined' ? null : window;
}

export class ShellPreferences {
  private view: PreferencesView;
  private readonly listeners = new Listeners<[]>();
  private readonly stops: (() => void)[] = [];
  private readonly style: StyleTarget | null;
  private readonly target: WheelTarget | null;
  private wheelAccumulator = 0;
  private previewEpoch = 0;
  private assocToken = 0;

  constructor(
    private readonly services: PreferenceServices,
    private readonly hooks: PreferenceHooks,
  ) {
    this.style = services.style === undefined ? defaultStyle() : services.style;
    this.target = services.window === undefined ? defaultWindow() : services.window;
    this.view = this.snapshot(null);
  }

  // -------------------------------------------------------------------------------------------
  // Store

  getState = (): PreferencesView => this.view;

  subscribe = (listener: () => void): (() => void) => this.listeners.add(listener);

  private refresh(dialog: PreferencesDialogState = this.view.dialog): void {
    this.view = this.snapshot(dialog);
    this.listeners.emit();
  }

  private snapshot(dialog: PreferencesDialogState): PreferencesView {
    const { language, settings, shortcuts } = this.services;
    return {
      dialog,
      language: language.uiLanguage(),
      languagePreference: language.languagePreference(),
      settings: settings.settings(),
      bindings: shortcuts.bindings(),
      previewEpoch: this.previewEpoch,
    };
  }

  // -------------------------------------------------------------------------------------------
  // Start and stop

  /** Applies everything once and pushes it to the host, then follows every change. */
  start(): void {
    const { host, language, theme, settings, shortcuts } = this.services;
    this.applyCss(settings.settings());
    pushMenuLabelsAndChecks(host, language.uiLanguage(), this.checkedIds());
    theme.setWindowThemeSender((dark) => host.setWindowTheme(dark));
    this.pushShortcuts();

    this.stops.push(
      language.onLanguageChange(() => {
        pushMenuLabelsAndChecks(host, language.uiLanguage(), this.checkedIds());
        this.hooks.languageChanged();
        this.refresh();
      }),
      theme.onThemeChange(() => {
        this.pushChecks();
        this.previewEpoch++;
        this.refresh();
      }),
      settings.subscribe((next, previous) => {
        this.applyCss(next);
        if (previewsNeedRefresh(previous, next)) this.previewEpoch++;
        this.refresh();
      }),
      shortcuts.subscribe(() => {
        this.pushShortcuts();
        this.refresh();
      }),
      () => theme.setWindowThemeSender(null),
    );
    this.listen('wheel', this.onWheel as EventListener, { passive: false });
    this.listen('focus', () => this.refreshAssoc(true));
    this.refreshAssoc(false);
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
  }

  private listen(type: string, listener: EventListener, options?: AddEventListenerOptions): void {
    const target = this.target;
    if (!target) return;
    target.addEventListener(type, listener, options);
    this.stops.push(() => target.removeEventListener(type, listener, options));
  }

  // -------------------------------------------------------------------------------------------
  // Host pushes

  private checkedIds(): string[] {
    const { language, theme } = this.services;
    return menuCheckedIds(this.hooks.mode(), language.languagePreference(), theme.themePreference());
  }

  /** The menu check marks (mode, language, theme); after every mode, language and theme change. */
  pushChecks(): void {
    pushMenuChecks(this.services.host, this.checkedIds());
  }

  /** The window key map and the menu accelerators; both are emptied while the preferences dialog records keys. */
  private pushShortcuts(): void {
    const { host, shortcuts } = this.services;
    const suspended = this.view.dialog?.kind === 'settings';
    const bindings = shortcuts.bindings();
    callIgnoringFailure(() => host.setShortcuts(windowKeyMap(bindings, suspended)));
    host.setMenuAccelerators(shortcutMenuAccelerators(bindings, suspended)).catch((error: unknown) => this.hooks.showError(error));
  }

  private applyCss(settings: Settings): void {
    if (this.style) applyCssVariables(this.style, settingsCssVariables(settings));
  }

  // -------------------------------------------------------------------------------------------
  // Commands

  /** The menu commands of the settings area, for the dispatcher. */
  commands(): Record<string, CommandHandler> {
    const table: Record<string, CommandHandler> = {
      settings: () => this.openSettings(),
      helpUsage: () => this.openHelp('usage'),
      helpAbout: () => this.openHelp('about'),
      openWith: () => this.addOpenWith(),
    };
    for (const id of ['langAuto', 'langZh', 'langEn']) {
      table[id] = () => this.setLanguagePreference(languagePreferenceForMenu(id)!);
    }
    for (const id of ['themeSystem', 'themeParchment', 'themeDark', 'themeMint']) {
      table[id] = () => this.services.theme.setThemePreference(themePreferenceForMenu(id)!);
    }
    return table;
  }

  setLanguagePreference = (value: LanguagePreference): void => {
    this.services.language.setLanguagePreference(value);
  };

  updateSettings = (next: Settings): void => {
    this.services.settings.update(next);
  };

  /** Fence language → engine, for the previews and the exports. */
  fenceLanguages(): FenceLanguageMap {
    return this.services.settings.fenceLanguages();
  }

  // -------------------------------------------------------------------------------------------
  // Dialogs

  openSettings = (): void => {
    if (this.view.dialog?.kind === 'settings') return;
    this.refresh({ kind: 'settings' });
    this.pushShortcuts();
    this.refreshAssoc(false);
  };

  openHelp = (page: HelpPage): void => {
    if (this.view.dialog?.kind === 'settings') this.closeDialog();
    this.refresh({ kind: 'help', page });
  };

  closeDialog = (): void => {
    const wasSettings = this.view.dialog?.kind === 'settings';
    if (this.view.dialog === null) return;
    this.refresh(null);
    if (wasSettings) this.pushShortcuts();
  };

  /** The entries of the help page's shortcut list, with their current bindings. */
  helpShortcuts(): { labelKey: (typeof SHORTCUT_TABLE)[number]['labelKey']; binding: string }[] {
    const bindings = this.view.bindings;
    return SHORTCUT_TABLE.map((entry) => ({ labelKey: entry.labelKey, binding: bindings[entry.id] }));
  }

  // -------------------------------------------------------------------------------------------
  // Font size by wheel

  private onWheel = (event: WheelEvent): void => {
    if (event.defaultPrevented || !(event.ctrlKey || event.metaKey)) return;
    if (this.view.dialog?.kind === 'settings') return;
    event.preventDefault();
    const { accumulator, step } = accumulateWheel(this.wheelAccumulator, wheelDeltaPixels(event.deltaY, event.deltaMode));
    this.wheelAccumulator = accumulator;
    if (step === 0) return;
    const current = this.services.settings.settings();
    const fontScale = stepFontScale(current.fontScale, step);
    if (fontScale !== current.fontScale) this.services.settings.update({ ...current, fontScale });
  };

  // -------------------------------------------------------------------------------------------
  // File associations

  /** Fetches the association status; a focus refresh toasts when the app just became the default. */
  refreshAssoc(fromFocus: boolean): void {
    const token = ++this.assocToken;
    this.services.host.assocStatus().then(
      (next) => {
        if (token !== this.assocToken) return;
        const previous = this.hooks.assoc();
        this.hooks.setAssoc(next);
        if (fromFocus && previous && becameDefaultApp(previous, next)) this.hooks.showToast('settings.defaultAppApplied');
      },
      () => undefined,
    );
  }

  /** "Set in system": true when the system settings were opened. */
  setDefaultApp = async (): Promise<boolean> => {
    try {
      const status = await this.services.host.assocSetDefault();
      ++this.assocToken;
      this.hooks.setAssoc(status);
      this.hooks.showToast('settings.defaultAppOpened');
      return true;
    } catch {
      this.hooks.showToast('settings.defaultAppFailed');
      return false;
    }
  };

  /** "Clear Open With": true when the registration was removed. */
  clearOpenWith = async (): Promise<boolean> => {
    try {
      const result = await this.services.host.assocClearOpenWith();
      if (!result.supported) throw new Error('Open With is not available here');
      this.hooks.showToast('openWith.cleared');
      this.refreshAssoc(false);
      return true;
    } catch {
      this.hooks.showToast('openWith.clearFailed');
      return false;
    }
  };

  /** Menu "openWith": adds the app to the Open With list and says where. */
  addOpenWith = async (): Promise<void> => {
    try {
      const result = await this.services.host.assocAddOpenWith();
      // A platform without the registration answers "not supported": nothing was added.
      if (!result.supported) throw new Error('Open With is not available here');
      this.hooks.setStatus({ key: 'openWith.done', vars: { target: result.target } });
      this.refreshAssoc(false);
    } catch {
      this.hooks.setStatus({ key: 'openWith.failed' });
    }
  };
}
