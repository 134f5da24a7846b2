/**
 * The persisted preferences (`Settings`): defaults, field-by-field validation of stored data,
 * and guarded loading and saving under "inkora.settings.v1".
 */
import {
  defaultEngineSettings,
  ENGINES,
  isEngineId,
  normalizeAliases,
  type EngineId,
  type EngineSetting,
} from './engines';
import { DEFAULT_FONT_SCALE, isFontScale, type FontScale } from './fontScale';
import { readJson, writeJson, type KeyValueStorage } from './storage';
import { STORAGE_KEYS } from './storageKeys';

export interface Settings {
  /** One entry per engine of the engine table, in table order. */
  readonly engines: readonly EngineSetting[];
  /** Side margin of the editor text in pixels (0…240), or null for automatic margins. */
  readonly editorMargin: number | null;
  readonly fontScale: FontScale;
  /** Whether 3D models in safe HTML blocks are rendered. */
  readonly modelViewer: boolean;
  /** Open size limit of Markdown files, in MB (1…10240). */
  readonly markdownLimitMB: number;
  /** Open size limit of other text files, in MB (1…10240). */
  readonly textLimitMB: number;
}

export const EDITOR_MARGIN_MIN = 0;
export const EDITOR_MARGIN_MAX = 240;
export const LIMIT_MB_MIN = 1;
export const LIMIT_MB_MAX = 10240;
export const DEFAULT_MARKDOWN_LIMIT_MB = 20;
export const DEFAULT_TEXT_LIMIT_MB = 100;
/** Bytes in one MB of the size limits. */
export const BYTES_PER_MB = 1_048_576;

export function defaultSettings(): Settings {
  return {
    engines: defaultEngineSettings(),
    editorMargin: null,
    fontScale: DEFAULT_FONT_SCALE,
    modelViewer: true,
    markdownLimitMB: DEFAULT_MARKDOWN_LIMIT_MB,
    textLimitMB: DEFAULT_TEXT_LIMIT_MB,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A finite number rounded to a whole number within [min, max], else null. `-0` becomes 0. */
export function roundedInRange(value: unknown, min: number, max: number): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  const rounded = Math.round(value) + 0;
  return rounded >= min && rounded <= max ? rounded : null;
}

function readEngine(id: EngineId, stored: Record<string, unknown> | undefined): EngineSetting {
  const defaults = ENGINES.find((engine) => engine.id === id)!.defaultLangs;
  const langs = Array.isArray(stored?.langs) ? normalizeAliases(stored.langs) : [];
  return {
    id,
    langs: langs.length > 0 ? langs : [...defaults],
    enabled: typeof stored?.enabled === 'boolean' ? stored.enabled : true,
  };
}

/** Engine entries matched by id (first entry wins); unknown ids dropped, missing engines defaulted. */
function readEngines(value: unknown): EngineSetting[] {
  const stored = new Map<EngineId, Record<string, unknown>>();
  if (Array.isArray(value)) {
    for (const entry of value) {
      if (isRecord(entry) && isEngineId(entry.id) && !stored.has(entry.id)) stored.set(entry.id, entry);
    }
  }
  return ENGINES.map((engine) => readEngine(engine.id, stored.get(engine.id)));
}

/** Reads any value as `Settings`, field by field: each missing or invalid field takes its default. */
export function normalizeSettings(value: unknown): Settings {
  const raw = isRecord(value) ? value : {};
  return {
    engines: readEngines(raw.engines),
    editorMargin: roundedInRange(raw.editorMargin, EDITOR_MARGIN_MIN, EDITOR_MARGIN_MAX),
    fontScale: isFontScale(raw.fontScale) ? raw.fontScale : DEFAULT_FONT_SCALE,
    modelViewer: typeof raw.modelViewer === 'boolean' ? raw.modelViewer : true,
    markdownLimitMB: roundedInRange(raw.markdownLimitMB, LIMIT_MB_MIN, LIMIT_MB_MAX) ?? DEFAULT_MARKDOWN_LIMIT_MB,
    textLimitMB: roundedInRange(raw.textLimitMB, LIMIT_MB_MIN, LIMIT_MB_MAX) ?? DEFAULT_TEXT_LIMIT_MB,
  };
}

/** The stored settings (defaults when absent, unreadable or corrupt). */
export function loadSettings(storage: KeyValueStorage | null): Settings {
  return normalizeSettings(readJson(storage, STORAGE_KEYS.settings));
}

/** Stores the settings (normalised first); false when the write was lost. */
export function saveSettings(storage: KeyValueStorage | null, settings: Settings): boolean {
  const s = normalizeSettings(settings);
  return writeJson(storage, STORAGE_KEYS.settings, {
    engines: s.engines.map((e) => ({ id: e.id, langs: e.langs, enabled: e.enabled })),
    editorMargin: s.editorMargin,
    fontScale: s.fontScale,
    modelViewer: s.modelViewer,
    markdownLimitMB: s.markdownLimitMB,
    textLimitMB: s.textLimitMB,
  });
}

/** A size limit in bytes. */
export function limitBytes(limitMB: number): number {
  return limitMB * BYTES_PER_MB;
}

/** The settings with one engine's fields replaced. */
export function withEngine(settings: Settings, id: EngineId, change: Partial<Omit<EngineSetting, 'id'>>): Settings {
  return { ...settings, engines: settings.engines.map((e) => (e.id === id ? { ...e, ...change } : e)) };
}
