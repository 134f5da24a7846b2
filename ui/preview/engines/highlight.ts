// The highlighting library with its common language set; further languages load on demand.
import { common, createLowlight } from 'lowlight';
import type { LanguageFn } from 'highlight.js';

import { tokenRanges, type TokenRange } from '../tokens';

export interface CodeHighlighter {
  /** The token ranges of a text, or null when the language is unknown. */
  highlight(language: string, text: string): Promise<TokenRange[] | null>;
  /** The same at once, or undefined while the language is still to be loaded. */
  highlightNow?(language: string, text: string): TokenRange[] | null | undefined;
}

type LanguageModule = Promise<{ default: LanguageFn }>;

/** Languages outside the common set, each a chunk of its own. */
const MORE_LANGUAGES: Readonly<Record<string, () => LanguageModule>> = {
  clojure: () => import('highlight.js/lib/languages/clojure'),
  dart: () => import('highlight.js/lib/languages/dart'),
  dockerfile: () => import('highlight.js/lib/languages/dockerfile'),
  elixir: () => import('highlight.js/lib/languages/elixir'),
  elm: () => import('highlight.js/lib/languages/elm'),
  erlang: () => import('highlight.js/lib/languages/erlang'),
  groovy: () => import('highlight.js/lib/languages/groovy'),
  haskell: () => import('highlight.js/lib/languages/haskell'),
  julia: () => import('highlight.js/lib/languages/julia'),
  latex: () => import('highlight.js/lib/languages/latex'),
  lisp: () => import('highlight.js/lib/languages/lisp'),
  matlab: () => import('highlight.js/lib/languages/matlab'),
  powershell: () => import('highlight.js/lib/languages/powershell'),
  protobuf: () => import('highlight.js/lib/languages/protobuf'),
  scala: () => import('highlight.js/lib/languages/scala'),
};

const lowlight = createLowlight(common);
const loading = new Map<string, Promise<boolean>>();

async function ensureLanguage(language: string): Promise<boolean> {
  if (lowlight.registered(language)) return true;
  const load = MORE_LANGUAGES[language];
  if (!load) return false;
  let pending = loading.get(language);
  if (!pending) {
    pending = load().then(
      (module) => {
        lowlight.register(language, module.default);
        return true;
      },
      () => {
        loading.delete(language);
        return false;
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

export const highlighter: CodeHighlighter = {
  async highlight(language, text) {
    if (!language || !(await ensureLanguage(language))) return null;
    return tokenRanges(lowlight.highlight(language, text));
  },
  highlightNow(language, text) {
    if (lowlight.registered(language)) return tokenRanges(lowlight.highlight(language, text));
    return language in MORE_LANGUAGES ? undefined : null;
  },
};
