import './compat';
import { createRoot } from 'react-dom/client';

import { StartScreen } from './app/StartScreen';
import { createHostClient, rawHostCall } from './host';

// Until the message catalogue is wired in, keys stand for themselves.
const t = (key: string) => key;

const host = createHostClient({ t });
// End-to-end tests reach the client through the page, as the UI itself does.
(window as unknown as { __inkora: unknown }).__inkora = { host, call: rawHostCall };
const root = createRoot(document.getElementById('root')!);
root.render(<StartScreen host={host} t={t} />);
