/**
 * The inline construct at the caret, whose Markdown delimiters the editor shows: an inline formula
 * beside the caret (or selected), else the run of inline code that touches the caret, else the
 * shortest run of strong, emphasis, strike or underline text that touches it.
 */

import type { Mark, MarkType, Node as PMNode, ResolvedPos } from 'prosemirror-model';
import { NodeSelection, type Selection } from 'prosemirror-state';

import { markdownSchema } from '../../markdown/index';

export type MarkName = 'strong' | 'em' | 'strike' | 'underline';

/** Where the caret is: at the construct's start, at its end, or within it (or on the selected formula). */
export type ConstructSide = 'before' | 'after' | 'inside';

export interface InlineConstruct {
  kind: 'math' | 'code' | 'mark';
  /** For "mark": which one. */
  markName?: MarkName;
  /** Document positions of the construct (for math: the node). */
  from: number;
  to: number;
  side: ConstructSide;
}

/** Marks that reveal their delimiters, in the order that breaks a tie between runs of one length. */
export const REVEALED_MARKS: readonly MarkName[] = ['strong', 'em', 'strike', 'underline'];

const MARK_DELIMITERS: Record<MarkName, readonly [open: string, close: string]> = {
  strong: ['**', '**'],
  em: ['*', '*'],
  strike: ['~~', '~~'],
  underline: ['<u>', '</u>'],
};

const mathInline = markdownSchema.nodes.mathInline;
const codeMark = markdownSchema.marks.code;

interface Run {
  from: number;
  to: number;
  side: ConstructSide;
}

/** The run of inline nodes around the caret for which `has` holds, or null when neither neighbour has it. */
function runAround($pos: ResolvedPos, has: (node: PMNode) => boolean): Run | null {
  const parent = $pos.parent;
  const index = $pos.index();
  const within = $pos.textOffset > 0;
  const left = within ? index : index - 1;
  const right = index;
  const leftHas = left >= 0 && has(parent.child(left));
  const rightHas = right < parent.childCount && has(parent.child(right));
  if (!leftHas && !rightHas) return null;
  let first = leftHas ? left : right;
  let last = rightHas ? right : left;
  while (first > 0 && has(parent.child(first - 1))) first--;
  while (last + 1 < parent.childCount && has(parent.child(last + 1))) last++;
  const start = $pos.start();
  let from = start;
  for (let i = 0; i < first; i++) from += parent.child(i).nodeSize;
  let to = from;
  for (let i = first; i <= last; i++) to += parent.child(i).nodeSize;
  return { from, to, side: leftHas && rightHas ? 'inside' : leftHas ? 'after' : 'before' };
}

const hasMark = (type: MarkType) => (node: PMNode) => type.isInSet(node.marks) !== undefined;

/** The construct of a selection, or null (a range selection shows none; nor does a code block). */
export function activeConstruct(selection: Selection): InlineConstruct | null {
  if (selection instanceof NodeSelection) {
    if (selection.node.type !== mathInline) return null;
    return { kind: 'math', from: selection.from, to: selection.to, side: 'inside' };
  }
  const { $head, empty } = selection;
  if (!empty || !$head.parent.inlineContent || $head.parent.type.spec.code) return null;
  const after = $head.nodeAfter;
  if (after?.type === mathInline) return { kind: 'math', from: $head.pos, to: $head.pos + after.nodeSize, side: 'before' };
  const before = $head.nodeBefore;
  if (before?.type === mathInline) return { kind: 'math', from: $head.pos - before.nodeSize, to: $head.pos, side: 'after' };
  const code = runAround($head, hasMark(codeMark));
  if (code) return { kind: 'code', ...code };
  let best: InlineConstruct | null = null;
  for (const name of REVEALED_MARKS) {
    const run = runAround($head, hasMark(markdownSchema.marks[name]!));
    if (run && (!best || run.to - run.from < best.to - best.from)) best = { kind: 'mark', markName: name, ...run };
  }
  return best;
}

/** The mark type a mark or code construct stands for. */
export function constructMark(construct: InlineConstruct): MarkType | null {
  if (construct.kind === 'code') return codeMark;
  if (construct.kind === 'mark') return markdownSchema.marks[construct.markName!]!;
  return null;
}

/** Backticks around code: one more than its longest backtick run, a blank inside when it starts or ends with one. */
export function codeDelimiters(text: string): readonly [open: string, close: string] {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') ? ' ' : '';
  return [fence + pad, pad + fence];
}

/** The delimiters of an inline formula, by its style and dollar count. */
export function mathDelimiters(node: PMNode): readonly [open: string, close: string] {
  if (node.attrs.style === 'paren') return ['\\(', '\\)'];
  if (node.attrs.style === 'bracket') return ['\\[', '\\]'];
  const dollars = Number(node.attrs.delimiters) >= 2 ? '$$' : '$';
  return [dollars, dollars];
}

/** The open and close text of `construct` in `doc`. */
export function delimitersOf(doc: PMNode, construct: InlineConstruct): readonly [open: string, close: string] {
  if (construct.kind === 'math') return mathDelimiters(doc.nodeAt(construct.from)!);
  if (construct.kind === 'code') return codeDelimiters(doc.textBetween(construct.from, construct.to, undefined, '\ufffc'));
  return MARK_DELIMITERS[construct.markName!];
}

/** The marks of the run's character at the caret's edge (its last one at the end, its first at the start). */
export function edgeMarks(doc: PMNode, construct: InlineConstruct): readonly Mark[] {
  const $edge = doc.resolve(construct.side === 'before' ? construct.from : construct.to);
  const node = construct.side === 'before' ? $edge.nodeAfter : $edge.nodeBefore;
  return node?.marks ?? [];
}
