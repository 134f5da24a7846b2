/** The UI's one way to the host: picks the host-backed client or the browser fallback at start-up. */

import { createBrowserClient } from './browserClient';
import { hasHostBridge, sharedChannel } from './channel';
import { createQtClient } from './qtClient';
import type { HostClient } from './types';

export * from './types';
export { errorSentence, errorCode, FsFailure, isHostError, type Messages } from './errors';
export { subscribe } from './subscribe';
export { bytesToBase64, textToBase64, base64ToBytes, base64ToText } from './base64';
export { bindingFromKeyEvent } from './shortcuts';

/**
 * `prompt` asks for a line of text in the page (the browser fallback's pickers use it; the host
 * shows its own dialogs).
 */
export function createHostClient(options: { t: (key: string) => string; prompt: (message: string, preset: string) => Promise<string | null> }): HostClient {
  return hasHostBridge() ? createQtClient(options) : createBrowserClient(options);
}

/** A raw command call, for end-to-end tests that reach commands the client does not wrap. */
export function rawHostCall(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return sharedChannel().invoke(name, args);
}
