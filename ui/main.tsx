import './compat';
import './styles/index.css';

import { createRoot } from 'react-dom/client';

import { StartScreen } from './app/StartScreen';
import { createHostClient, rawHostCall, type Messages } from './host';
import { hasMessage } from './i18n/catalog';
import { browserLanguageEnvironment, LanguageController } from './settings/language';
import { browserStorage } from './settings/storage';

const language = new LanguageController(browserLanguageEnvironment(browserStorage()));
const messages: Messages = {
  t: (key, vars) => language.text(key as never, vars),
  has: (key) => hasMessage(language.uiLanguage(), key),
};

const host = createHostClient({ t: messages.t });
// End-to-end tests reach the client through the page, as the UI itself does.
(window as unknown as { __inkora: unknown }).__inkora = { host, call: rawHostCall };

const root = createRoot(document.getElementById('root')!);
root.render(<StartScreen host={host} messages={messages} />);
