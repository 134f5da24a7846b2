import { useEffect, useState } from 'react';

import { errorSentence, subscribe, type HostClient, type Messages } from '../host';
import { FIRST_SAMPLE } from '../host/samples/index';

interface Props {
  host: HostClient;
  messages: Messages;
}

interface Shown {
  path: string;
  text: string;
}

/**
 * A first screen that proves the hand-shake with the host: it takes the file handed in at start
 * (or later by event), authorises and reads it, and shows its path and text.
 */
export function StartScreen({ host, messages }: Props) {
  const { t } = messages;
  const [shown, setShown] = useState<Shown | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [opens, setOpens] = useState(0);

  useEffect(() => {
    let lastByEvent: string | null = null;
    const open = async (path: string) => {
      try {
        await host.authorizePath(path);
        const result = await host.read(path);
        setShown({ path, text: result.content });
        setOpens((n) => n + 1);
        setError(null);
      } catch (e) {
        setError(errorSentence(e, messages));
      }
    };
    const stop = subscribe(host.onFileOpenedFromOutside.bind(host), (path: string) => {
      lastByEvent = path;
      void open(path);
    });
    void host.takePendingOpen().then((pending) => {
      if (pending && pending !== lastByEvent) void open(pending);
      else if (!pending && host.environment === 'browser') void open(FIRST_SAMPLE);
    });
    return stop;
  }, [host, messages]);

  return (
    <main className="start-screen" data-opens={opens}>
      {error && (
        <p className="start-error" role="alert">
          {error}
        </p>
      )}
      {shown ? (
        <>
          <h1 className="start-path">{shown.path}</h1>
          <pre className="start-text">{shown.text}</pre>
        </>
      ) : (
        <p className="start-empty">{t('app.noFile')}</p>
      )}
    </main>
  );
}
