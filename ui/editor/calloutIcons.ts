// 16×16 line icons of the callout kinds, drawn in the current text colour.

const frame = (body: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16" fill="none" ` +
  `stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

const INFO = frame('<circle cx="8" cy="8" r="6.2"/><path d="M8 7.2v4"/><path d="M8 4.8v.1"/>');
const BULB = frame('<path d="M5.6 10.4a4.2 4.2 0 1 1 4.8 0v1.6H5.6z"/><path d="M6.2 14h3.6"/>');
const CHECK = frame('<path d="M3 8.4l3.2 3.2L13 4.8"/>');
const BUBBLE = frame('<path d="M2.5 3.5h11v7.5H7l-3 2.5V11H2.5z"/><path d="M8 5.5v2.5"/><path d="M8 9.6v.1"/>');
const TRIANGLE = frame('<path d="M8 2.2l6 11H2z"/><path d="M8 6.6v3"/><path d="M8 11.6v.1"/>');
const OCTAGON = frame('<path d="M5.4 1.8h5.2l3.6 3.6v5.2l-3.6 3.6H5.4l-3.6-3.6V5.4z"/><path d="M8 5v3.6"/><path d="M8 10.8v.1"/>');

const ICONS: Record<string, string> = {
  note: INFO,
  info: INFO,
  tip: BULB,
  success: CHECK,
  important: BUBBLE,
  warning: TRIANGLE,
  caution: OCTAGON,
  danger: OCTAGON,
};

/** The icon SVG of a callout kind (unknown kinds use the note icon). */
export function calloutIcon(kind: string): string {
  return ICONS[kind] ?? INFO;
}

/** The catalogue key of a callout kind's display name. */
export const calloutTitleKey = (kind: string) => 'callout.' + kind;
