import { describe, expect, it } from 'vitest';

import { ListenerSet, subscribe } from './subscribe';
import type { Unsubscribe } from './types';

describe('subscribe', () => {
  it('honours an unsubscribe made before the subscription completed', async () => {
    const listeners = new ListenerSet<[string]>();
    let complete!: () => void;
    const gate = new Promise<void>((ok) => (complete = ok));
    const register = async (f: (v: string) => void): Promise<Unsubscribe> => {
      const u = listeners.add(f);
      await gate;
      return u;
    };
    const seen: string[] = [];
    const stop = subscribe(register, (v: string) => seen.push(v));
    await Promise.resolve();
    stop();
    listeners.emit('after stop, before completion');
    complete();
    await gate;
    await Promise.resolve();
    listeners.emit('after completion');
    expect(seen).toEqual([]);
    expect(listeners.size).toBe(0);
  });

  it('delivers until stopped', async () => {
    const listeners = new ListenerSet<[number]>();
    const seen: number[] = [];
    const stop = subscribe(async (f: (n: number) => void) => listeners.add(f), (n: number) => seen.push(n));
    await Promise.resolve();
    listeners.emit(1);
    stop();
    listeners.emit(2);
    expect(seen).toEqual([1]);
  });
});
