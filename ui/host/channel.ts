/** The page end of the host bridge: requests with ids, replies and events as JSON text. */

import { ListenerSet } from './subscribe';

interface BridgeSignal<Args extends unknown[]> {
  connect(f: (...args: Args) => void): void;
}

/** The host object registered on the web channel as "inkora". */
interface BridgeObject {
  request(id: number, name: string, args: Record<string, unknown>): void;
  replied: BridgeSignal<[number, string]>;
  eventEmitted: BridgeSignal<[string, string]>;
}

interface WebChannelGlobals {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) => unknown;
}

function globals(): WebChannelGlobals {
  return globalThis as unknown as WebChannelGlobals;
}

/** True when the page runs inside the host window (its bridge transport is present). */
export function hasHostBridge(): boolean {
  const g = globals();
  return Boolean(g.qt?.webChannelTransport && g.QWebChannel);
}

interface Envelope {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

export class HostChannel {
  private readonly ready: Promise<BridgeObject>;
  private readonly pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  private readonly events = new Map<string, ListenerSet<[unknown]>>();
  private nextId = 1;

  constructor() {
    this.ready = new Promise((resolve, reject) => {
      const g = globals();
      if (!g.QWebChannel || !g.qt?.webChannelTransport) {
        reject(new Error('no host bridge'));
        return;
      }
      new g.QWebChannel(g.qt.webChannelTransport, (channel) => {
        const bridge = channel.objects.inkora as BridgeObject;
        bridge.replied.connect((id, text) => this.settle(id, text));
        bridge.eventEmitted.connect((name, text) => this.deliver(name, text));
        resolve(bridge);
      });
    });
  }

  /** Resolves with the command's value, or rejects with its `Wire` error or plain text. */
  async invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    const bridge = await this.ready;
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      bridge.request(id, name, args);
    });
  }

  /** Listens to a host event; the promise resolves once the channel is up. */
  async listen<T>(event: string, f: (payload: T) => void): Promise<() => void> {
    await this.ready;
    let set = this.events.get(event);
    if (!set) {
      set = new ListenerSet();
      this.events.set(event, set);
    }
    return set.add(f as (payload: unknown) => void);
  }

  listenerCount(event: string): number {
    return this.events.get(event)?.size ?? 0;
  }

  private settle(id: number, text: string): void {
    const waiter = this.pending.get(id);
    if (!waiter) return;
    this.pending.delete(id);
    let envelope: Envelope;
    try {
      envelope = JSON.parse(text) as Envelope;
    } catch {
      waiter.reject('malformed reply from the host');
      return;
    }
    if (envelope.ok) waiter.resolve(envelope.value ?? null);
    else waiter.reject(envelope.error);
  }

  private deliver(name: string, text: string): void {
    let payload: unknown = null;
    try {
      payload = JSON.parse(text);
    } catch {
      return;
    }
    this.events.get(name)?.emit(payload);
  }
}

let shared: HostChannel | null = null;

/** The page's one channel to the host (created on first use). */
export function sharedChannel(): HostChannel {
  shared ??= new HostChannel();
  return shared;
}
