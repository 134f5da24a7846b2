/// <reference lib="webworker" />
/**
 * Parses document bodies off the main thread (see `ParseSession`): blocks travel as their JSON
 * form, or as their number alone when the main thread holds them already.
 */

import './workerDom';
import { ParseSession, replyTransfer, type ParseRequest } from './parseSession';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const session = new ParseSession();

scope.onmessage = (event: MessageEvent<ParseRequest>) => {
  const reply = session.handle(event.data);
  scope.postMessage(reply, replyTransfer(reply));
};
