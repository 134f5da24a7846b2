/// <reference lib="webworker" />
/**
 * Parses document bodies off the main thread. The document travels back as its flat form (no depth
 * limit) with the block spans and the reference flag of the baseline; the main thread rebuilds the nodes.
 */

import './workerDom';
import { buildBaseline, flattenDoc, parseBody } from '../markdown/index';
import type { ParseReply, ParseRequest } from './bodyParser';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent<ParseRequest>) => {
  const { id, body } = event.data;
  let reply: ParseReply;
  try {
    const { doc } = parseBody(body);
    const baseline = buildBaseline(body);
    reply = { id, ok: true, doc: flattenDoc(doc), spans: baseline.spans, hasReferences: baseline.hasReferences };
  } catch (error) {
    reply = { id, ok: false, message: error instanceof Error ? error.message : String(error) };
  }
  scope.postMessage(reply);
};
