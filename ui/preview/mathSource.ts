/**
 * Reading the text of a formula's source box back into a formula: its delimiters decide the
 * style, the text between them is the value. Invalid texts read as null.
 */

export type MathStyle = 'dollar' | 'bracket' | 'paren';

export interface MathSource {
  readonly value: string;
  readonly style: MathStyle;
  /** Dollar signs on each side (1 or 2); 1 for paren, 2 for bracket. */
  readonly delimiters: number;
}

const OPENERS: ReadonlyArray<{ open: string; close: string; style: MathStyle; delimiters: number }> = [
  { open: '$$', close: '$$', style: 'dollar', delimiters: 2 },
  { open: '$', close: '$', style: 'dollar', delimiters: 1 },
  { open: '\\[', close: '\\]', style: 'bracket', delimiters: 2 },
  { open: '\\(', close: '\\)', style: 'paren', delimiters: 1 },
];

/** The delimited formula of a trimmed text, or undefined without a known opener, or null when invalid. */
function readDelimited(text: string): MathSource | null | undefined {
  const opener = OPENERS.find((o) => text.startsWith(o.open));
  if (!opener) return undefined;
  if (text.length < opener.open.length + opener.close.length || !text.endsWith(opener.close)) return null;
  const value = text.slice(opener.open.length, text.length - opener.close.length);
  if (value === '') return null;
  return { value, style: opener.style, delimiters: opener.delimiters };
}

/** The submitted text of an inline formula's box (delimiters and value), or null when invalid. */
export function readInlineMath(submitted: string): MathSource | null {
  return readDelimited(submitted.trim()) ?? null;
}

/** Drops one blank-only line right after the opener and one right before the closer. */
function dropFenceLines(value: string): string {
  let out = value;
  const first = out.indexOf('\n');
  if (first >= 0 && out.slice(0, first).trim() === '') out = out.slice(first + 1);
  const last = out.lastIndexOf('\n');
  if (last >= 0 && out.slice(last + 1).trim() === '') out = out.slice(0, last);
  return out;
}

/**
 * The text of a block formula's box. A text without a known opener is kept as the value in the
 * block's current style; a block never takes the paren style (it reads as dollar).
 */
export function readBlockMath(submitted: string, currentStyle: string): MathSource | null {
  const text = submitted.trim();
  if (!text) return null;
  const read = readDelimited(text);
  const blockStyle = (style: string): MathStyle => (style === 'bracket' ? 'bracket' : 'dollar');
  if (read === undefined) return { value: text, style: blockStyle(currentStyle), delimiters: 2 };
  if (read === null) return null;
  const style = blockStyle(read.style);
  const value = style === 'dollar' ? dropFenceLines(read.value) : read.value;
  return { value, style, delimiters: 2 };
}

/** What the block box shows: "$$", the value and "$$" on their own lines, or "\[value\]". */
export function blockMathBoxText(value: string, style: string): string {
  return style === 'bracket' ? `\\[${value}\\]` : `$$\n${value}\n$$`;
}

/** The opening and closing affix of an inline formula's box. */
export function inlineMathAffixes(style: string, delimiters: number): [string, string] {
  if (style === 'paren') return ['\\(', '\\)'];
  if (style === 'bracket') return ['\\[', '\\]'];
  return delimiters >= 2 ? ['$$', '$$'] : ['$', '$'];
}
