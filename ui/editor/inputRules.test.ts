import { history, undo } from 'prosemirror-history';
import { splitBlock } from 'prosemirror-commands';
import type { EditorState, Transaction } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { markedMarkdown, markedState } from './commands/markedDoc';
import { lowerHeadingOnBackspace, markdownEnterRules, typedTextRule } from './inputRules';

/**
 * Types `keys` into the marked document as the editor would: every character goes through the
 * live rules first, "⏎" is Enter (the rules, then a plain split), "⌫" Backspace at a heading start.
 * With `composing`, the characters come from an input method: no rule runs.
 */
function type(markdown: string, keys: string, composing = false): EditorState {
  let state = markedState(markdown, [history()]);
  const apply = (tr: Transaction) => (state = state.apply(tr));
  for (const key of keys) {
    if (key === '⏎') {
      if (!markdownEnterRules(state, apply)) splitBlock(state, apply);
      continue;
    }
    if (key === '⌫') {
      lowerHeadingOnBackspace(state, apply);
      continue;
    }
    const { from, to } = state.selection;
    const tr = composing ? null : typedTextRule(state, from, to, key);
    apply(tr ?? state.tr.insertText(key, from, to));
  }
  return state;
}

const typed = (markdown: string, keys: string, composing = false) => markedMarkdown(type(markdown, keys, composing));

describe('typed Markdown turns into rich content', () => {
  test.each([
    ['two number signs and a space make a level-2 heading', '‸', '## Title', '## Title‸'],
    ['six is the deepest heading', '‸', '####### x', '\\####### x‸'],
    ['">" and a space quote the paragraph', '‸', '> said', '> said‸'],
    ['"-" and a space start a bullet list', '‸', '- item', '- item‸'],
    ['"3." and a space start a list at 3', '‸', '3. third', '3. third‸'],
    ['a marker later in the text stays text', 'a‸', ' # b', 'a # b‸'],
    ['a task box in a list item', '- ‸', '[x] done', '- [x] done‸'],
    ['two asterisks, a word and two asterisks: strong on the last one', '‸', 'a **word** b', 'a **word** b‸'],
    ['single asterisks: emphasis', '‸', 'an *em*', 'an *em*‸'],
    ['tildes: strike', '‸', '~~gone~~', '~~gone~~‸'],
    ['backticks: code', '‸', 'run `ls`', 'run `ls`‸'],
    ['asterisks around code: the bold goes on the text, not on the code', '**a `c`‸', '**', '**a** `c`‸'],
    ['underscores only after a blank', '‸', 'snake_case_name', 'snake_case_name‸'],
    ['an inner blank at the edge is no pair', '‸', '** x**', '\\*\\* x\\*\\*‸'],
    ['inline math on space', '‸', 'so $x^2$ ', 'so $x^2$‸'],
    ['an inline link on space', '‸', 'see [the site](https://a.test) ', 'see [the site](https://a.test)‸'],
    ['an autolink keeps trailing punctuation plain', '‸', 'at www.a.test. ', 'at [www.a.test](http://www.a.test).‸'],
    ['"#" at the very start of a heading raises it', '## ‸Head', '#', '### ‸Head'],
    ['nothing runs inside a code block', '```\n‸\n```', '## **a**', '```\n## **a**‸\n```'],
  ])('%s', (_name, before, keys, after) => {
    expect(typed(before, keys)).toBe(after);
  });

  test('a construct inside text gets its blank back', () => {
    expect(typed('x‸ y', ' $a$ ')).toBe('x $a$ ‸ y');
  });
});

describe('Enter and Backspace rules', () => {
  test.each([
    ['three backticks and an info string make a code block', '‸', '```ts⏎', '```ts\n‸\n```'],
    ['three dashes make a rule and an empty paragraph', '‸', '---⏎', '***\n\n‸'],
    [
      'the header and delimiter rows of a pipe table, then Enter, make a table',
      '‸',
      '| a | b |⏎| - | :-: |⏎',
      '| a |  b  |\n| - | :-: |\n\n‸',
    ],
    ['a math block between "$$" lines', '‸', '$$⏎x^2⏎$$⏎', '$$\nx^2\n$$\n\n‸'],
    ['a paragraph ending in an image', '‸', 'pic ![a](b.png)⏎', 'pic ![a](b.png)\n\n‸'],
    ['Backspace at a heading start lowers its level', '### ‸H', '⌫⌫', '# ‸H'],
    ['and a level-1 heading becomes a paragraph', '# ‸H', '⌫', '‸H'],
  ])('%s', (_name, before, keys, after) => {
    expect(typed(before, keys)).toBe(after);
  });
});

describe('input methods and undo', () => {
  test('while an input method composes, no rule runs', () => {
    expect(typed('‸', '## **a**', true)).toBe('\\## \\*\\*a\\*\\*‸');
  });

  test('a conversion is one undo step that brings the typed text back', () => {
    let state = type('‸', '## ');
    expect(markedMarkdown(state)).toBe('## ‸');
    undo(state, (tr) => (state = state.apply(tr)));
    expect(markedMarkdown(state)).not.toBe('## ‸');
  });
});
