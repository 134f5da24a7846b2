/**
 * Whole-line marks of the source editor: "source-highlight" for the lines mirrored from the rich
 * selection, "source-find" for lines with find hits and "source-find is-active" for the lines of
 * the current hit. The marks are kept as positions mapped through edits and drawn only for the
 * visible part of the document, so that a huge range or hit list costs nothing off screen.
 */

import { RangeSetBuilder, StateEffect, StateField, type ChangeDesc, type Text } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';

/** A range of editor offsets. */
export interface OffsetRange {
  from: number;
  to: number;
}

/** Hits merged where they overlap or touch; active when any of its hits is. */
export interface MergedHit extends OffsetRange {
  active: boolean;
}

/**
 * Merges overlapping or touching hits (in any order); `active` is the index of the current hit
 * in `hits`, or null.
 */
export function mergeHits(hits: readonly OffsetRange[], active: number | null): MergedHit[] {
  const order = hits.map((hit, index) => ({ from: Math.min(hit.from, hit.to), to: Math.max(hit.from, hit.to), active: index === active }));
  order.sort((a, b) => a.from - b.from || a.to - b.to);
  const merged: MergedHit[] = [];
  for (const hit of order) {
    const last = merged[merged.length - 1];
    if (last && hit.from <= last.to) {
      last.to = Math.max(last.to, hit.to);
      last.active ||= hit.active;
    } else {
      merged.push({ ...hit });
    }
  }
  return merged;
}

/** What the marks cover, in editor offsets. */
export interface LineMarks {
  /** Line starts of the first and last highlighted line, or null. */
  highlight: OffsetRange | null;
  hits: readonly MergedHit[];
}

const NO_MARKS: LineMarks = { highlight: null, hits: [] };

/** Replaces the marks. */
export const setLineMarks = StateEffect.define<LineMarks>();

/** The highlight of 1-based lines `first` to `last` (clamped), as line-start offsets. */
export function highlightRange(doc: Text, lines: { first: number; last: number } | null): OffsetRange | null {
  if (!lines) return null;
  const clampLine = (n: number) => Math.max(1, Math.min(doc.lines, Math.floor(n)));
  const a = clampLine(Math.min(lines.first, lines.last));
  const b = clampLine(Math.max(lines.first, lines.last));
  return { from: doc.line(a).from, to: doc.line(b).from };
}

function mapMarks(marks: LineMarks, changes: ChangeDesc): LineMarks {
  const highlight = marks.highlight && {
    from: changes.mapPos(marks.highlight.from, -1),
    to: changes.mapPos(marks.highlight.to, -1),
  };
  const hits = marks.hits.map((hit) => ({ from: changes.mapPos(hit.from, 1), to: changes.mapPos(hit.to, -1), active: hit.active }));
  return { highlight, hits };
}

const marksField = StateField.define<LineMarks>({
  create: () => NO_MARKS,
  update(marks, tr) {
    for (const effect of tr.effects) if (effect.is(setLineMarks)) return effect.value;
    return tr.docChanged && (marks.highlight || marks.hits.length > 0) ? mapMarks(marks, tr.changes) : marks;
  },
});

const highlightLine = Decoration.line({ class: 'source-highlight' });
const findLine = Decoration.line({ class: 'source-find' });
const activeFindLine = Decoration.line({ class: 'source-find is-active' });

/** The first hit whose last character is at or after `pos`. */
function firstHitReaching(hits: readonly MergedHit[], pos: number): number {
  let low = 0;
  let high = hits.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    const hit = hits[mid]!;
    if (Math.max(hit.from, hit.to - 1) < pos) low = mid + 1;
    else high = mid;
  }
  return low;
}

function buildDecorations(view: EditorView): DecorationSet {
  const marks = view.state.field(marksField);
  if (!marks.highlight && marks.hits.length === 0) return Decoration.none;
  const builder = new RangeSetBuilder<Decoration>();
  const doc = view.state.doc;
  let lastLine = 0;
  for (const visible of view.visibleRanges) {
    let line = doc.lineAt(visible.from);
    if (line.number <= lastLine) {
      if (lastLine >= doc.lines) break;
      line = doc.line(lastLine + 1);
    }
    for (;;) {
      if (marks.highlight && line.from >= marks.highlight.from && line.from <= marks.highlight.to) {
        builder.add(line.from, line.from, highlightLine);
      }
      let found = false;
      let active = false;
      for (let i = firstHitReaching(marks.hits, line.from); i < marks.hits.length && marks.hits[i]!.from <= line.to; i += 1) {
        found = true;
        if (marks.hits[i]!.active) {
          active = true;
          break;
        }
      }
      if (found) builder.add(line.from, line.from, active ? activeFindLine : findLine);
      lastLine = line.number;
      if (line.to >= visible.to || line.number >= doc.lines) break;
      line = doc.line(line.number + 1);
    }
  }
  return builder.finish();
}

const marksPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;

    constructor(view: EditorView) {
      this.decorations = buildDecorations(view);
    }

    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged || update.startState.field(marksField) !== update.state.field(marksField)) {
        this.decorations = buildDecorations(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** The line-mark field and its drawing; set the marks with the `setLineMarks` effect. */
export function lineMarks() {
  return [marksField, marksPlugin];
}
