/**
 * Development page for the settings dialogs. Query parameters: dialog=preferences|usage|about,
 * theme=light|parchment|dark|mint, lang=zh-CN|en, conflict=1 (two engines share an alias),
 * assoc=failing (association callbacks reject). Run with `npx vite settings/dev` from ui/.
 */
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { Language } from '../../i18n/catalog';
import '../../styles/index.css';
import { applyCssVariables, settingsCssVariables } from '../applySettings';
import type { AssocStatus } from '../assoc';
import { HelpDialog } from '../HelpDialog';
import type { LanguagePreference } from '../language';
import { PreferencesDialog } from '../PreferencesDialog';
import { defaultSettings, type Settings } from '../settings';

const query = new URLSearchParams(location.search);
const dialog = query.get('dialog') ?? 'preferences';
const language: Language = query.get('lang') === 'en' ? 'en' : 'zh-CN';
document.documentElement.setAttribute('data-theme', query.get('theme') ?? 'light');
document.documentElement.lang = language;

const assocStatus: AssocStatus = {
  supported: true,
  openWithSupported: true,
  registered: false,
  extensions: [
    { ext: '.md', isDefault: true },
    { ext: '.markdown', isDefault: false },
  ],
};

const notBuiltYet = () => Promise.reject(new Error('assoc commands are not built yet'));

function initialSettings(): Settings {
  const settings = defaultSettings();
  if (query.get('conflict') !== '1') return settings;
  return { ...settings, engines: settings.engines.map((e) => (e.id === 'mermaid' ? { ...e, langs: ['mermaid', 'flow'] } : e)) };
}

function App() {
  const [settings, setSettings] = useState(initialSettings);
  const [preference, setPreference] = useState<LanguagePreference>(language);
  applyCssVariables(document.documentElement.style, settingsCssVariables(settings));
  const shownLanguage: Language = preference === 'auto' ? language : preference;
  if (dialog === 'usage' || dialog === 'about') {
    return (
      <HelpDialog
        language={shownLanguage}
        page={dialog}
        openBinding="Mod+O"
        shortcuts={[
          { labelKey: 'menu.new', binding: 'Mod+N' },
          { labelKey: 'menu.save', binding: 'Mod+S' },
          { labelKey: 'shortcut.toggleSource', binding: 'Mod+/' },
          { labelKey: 'menu.bold', binding: 'Mod+B' },
        ]}
        guideUrl="https://guide.invalid/inkora"
        tagline="WYSIWYG Markdown"
        onOpenExternal={() => undefined}
        onClose={() => undefined}
      />
    );
  }
  return (
    <PreferencesDialog
      language={shownLanguage}
      languagePreference={preference}
      settings={settings}
      assocStatus={assocStatus}
      onLanguagePreferenceChange={setPreference}
      onSettingsChange={setSettings}
      onSetDefaultApp={query.get('assoc') === 'failing' ? notBuiltYet : () => Promise.resolve()}
      onClearOpenWith={notBuiltYet}
      onClose={() => undefined}
    />
  );
}

createRoot(document.getElementById('root')!).render(<App />);
