/** Toggling line comments over a run of lines (the code editor's toggle-comment key). */

export interface LineText {
  /** Offset of the line's start in the text. */
  readonly from: number;
  readonly text: string;
}

export interface TextChange {
  readonly from: number;
  readonly to: number;
  readonly insert: string;
}

const indentOf = (text: string) => text.length - text.trimStart().length;

/**
 * The changes that comment the lines with `prefix` (at their common indentation, followed by a
 * blank) or, when every non-blank line is commented already, remove the prefix and one blank.
 */
export function toggleLineComments(lines: readonly LineText[], prefix: string): TextChange[] {
  const filled = lines.filter((line) => line.text.trim() !== '');
  const targets = filled.length ? filled : lines;
  const commented = filled.length > 0 && filled.every((line) => line.text.trimStart().startsWith(prefix));
  if (commented) {
    return filled.map((line) => {
      const at = line.from + indentOf(line.text);
      const after = line.text.slice(indentOf(line.text) + prefix.length);
      return { from: at, to: at + prefix.length + (after.startsWith(' ') ? 1 : 0), insert: '' };
    });
  }
  const indent = targets.reduce((least, line) => Math.min(least, indentOf(line.text)), Infinity);
  return targets.map((line) => ({ from: line.from + indent, to: line.from + indent, insert: prefix + ' ' }));
}
