/**
 * Diagram engines and their fence languages: the engine table, alias normalisation,
 * the derived fence-language map and the aliases claimed by more than one enabled engine.
 */
import type { MessageKey } from '../i18n/catalog';

/** An engine that renders fenced code blocks as pictures. */
export type EngineId = 'mermaid' | 'echarts' | 'flowchart';

/** One engine's stored preference. */
export interface EngineSetting {
  readonly id: EngineId;
  /** Normalised fence-language aliases (never empty once read). */
  readonly langs: readonly string[];
  readonly enabled: boolean;
}

/** A row of the engine table. */
export interface EngineInfo {
  readonly id: EngineId;
  readonly labelKey: MessageKey;
  readonly defaultLangs: readonly string[];
}

/** The engine table, in priority order: an earlier engine wins a shared alias. */
export const ENGINES: readonly EngineInfo[] = [
  { id: 'mermaid', labelKey: 'engine.mermaid', defaultLangs: ['mermaid'] },
  { id: 'echarts', labelKey: 'engine.echarts', defaultLangs: ['echarts'] },
  { id: 'flowchart', labelKey: 'engine.flowchart', defaultLangs: ['flow'] },
];

/** The most aliases one engine keeps. */
export const MAX_ALIASES = 16;

const ALIAS_FORM = /^[a-z0-9][a-z0-9+._-]*$/;
/** Alias separators in typed text: ASCII or full-width commas, blanks and line breaks. */
const ALIAS_SEPARATORS = /[,，\s]+/;

export function isEngineId(value: unknown): value is EngineId {
  return ENGINES.some((engine) => engine.id === value);
}

export function engineInfo(id: EngineId): EngineInfo {
  const info = ENGINES.find((engine) => engine.id === id);
  if (!info) throw new RangeError(`Unknown engine id: ${String(id)}`);
  return info;
}

/** One alias trimmed and lower-cased, or null when it is not a valid fence language. */
export function normalizeAlias(alias: string): string | null {
  const value = alias.trim().toLowerCase();
  return ALIAS_FORM.test(value) ? value : null;
}

/** Normalises a list of aliases: non-texts and invalid aliases dropped, duplicates dropped, at most 16. */
export function normalizeAliases(aliases: readonly unknown[]): string[] {
  const kept: string[] = [];
  for (const alias of aliases) {
    if (typeof alias !== 'string') continue;
    const value = normalizeAlias(alias);
    if (value !== null && !kept.includes(value)) kept.push(value);
    if (kept.length === MAX_ALIASES) break;
  }
  return kept;
}

/** The aliases of a typed alias field, normalised. */
export function parseAliasText(text: string): string[] {
  return normalizeAliases(text.split(ALIAS_SEPARATORS));
}

/** How an alias list is shown in its field. */
export function formatAliases(langs: readonly string[]): string {
  return langs.join(', ');
}

/** The engine settings with every engine enabled and its default aliases. */
export function defaultEngineSettings(): EngineSetting[] {
  return ENGINES.map((engine) => ({ id: engine.id, langs: [...engine.defaultLangs], enabled: true }));
}

/** Fence language → engine id. */
export type FenceLanguageMap = ReadonlyMap<string, EngineId>;

function enabledInTableOrder(engines: readonly EngineSetting[]): EngineSetting[] {
  return ENGINES.map((info) => engines.find((e) => e.id === info.id)).filter(
    (e): e is EngineSetting => e !== undefined && e.enabled,
  );
}

/** Every alias of an enabled engine → the first engine (in table order) that claims it. */
export function fenceLanguageMap(engines: readonly EngineSetting[]): FenceLanguageMap {
  const map = new Map<string, EngineId>();
  for (const engine of enabledInTableOrder(engines)) {
    for (const lang of normalizeAliases(engine.langs)) {
      if (!map.has(lang)) map.set(lang, engine.id);
    }
  }
  return map;
}

/** Aliases claimed by more than one enabled engine, in order of first claim. */
export function aliasConflicts(engines: readonly EngineSetting[]): string[] {
  const claims = new Map<string, number>();
  for (const engine of enabledInTableOrder(engines)) {
    for (const lang of normalizeAliases(engine.langs)) claims.set(lang, (claims.get(lang) ?? 0) + 1);
  }
  return [...claims].filter(([, count]) => count > 1).map(([lang]) => lang);
}

/** The engine that renders a fence language (looked up trimmed and lower-cased), or null. */
export function engineForFence(map: FenceLanguageMap, fenceLanguage: string): EngineId | null {
  return map.get(fenceLanguage.trim().toLowerCase()) ?? null;
}

/**
 * A stable text of the sorted alias → engine pairs. Previews are re-rendered when it changes,
 * not on every edit of the engine settings.
 */
export function fenceMapSignature(map: FenceLanguageMap): string {
  return [...map]
    .map(([lang, id]) => `${lang}=${id}`)
    .sort()
    .join('\n');
}
