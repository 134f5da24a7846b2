/**
 * Highlighting of code texts, shared by every code block: the library loads with the first
 * request, and the token ranges are cached by language and text (oldest evicted first).
 */

import { highlightLanguage } from './languages';
import type { TokenRange } from './tokens';
import type { CodeHighlighter } from './engines/highlight';
import { afterPaint } from './schedule';

/** Highlighted texts kept. */
export const HIGHLIGHT_CACHE_SIZE = 64;
/** Longer texts are left uncoloured: highlighting them would stall typing. */
export const HIGHLIGHT_MAX_CHARS = 200_000;
/** Texts up to this size are highlighted within the edit that changed them, once the library is there. */
export const HIGHLIGHT_AT_ONCE_CHARS = 4_000;

const NONE: readonly TokenRange[] = [];

/** The cache key of a fence language and a text. */
export const highlightKey = (lang: string | null | undefined, text: string): string => highlightLanguage(lang) + '\u0000' + text;

export class Highlighting {
  private readonly cache = new Map<string, readonly TokenRange[]>();
  private readonly pending = new Map<string, Promise<readonly TokenRange[]>>();
  private engine: Promise<CodeHighlighter> | null = null;
  private loaded: CodeHighlighter | null = null;

  constructor(
    private readonly load: () => Promise<CodeHighlighter> = () => afterPaint().then(() => import('./engines/highlight')).then((m) => m.highlighter),
  ) {}

  /**
   * The ranges of a short text at once (computed and cached when the library and the language
   * are loaded), or undefined when they have to be waited for.
   */
  now(lang: string | null | undefined, text: string): readonly TokenRange[] | undefined {
    const key = highlightKey(lang, text);
    const hit = this.cache.get(key);
    if (hit || !this.loaded?.highlightNow || text.length > HIGHLIGHT_AT_ONCE_CHARS) return hit;
    const language = highlightLanguage(lang);
    if (!language || language === 'plaintext') return NONE;
    try {
      const ranges = this.loaded.highlightNow(language, text);
      if (ranges === undefined) return undefined;
      this.remember(key, ranges ?? NONE);
      return ranges ?? NONE;
    } catch {
      return NONE;
    }
  }

  /** The cached ranges of a block's text, or undefined when not highlighted yet. */
  cached(lang: string | null | undefined, text: string): readonly TokenRange[] | undefined {
    return this.cache.get(highlightKey(lang, text));
  }

  /** The ranges of a block's text (empty for an unknown language or a failure); cached. */
  highlight(lang: string | null | undefined, text: string): Promise<readonly TokenRange[]> {
    const key = highlightKey(lang, text);
    const hit = this.cache.get(key);
    if (hit) return Promise.resolve(hit);
    let pending = this.pending.get(key);
    if (!pending) {
      pending = this.compute(highlightLanguage(lang), text).then((ranges) => {
        this.pending.delete(key);
        this.remember(key, ranges);
        return ranges;
      });
      this.pending.set(key, pending);
    }
    return pending;
  }

  private async compute(language: string, text: string): Promise<readonly TokenRange[]> {
    if (!language || language === 'plaintext' || text.length > HIGHLIGHT_MAX_CHARS) return NONE;
    try {
      this.engine ??= this.load();
      const engine = await this.engine;
      this.loaded = engine;
      return (await engine.highlight(language, text)) ?? NONE;
    } catch {
      this.engine = null;
      return NONE;
    }
  }

  private remember(key: string, ranges: readonly TokenRange[]): void {
    this.cache.delete(key);
    this.cache.set(key, ranges);
    while (this.cache.size > HIGHLIGHT_CACHE_SIZE) this.cache.delete(this.cache.keys().next().value!);
  }
}
