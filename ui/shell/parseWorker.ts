/// <reference lib="webworker" />
/**
 * Parses document bodies off the main thread (see `ParseSession`): blocks travel packed, or as
 * their number alone when the main thread holds them already. A long body's head is posted as
 * soon as it is read, before the rest is parsed.
 */

import './workerDom';
import { ParseSession, replyTransfer, type ParseRequest } from './parseSession';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const session = new ParseSession();

scope.onmessage = (event: MessageEvent<ParseRequest>) => {
  session.handle(event.data, (reply) => scope.postMessage(reply, replyTransfer(reply)));
};
