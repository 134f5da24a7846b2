/** How a link target may be shown: a real href, a local file for the shell to open, or neither. */
export type LinkTarget =
  | { kind: 'web'; href: string }
  | { kind: 'local'; path: string }
  | { kind: 'unopenable'; href: string };

const WEB = /^(?:#|https?:|mailto:|tel:)/i;
const LOCAL = /^(?:file:\/\/|[A-Za-z]:[\\/])/;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

/**
 * Sorts a link target: anchors and http(s), mailto and tel addresses open
 * as they are; "file://", drive paths and scheme-less targets are local
 * files; an empty target or any other scheme cannot be opened.
 */
export function linkTarget(raw: string): LinkTarget {
  const href = raw.trim();
  if (!href) return { kind: 'unopenable', href: raw };
  if (WEB.test(href)) return { kind: 'web', href };
  if (LOCAL.test(href) || !SCHEME.test(href)) return { kind: 'local', path: href };
  return { kind: 'unopenable', href };
}

/** Message lookup the views take their texts from. */
export type Translate = (key: string, vars?: Record<string, string | number>) => string;

/**
 * Gives an anchor element its target by the rules above; the title (when
 * set) becomes the tooltip unless the link cannot be opened.
 */
export function applyLinkTarget(element: HTMLElement, raw: string, title: string | null, t: Translate): void {
  const target = linkTarget(raw);
  element.removeAttribute('href');
  element.removeAttribute('data-md-href');
  element.removeAttribute('rel');
  element.removeAttribute('title');
  if (target.kind === 'web') {
    element.setAttribute('href', target.href);
    element.setAttribute('rel', 'noreferrer');
  } else if (target.kind === 'local') {
    element.setAttribute('data-md-href', target.path);
  } else {
    element.title = t('preview.unopenableLink', { href: target.href });
    return;
  }
  if (title) element.title = title;
}
