/**
 * The source editor shows the entity "&#x20;" (a space the Markdown must keep) as one space-like
 * character, so that the text lines up as it reads; the entity comes back when the text is read
 * out of the editor.
 */

/** The entity that the placeholder stands for. */
export const SPACE_ENTITY = '&#x20;';

/** Candidate characters in order of preference: figure, en, three-per-em, four-per-em, thin, punctuation, six-per-em, hair, em space. */
export const PLACEHOLDER_CANDIDATES: readonly string[] = [
  '\u2007', '\u2002', '\u2004', '\u2005', '\u2009', '\u2008', '\u2006', '\u200A', '\u2003',
];

/**
 * The placeholder for `text`: the first candidate that does not occur in it, or null when all
 * nine occur or the text holds no entity at all (then nothing needs standing in, and a character
 * the user types later cannot be mistaken for one).
 */
export function choosePlaceholder(text: string): string | null {
  if (!text.includes(SPACE_ENTITY)) return null;
  return PLACEHOLDER_CANDIDATES.find((c) => !text.includes(c)) ?? null;
}

/** `text` with every entity replaced by `placeholder` (unchanged when it is null). */
export function applyPlaceholder(text: string, placeholder: string | null): string {
  return placeholder === null ? text : text.split(SPACE_ENTITY).join(placeholder);
}

/** `text` with every `placeholder` turned back into the entity (unchanged when it is null). */
export function restorePlaceholder(text: string, placeholder: string | null): string {
  return placeholder === null ? text : text.split(placeholder).join(SPACE_ENTITY);
}

/** Text prepared for the source editor together with the placeholder chosen for it. */
export interface PlaceholderText {
  text: string;
  placeholder: string | null;
}

/** Chooses a placeholder afresh for `text` and applies it. */
export function toSourceText(text: string): PlaceholderText {
  const placeholder = choosePlaceholder(text);
  return { text: applyPlaceholder(text, placeholder), placeholder };
}
