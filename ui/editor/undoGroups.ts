/**
 * Undo steps of the rich editor by words rather than by time: typing that goes on where the last
 * insertion ended joins the step, while a paste, any change that is not a single text insertion,
 * the change after one, typing somewhere else, the typing after a blank and text inserted at once
 * across a blank each start a new step.
 * The history itself keeps no clock then (its grouping delay is effectively never reached).
 */

import { closeHistory, isHistoryTransaction } from 'prosemirror-history';
import { Plugin, PluginKey, type EditorState, type Transaction } from 'prosemirror-state';
import { ReplaceStep } from 'prosemirror-transform';

/** Long enough that time never splits a step; only the rules below do. */
export const UNDO_GROUP_DELAY = 2 ** 31;

interface Typing {
  /** Where the last typed text ended, or null when the last change was no typing. */
  end: number | null;
  /** Whether the next change starts a new step whatever it is. */
  breakNext: boolean;
  /** The input-method composition the last change belonged to. */
  composition: number | null;
}

const undoGroupsKey = new PluginKey<Typing>('undoGroups');

/** The text a transaction inserts as one plain insertion (nothing replaced), with its position, or null. */
function insertion(tr: Transaction): { from: number; text: string } | null {
  if (tr.steps.length !== 1) return null;
  const step = tr.steps[0];
  if (!(step instanceof ReplaceStep) || step.from !== step.to) return null;
  const { slice } = step;
  if (slice.openStart || slice.openEnd || slice.content.childCount === 0) return null;
  let text = '';
  let plain = true;
  slice.content.forEach((node) => {
    if (node.isText) text += node.text;
    else plain = false;
  });
  return plain ? { from: step.from, text } : null;
}

const pasted = (tr: Transaction) => !!tr.getMeta('paste') || tr.getMeta('uiEvent') === 'paste';

/** Changes the history does not record, or records with the change they follow. */
function outsideSteps(tr: Transaction): boolean {
  return tr.getMeta('addToHistory') === false || !!tr.getMeta('appendedTransaction') || isHistoryTransaction(tr);
}

function compositionOf(tr: Transaction): number | null {
  const id = tr.getMeta('composition') as unknown;
  return typeof id === 'number' ? id : null;
}

const JOIN_STEP = 'undoGroups.join';

/** Marks `tr` as finishing the change before it (a typed character turned into what it stands for): one undo step. */
export function joinUndoStep(tr: Transaction): Transaction {
  return tr.setMeta(JOIN_STEP, true);
}

/** Whether `tr` starts a new undo step after the typing `prev` describes. */
export function startsStep(prev: Typing, tr: Transaction): boolean {
  if (tr.getMeta(JOIN_STEP)) return false;
  const composition = compositionOf(tr);
  // One composition is one step: its updates replace each other's text.
  if (composition !== null && composition === prev.composition) return false;
  const typed = insertion(tr);
  // Text put in at once (an input method's commit) that spans a blank cannot join the word before.
  const spansWords = !!typed && typed.text.length > 1 && /\s/.test(typed.text);
  return !typed || pasted(tr) || prev.breakNext || prev.end !== typed.from || spansWords;
}

function nextTyping(prev: Typing, tr: Transaction): Typing {
  if (isHistoryTransaction(tr)) return { end: null, breakNext: true, composition: null };
  if (outsideSteps(tr)) return { ...prev, end: prev.end === null ? null : tr.mapping.map(prev.end) };
  const composition = compositionOf(tr);
  if (composition !== null) return { end: tr.selection.head, breakNext: false, composition };
  const typed = insertion(tr);
  if (!typed || pasted(tr)) return { end: null, breakNext: true, composition: null };
  return { end: typed.from + typed.text.length, breakNext: /\s$/.test(typed.text), composition: null };
}

/** Closes the current undo step where typing stops being one word's worth of insertion. */
export function undoGroupsPlugin(): Plugin<Typing> {
  return new Plugin<Typing>({
    key: undoGroupsKey,
    state: {
      init: () => ({ end: null, breakNext: true, composition: null }),
      apply: (tr, prev) => (tr.docChanged ? nextTyping(prev, tr) : prev),
    },
    // The history reads the step boundary from the transaction's metadata as it applies it.
    filterTransaction(tr: Transaction, state: EditorState) {
      if (tr.docChanged && !outsideSteps(tr) && startsStep(undoGroupsKey.getState(state)!, tr)) closeHistory(tr);
      return true;
    },
  });
}
