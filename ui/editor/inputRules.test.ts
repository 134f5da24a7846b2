import { history, undo } from 'prosemirror-history';
import { splitBlock } from 'prosemirror-commands';
import type { EditorState, Transaction } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { markedMarkdown, markedState } from './commands/markedDoc';
import { lowerHeadingOnBackspace, markdownEnterRules, quoteKindOf, quotePair, typedTextRule } from './inputRules';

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
    ['inline math with a blank inside its dollars stays text', '‸', 'so $ x$ ', 'so \\$ x\\$ ‸'],
    ['a quote marker in a table cell stays text', '| a |\n| - |\n| ‸ |', '> x', '| a    |\n| ---- |\n| > x‸ |'],
    ['a heading marker in a table cell stays text', '| a |\n| - |\n| ‸ |', '# x', '| a    |\n| ---- |\n| # x‸ |'],
    ['an inline link on space', '‸', 'see [the site](https://a.test) ', 'see [the site](https://a.test)‸'],
    ['an autolink keeps trailing punctuation plain', '‸', 'at www.a.test. ', 'at [www.a.test](http://www.a.test).‸'],
    ['an autolink need not follow a blank', '‸', 'see (https://a.test) ', 'see (<https://a.test>)‸'],
    ['an inline link with text after it stays text', '‸', '[a](https://a.test)x ', '\\[a]\\(https\\://a.test)x ‸'],
    ['"#" at the very start of a heading raises it', '## ‸Head', '#', '### ‸Head'],
    ['nothing runs inside a code block', '```\n‸\n```', '## **a**', '```\n## **a**‸\n```'],
  ])('%s', (_name, before, keys, after) => {
    expect(typed(before, keys)).toBe(after);
  });

  test.each([
    ['a full reference link whose definition exists', '‸\n\n[r]: https://a.test', 'see [the site][r] ', 'see [the site][r]‸\n\n[r]: https://a.test', 'link'],
    ['a collapsed reference, matched without case', '‸\n\n[Site]: https://a.test', '[site][] ', '[site][]‸\n\n[Site]: https://a.test', 'link'],
    ['a reference image', '‸\n\n[pic]: b.png', '![a cat][pic] ', '![a cat][pic]‸\n\n[pic]: b.png', 'image'],
    ['a footnote, numbered by the order of the definitions', '‸\n\n[^a]: first\n\n[^b]: second', 'x [^b] ', 'x [^b]‸\n\n[^a]: first\n\n[^b]: second', 'footnote'],
    ['a definition inside a quote counts', '‸\n\n> [r]: https://a.test', '[x][r] ', '[x][r]‸\n\n> [r]: https://a.test', 'link'],
    ['an image tag', '‸', '<img src="a.png"> ', '<img src="a.png">‸', 'image'],
  ])('%s becomes a chip on space', (_name, before, keys, after, kind) => {
    const state = type(before, keys);
    expect(markedMarkdown(state)).toBe(after);
    const chips: unknown[] = [];
    state.doc.firstChild!.forEach((node) => node.type.name === 'rawInline' && chips.push(node.attrs.preview));
    expect(chips).toHaveLength(1);
    expect(chips[0]).toMatchObject({ kind });
    if (kind === 'footnote') expect(chips[0]).toMatchObject({ number: 2 });
  });

  test.each([
    ['a reference without a definition stays text', '‸', 'see [x][r] '],
    ['a footnote without a definition stays text', '‸\n\n[r]: https://a.test', 'x [^r] '],
    ['a reference not after white space stays text', '‸\n\n[r]: https://a.test', 'a[x][r] '],
    ['an HTML tag other than an image stays text', '‸', '<b> '],
    ['a span of HTML stays text', '‸', '<span>hi</span> '],
  ])('%s', (_name, before, keys) => {
    const state = type(before, keys);
    let raw = 0;
    state.doc.descendants((node) => void (node.type.name === 'rawInline' && raw++));
    expect(raw).toBe(0);
    expect(state.doc.firstChild!.textContent).toBe(keys);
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
    ['a math block between "\\[" and "\\]" lines', '‸', '\\[⏎x^2⏎\\]⏎', '\\[\nx^2\n\\]\n\n‸'],
    ['a math block on one "\\[…\\]" line', 'before\n\n‸', '\\[x^2\\]⏎', 'before\n\n\\[\nx^2\n\\]\n\n‸'],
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

  /**
   * Commits from an input method after its quote key: each is the committed text and the key's
   * Shift state (null when no key event was seen). `composed` commits arrive in the document
   * first and are replaced there; direct ones replace the selection. (The caret marker is plain
   * text, so inside a formatted run it prints as two runs around it.)
   */
  function commit(markdown: string, commits: readonly (readonly [string, boolean | null])[], composed: boolean): string {
    let state = markedState(markdown, [history()]);
    for (const [text, shift] of commits) {
      const kind = quoteKindOf(text, shift);
      let { from, to } = state.selection;
      if (composed) {
        state = state.apply(state.tr.insertText(text, from, to));
        ({ from } = state.selection);
        from -= text.length;
        to = state.selection.to;
      }
      const tr = kind ? quotePair(state, from, to, kind, composed || from === to) : null;
      if (tr) state = state.apply(tr);
      else if (!composed) state = state.apply(state.tr.insertText(text, from, to));
    }
    return markedMarkdown(state);
  }

  describe.each([
    ['committed directly', false],
    ['composed', true],
  ])('the quote key through an input method, %s', (_how, composed) => {
    test.each([
      ['Shift gives a pair of double quotes', 'Said ‸', [['“', true]], 'Said “‸”'],
      ['without Shift a pair of single quotes', 'Said ‸', [['‘', false]], 'Said ‘‸’'],
      ['the key decides, not the character the input method chose', '‸', [['"', false]], '‘‸’'],
      ['without a key event the character decides', '‸', [['”', null]], '“‸”'],
      ['the closing key steps over the closing quote', '“hi‸”', [['”', true]], '“hi”‸'],
      ['a closing quote of the other kind is not stepped over', '“hi‸”', [['’', false]], '“hi‘‸’”'],
      ['inside strong text the pair is strong too', '**bo‸ld**', [['“', true]], '**bo“**‸**”ld**'],
      ['a committed text that is no quote stays as it is', 'a‸', [['好', true]], 'a好‸'],
      ['in inline code the quote stays plain', '`co‸de`', [['"', true]], '`co"`‸`de`'],
      ['in a code block the quote stays plain', '```\nx‸\n```', [["'", false]], "```\nx'‸\n```"],
    ] as const)('%s', (_name, before, commits, after) => {
      expect(commit(before, commits, composed)).toBe(after);
    });
  });

  test('a direct commit over a selection replaces it by the pair', () => {
    expect(commit('a ⟦word⟧ b', [['“', true]], false)).toBe('a “‸” b');
  });

  test('a conversion is one undo step that brings the typed text back', () => {
    let state = type('‸', '## ');
    expect(markedMarkdown(state)).toBe('## ‸');
    undo(state, (tr) => (state = state.apply(tr)));
    expect(markedMarkdown(state)).not.toBe('## ‸');
  });
});
