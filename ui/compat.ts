/**
 * Small stand-ins for script features newer than the host's web engine (Chromium 102), for
 * libraries that assume them. Each is installed only when missing.
 */

type Loose = Record<string, unknown>;

function define(target: object, name: string, value: unknown): void {
  if (name in target) return;
  Object.defineProperty(target, name, { value, writable: true, configurable: true, enumerable: false });
}

define(Array.prototype, 'toSorted', function <T>(this: T[], compare?: (a: T, b: T) => number) {
  return [...this].sort(compare);
});
define(Array.prototype, 'toReversed', function <T>(this: T[]) {
  return [...this].reverse();
});
define(Array.prototype, 'toSpliced', function <T>(this: T[], start: number, deleteCount?: number, ...items: T[]) {
  const copy = [...this];
  if (deleteCount === undefined) copy.splice(start);
  else copy.splice(start, deleteCount, ...items);
  return copy;
});
define(Array.prototype, 'with', function <T>(this: T[], index: number, value: T) {
  const copy = [...this];
  copy[index < 0 ? copy.length + index : index] = value;
  return copy;
});
define(Promise, 'withResolvers', function <T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason?: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
});
define(Object, 'groupBy', function <T>(items: Iterable<T>, key: (item: T, index: number) => PropertyKey) {
  const out: Loose = Object.create(null);
  let i = 0;
  for (const item of items) {
    const k = key(item, i++) as string;
    ((out[k] ??= []) as T[]).push(item);
  }
  return out;
});
define(Map, 'groupBy', function <T, K>(items: Iterable<T>, key: (item: T, index: number) => K) {
  const out = new Map<K, T[]>();
  let i = 0;
  for (const item of items) {
    const k = key(item, i++);
    const list = out.get(k);
    if (list) list.push(item);
    else out.set(k, [item]);
  }
  return out;
});
define(URL, 'canParse', function (url: string, base?: string) {
  try {
    new URL(url, base);
    return true;
  } catch {
    return false;
  }
});

export {};
