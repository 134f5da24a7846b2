/**
 * The link toggle: a link the selection touches is removed from its whole run; selected text that
 * is itself an address links to itself; any other selection asks for the target.
 */

import type { Mark, ResolvedPos } from 'prosemirror-model';
import type { Command, EditorState } from 'prosemirror-state';

import { markdownSchema } from '../../markdown/index';

const link = markdownSchema.marks.link!;

/** The preset of the target prompt. */
export const LINK_PROMPT_PRESET = 'https://';

/** Schemes that make selected text an address of its own. */
const SELF_LINK = /^(?:https?:\/\/|mailto:|tel:)\S+$/i;

/** Asks for a link target with the given preset; null when cancelled. */
export type AskLinkTarget = (preset: string) => string | null;

interface Run {
  from: number;
  to: number;
}

/** The run of text around `$pos` that carries the same link mark (looked at on both sides of it). */
function linkRunAt($pos: ResolvedPos): Run | null {
  const parent = $pos.parent;
  const index = $pos.index();
  const mark: Mark | undefined =
    link.isInSet($pos.nodeAfter?.marks ?? []) ?? link.isInSet($pos.nodeBefore?.marks ?? []);
  if (!mark) return null;
  // Children of the parent with their start offsets; the run grows from the child holding the mark.
  const starts: number[] = [];
  let offset = 0;
  for (let i = 0; i < parent.childCount; i++) {
    starts.push(offset);
    offset += parent.child(i).nodeSize;
  }
  let first = link.isInSet($pos.nodeAfter?.marks ?? []) === mark ? index : index - 1;
  if (first < 0 || !mark.isInSet(parent.child(first).marks)) return null;
  let last = first;
  while (first > 0 && mark.isInSet(parent.child(first - 1).marks)) first--;
  while (last < parent.childCount - 1 && mark.isInSet(parent.child(last + 1).marks)) last++;
  const base = $pos.start();
  return { from: base + starts[first]!, to: base + starts[last]! + parent.child(last).nodeSize };
}

/** Link runs the selection touches (caret or range), merged with the selection itself. */
function touchedLink(state: EditorState): Run | null {
  const { from, to, $from, $to, empty } = state.selection;
  const around = linkRunAt($from) ?? (empty ? null : linkRunAt($to));
  if (around) return { from: Math.min(around.from, from), to: Math.max(around.to, to) };
  if (!empty && state.doc.rangeHasMark(from, to, link)) return { from, to };
  return null;
}

/** What the link toggle does to this selection. */
export type LinkPlan = { kind: 'remove'; from: number; to: number } | { kind: 'self'; href: string } | { kind: 'ask' } | null;

export function linkPlan(state: EditorState): LinkPlan {
  const run = touchedLink(state);
  if (run) return { kind: 'remove', ...run };
  const { from, to, empty } = state.selection;
  if (empty) return null;
  if (!canLinkIn(state)) return null;
  const text = state.doc.textBetween(from, to, ' ').trim();
  if (SELF_LINK.test(text)) return { kind: 'self', href: text };
  return { kind: 'ask' };
}

function canLinkIn(state: EditorState): boolean {
  const { from, to } = state.selection;
  let allowed = false;
  state.doc.nodesBetween(from, to, (node, _pos, parent) => {
    if (allowed) return false;
    if (node.isInline && parent?.type.allowsMarkType(link)) allowed = true;
    return !allowed;
  });
  return allowed;
}

/** Sets `href` as the link of the selection; an empty target removes links from it. */
export function setLinkTarget(href: string): Command {
  return (state, dispatch) => {
    const { from, to, empty } = state.selection;
    if (empty) return false;
    const target = href.trim();
    if (dispatch) {
      const tr = state.tr.removeMark(from, to, link);
      if (target) tr.addMark(from, to, link.create({ href: target, title: null }));
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

/** The link toggle with a synchronous prompt (cancel does nothing and counts as applied). */
export function toggleLink(ask: AskLinkTarget): Command {
  return (state, dispatch) => {
    const plan = linkPlan(state);
    if (!plan) return false;
    if (!dispatch) return true;
    if (plan.kind === 'remove') {
      dispatch(state.tr.removeMark(plan.from, plan.to, link).scrollIntoView());
      return true;
    }
    if (plan.kind === 'self') return setLinkTarget(plan.href)(state, dispatch);
    const answer = ask(LINK_PROMPT_PRESET);
    if (answer === null) return true;
    return setLinkTarget(answer)(state, dispatch);
  };
}

/** Whether the caret or selection touches a link (toolbar state). */
export function linkActive(state: EditorState): boolean {
  return touchedLink(state) !== null;
}
