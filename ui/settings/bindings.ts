/**
 * Conversions of shortcut binding texts ("Mod+Shift+S", the form stored by the shortcut table)
 * into the native menu's accelerator syntax and into the form shown to the user.
 */

/** Punctuation keys of a binding → the menu facility's key names. */
const ACCELERATOR_KEY_NAMES: Readonly<Record<string, string>> = {
  ',': 'Comma',
  '.': 'Period',
  '/': 'Slash',
  ';': 'Semicolon',
  "'": 'Quote',
  '[': 'BracketLeft',
  ']': 'BracketRight',
  '-': 'Minus',
  '=': 'Equal',
  '\\': 'Backslash',
  '`': 'Backquote',
};

const MODIFIERS = ['Mod', 'Shift', 'Alt'] as const;
/** Keys a binding may end with: a letter, a digit, F1 to F12 or one of the punctuation keys above. */
const BINDING_KEY = /^(?:[A-Z0-9]|F[1-9]|F1[0-2]|[,./;'[\]\-=`\\])$/;

/** Splits a binding into its modifiers and its key; null when it is empty or malformed. */
function bindingParts(binding: string): { modifiers: string[]; key: string } | null {
  const parts = binding.trim().split('+');
  const key = parts.pop()!.toUpperCase();
  if (!BINDING_KEY.test(key) || parts.some((m) => !(MODIFIERS as readonly string[]).includes(m))) return null;
  return { modifiers: parts, key };
}

/**
 * A binding text in its normal form ("shift+mod+s" is refused, "Shift+Mod+s" → "Mod+Shift+S"):
 * the key upper-cased, the modifiers in the order Mod, Shift, Alt. Null when a modifier other
 * than those occurs, one occurs twice, Mod is missing or the key is not a binding key.
 */
export function normalizeBinding(binding: unknown): string | null {
  if (typeof binding !== 'string') return null;
  const parts = bindingParts(binding);
  if (!parts || !parts.modifiers.includes('Mod')) return null;
  if (new Set(parts.modifiers).size !== parts.modifiers.length) return null;
  return [...MODIFIERS.filter((m) => parts.modifiers.includes(m)), parts.key].join('+');
}

/**
 * The accelerator text for the native menu ("Mod+Shift+," → "CmdOrCtrl+Shift+Comma"),
 * or null for an empty or malformed binding (the item then has no shortcut).
 */
export function bindingToAccelerator(binding: string): string | null {
  const normal = normalizeBinding(binding);
  if (normal === null) return null;
  const parts = normal.split('+');
  const key = parts.pop()!;
  const modifiers = parts.map((m) => (m === 'Mod' ? 'CmdOrCtrl' : m));
  return [...modifiers, ACCELERATOR_KEY_NAMES[key] ?? key].join('+');
}

/** The binding as shown to the user: "Mod" as "Ctrl/⌘", parts joined by " + " (empty stays empty). */
export function displayBinding(binding: string): string {
  const parts = bindingParts(binding);
  if (!parts) return '';
  return [...parts.modifiers.map((m) => (m === 'Mod' ? 'Ctrl/⌘' : m)), parts.key].join(' + ');
}
