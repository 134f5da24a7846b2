/**
 * Product facts shown on the about page, and the build-time configuration values of the help
 * dialog: the online guide's address (VITE_INKORA_GUIDE_URL) and the tagline (VITE_INKORA_TAGLINE).
 */
export const PRODUCT_NAME = 'Inkora';
export const PRODUCT_VERSION = '0.10.0';

function buildValue(value: unknown, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

const env: Record<string, unknown> = (import.meta as { env?: Record<string, unknown> }).env ?? {};

/** The online guide's address; empty when the build sets none (the link is then left out). */
export const GUIDE_URL = buildValue(env.VITE_INKORA_GUIDE_URL, '');
/** The tagline of the about page. */
export const TAGLINE = buildValue(env.VITE_INKORA_TAGLINE, 'WYSIWYG Markdown');
