/**
 * A least-recently-used map bounded by the total length of its keys, so that
 * a cache keyed by chunk text holds a few documents' worth of chunks.
 */
export class TextCache<V> {
  private readonly entries = new Map<string, V>();
  private size = 0;

  constructor(private readonly maxChars: number) {}

  get(key: string): V | undefined {
    const value = this.entries.get(key);
    if (value !== undefined) {
      this.entries.delete(key);
      this.entries.set(key, value);
    }
    return value;
  }

  set(key: string, value: V): void {
    if (this.entries.has(key)) this.entries.delete(key);
    else this.size += key.length;
    this.entries.set(key, value);
    while (this.size > this.maxChars && this.entries.size > 1) {
      const oldest = this.entries.keys().next().value as string;
      this.entries.delete(oldest);
      this.size -= oldest.length;
    }
  }

  clear(): void {
    this.entries.clear();
    this.size = 0;
  }
}
