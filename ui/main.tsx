import './compat';
import './styles/index.css';

import { createRoot } from 'react-dom/client';

import { createHostClient, rawHostCall, type Messages } from './host';
import { hasMessage, type MessageKey } from './i18n/catalog';
import { browserLanguageEnvironment, LanguageController } from './settings/language';
import { SettingsStore } from './settings/settingsStore';
import { ShortcutEditor } from './settings/ShortcutEditor';
import { ShortcutStore } from './settings/shortcutStore';
import { browserStorage } from './settings/storage';
import { browserThemeEnvironment, ThemeController } from './settings/theme';
import { ShellController } from './shell/ShellController';
import { UiShell } from './shell/UiShell';

// The shell owns the preferences: settings, language and theme (the theme attribute is set here).
const storage = browserStorage();
const settings = new SettingsStore(storage);
const shortcuts = new ShortcutStore(storage);
const language = new LanguageController(browserLanguageEnvironment(storage));
const theme = new ThemeController(browserThemeEnvironment(storage));
const messages: Messages = {
  t: (key, vars) => language.text(key as MessageKey, vars),
  has: (key) => hasMessage(language.uiLanguage(), key),
  language: () => language.uiLanguage(),
};

// The pickers of the browser fallback ask through the shell's own prompt (the shell exists by then).
const host = createHostClient({ t: messages.t, prompt: (message, preset) => controller.askText(message, preset) });
const controller: ShellController = new ShellController({ host, messages, language, theme, settings, shortcuts, storage });
// End-to-end tests reach the client (and a few shell reads) through the page, as the UI itself does.
(window as unknown as { __inkora: unknown }).__inkora = { host, call: rawHostCall, shell: controller.testView() };

// A second guard behind the host's refusal to navigate: the page never unloads with unsaved tabs.
// (The browser fallback asks through its own close handling.)
if (host.environment !== 'browser') {
  window.addEventListener('beforeunload', (event) => {
    if (!controller.hasUnsavedTabs()) return;
    event.preventDefault();
    event.returnValue = '';
  });
}

const root = createRoot(document.getElementById('root')!);
// A new text function per language, so that every component showing texts renders again.
const render = () => {
  const t: Messages['t'] = (key, vars) => language.text(key as MessageKey, vars);
  root.render(<UiShell controller={controller} t={t} language={language.uiLanguage()} shortcutEditor={<ShortcutEditor store={shortcuts} t={t} />} />);
};
language.onLanguageChange(render);
render();
