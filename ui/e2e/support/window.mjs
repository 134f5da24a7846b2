// Waiting on what the real window shows: a document open in its rich view, a native dialog.

import { setTimeout as sleep } from 'node:timers/promises';

/** Waits until the document of `name` is the active tab and its rich view is shown. */
export async function waitForDocument(host, name) {
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
}

/** Polls the host's control socket until a dialog matching `check` is on screen; answers it. */
export async function waitForDialog(host, check, ms = 15000) {
  const deadline = Date.now() + ms;
  let dialogs = [];
  while (Date.now() < deadline) {
    dialogs = await host.control('test_dialogs');
    const found = dialogs.find(check);
    if (found) return found;
    await sleep(100);
  }
  throw new Error(`no such dialog on screen (saw ${JSON.stringify(dialogs)})`);
}
