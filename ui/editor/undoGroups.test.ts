import { history, undo } from 'prosemirror-history';
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { markedMarkdown, markedState } from './commands/markedDoc';
import { joinUndoStep, UNDO_GROUP_DELAY, undoGroupsPlugin } from './undoGroups';

/**
 * Runs `steps` on the marked document, then undoes once per entry of `undos` and checks the
 * document after each. Steps: text is typed at the caret (one transaction per character),
 * "⚡x" inserts "x" at once, "←" moves the caret one back, "⌫" deletes the character before it,
 * "📋x" pastes "x", "⏳" lets ten seconds pass, "🔗" turns the character before the caret into
 * "<>" as a change that finishes the one before it.
 */
function undoTrail(markdown: string, steps: readonly string[]): string[] {
  let state: EditorState = markedState(markdown, [history({ newGroupDelay: UNDO_GROUP_DELAY }), undoGroupsPlugin()]);
  let clock = Date.now();
  const apply = (tr: Transaction) => (state = state.apply(tr.setTime(clock)));
  for (const step of steps) {
    const { from } = state.selection;
    if (step === '⏳') clock += 10_000;
    else if (step === '←') apply(state.tr.setSelection(TextSelection.create(state.doc, from - 1)));
    else if (step === '⌫') apply(state.tr.delete(from - 1, from));
    else if (step === '🔗') apply(joinUndoStep(state.tr.insertText('<>', from - 1, from)));
    else if (step.startsWith('⚡')) apply(state.tr.insertText(step.slice(1)));
    else if (step.startsWith('📋')) apply(state.tr.insertText(step.slice(2)).setMeta('paste', true).setMeta('uiEvent', 'paste'));
    else for (const ch of step) apply(state.tr.insertText(ch));
  }
  const trail: string[] = [];
  while (undo(state, apply)) trail.push(markedMarkdown(state));
  return trail;
}

describe('undo steps by words', () => {
  test.each([
    ['each word with its blank is a step', '‸', ['hello world'], ['hello ‸', '‸']],
    // Right before the last insertion: the history alone would count that as adjacent.
    ['typing anywhere but where the last insertion ended starts a step', 'ab‸', ['x', '←', 'y'], ['ab‸x', 'ab‸']],
    ['text inserted at once across a blank starts a step', 'a‸', ['b', '⚡ c d', 'e'], ['ab‸', 'a‸']],
    ['a change that finishes the one before it is undone with it', 'a‸', [' b', '🔗'], ['a ‸', 'a‸']],
    ['slow typing of one word stays one step', 'a‸', ['b', '⏳', 'c'], ['a‸']],
    ['a paste is a step of its own, and so is the typing after it', 'a‸', ['b', '📋pasted', 'c'], ['abpasted‸', 'ab‸', 'a‸']],
    ['a deletion is a step, and the typing after it another', 'abc‸', ['d', '⌫', 'e'], ['abc‸', 'abcd‸', 'abc‸']],
  ])('%s', (_name, before, steps, trail) => {
    expect(undoTrail(before, steps)).toEqual(trail);
  });
});
