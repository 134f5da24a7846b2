/** The 15 × 15 line icons of the table bar (stroked in the text colour). */

const svg = (body: string) =>
  `<svg viewBox="0 0 15 15" width="15" height="15" fill="none" stroke="currentColor" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

export const TABLE_ICONS = {
  size: svg('<rect x="1.5" y="1.5" width="12" height="12" rx="1.5"/><path d="M1.5 5.5h12M1.5 9.5h12M5.5 1.5v12M9.5 1.5v12"/>'),
  left: svg('<path d="M2 3h11M2 6h7M2 9h11M2 12h7"/>'),
  center: svg('<path d="M2 3h11M4 6h7M2 9h11M4 12h7"/>'),
  right: svg('<path d="M2 3h11M6 6h7M2 9h11M6 12h7"/>'),
  menu: svg('<path d="M2.5 4h10M2.5 7.5h10M2.5 11h10"/>'),
  delete: svg('<path d="M2.5 4h10M6 4V2.5h3V4M3.8 4l.7 8.5h5l.7-8.5M6.2 6.5v4M8.8 6.5v4"/>'),
} as const;
