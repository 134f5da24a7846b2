/** The ranges of a transaction's new document that its steps replaced. */

import type { Transaction } from 'prosemirror-state';

export interface DocRange {
  from: number;
  to: number;
}

/** Every replaced range, mapped to the final document (positions may touch or overlap). */
export function changedRanges(tr: Transaction): DocRange[] {
  const ranges: DocRange[] = [];
  tr.mapping.maps.forEach((map, i) => {
    const rest = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      ranges.push({ from: rest.map(newStart, -1), to: rest.map(newEnd, 1) });
    });
  });
  return ranges;
}
