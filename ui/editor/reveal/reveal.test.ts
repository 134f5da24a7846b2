import { NodeSelection, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { describe, expect, test } from 'vitest';

import { editingKeys } from '../editingKeys';
import { markedMarkdown, markedState } from '../commands/markedDoc';
import { headingMarkerDecorations } from './headingMarker';
import { REVEAL_KEYS, revealDecorations, revealPlugin } from './revealPlugin';

// Documents are Markdown with "‸" for the caret. Keys: "←" "→" arrows, "⌫" Backspace, "⌦" Delete;
// any other character is typed. What the editor shows is the caret's text block with the shown
// delimiters and the heading marker where they are drawn, the caret as "‸" and formulas as ⟨TeX⟩.
const NAMES: Record<string, string> = { '←': 'ArrowLeft', '→': 'ArrowRight', '⌫': 'Backspace', '⌦': 'Delete' };

/** The marked document with its caret placed as a press would place it (the plug-ins see the move). */
function start(markdown: string): EditorState {
  const state = markedState(markdown, [revealPlugin()]);
  return state.applyTransaction(state.tr.setSelection(state.selection)).state;
}

/** The browser's own handling of a key the plug-ins leave alone: one character moved over or deleted. */
function browserKey(state: EditorState, name: string): Transaction {
  const { head } = state.selection;
  const $head = state.doc.resolve(head);
  const step = name === 'ArrowLeft' || name === 'Backspace' ? -1 : 1;
  const next = Math.max($head.start(), Math.min($head.end(), head + step));
  if (name.startsWith('Arrow')) return state.tr.setSelection(TextSelection.create(state.doc, next));
  return state.tr.delete(Math.min(head, next), Math.max(head, next));
}

const editing = editingKeys();

function press(state: EditorState, keys: string): EditorState {
  for (const key of keys) {
    let next: Transaction | null = null;
    const take = (tr: Transaction) => (next = tr);
    const name = NAMES[key];
    if (name) {
      if (!REVEAL_KEYS[name]!(state, take) && !editing[name]?.(state, take)) take(browserKey(state, name));
    } else {
      take(state.tr.insertText(key));
    }
    state = state.applyTransaction(next!).state;
  }
  return state;
}

/** The caret's text block as drawn: text, delimiter widgets and heading marker, caret. */
function shown(state: EditorState): string {
  const { $head } = state.selection;
  const from = $head.start();
  const to = $head.end();
  const widgets = [...revealDecorations(state).find(from, to), ...headingMarkerDecorations(state).find(from, to)].map((d) => ({
    pos: d.from,
    side: (d.spec.side as number) ?? 0,
    text: String(d.spec.delim ?? d.spec.marker),
  }));
  const caret = state.selection.empty ? [{ pos: $head.pos, side: 0, text: '‸' }] : [];
  const items = [...widgets, ...caret];
  let out = '';
  let pos = from;
  const at = (p: number, before: boolean) =>
    items
      .filter((item) => item.pos === p && (before ? item.side < 0 : item.side >= 0))
      .sort((a, b) => a.side - b.side)
      .forEach((item) => (out += item.text));
  $head.parent.forEach((child) => {
    at(pos, true);
    at(pos, false);
    if (child.isText) {
      // Widgets and the caret inside a text node.
      for (let i = 0; i < child.text!.length; i++) {
        if (i > 0) {
          at(pos + i, true);
          at(pos + i, false);
        }
        out += child.text![i];
      }
    } else out += child.type.name === 'mathInline' ? `⟨${child.attrs.value}⟩` : '￼';
    pos += child.nodeSize;
  });
  at(pos, true);
  at(pos, false);
  return out;
}

describe('the delimiters shown at the caret', () => {
  test.each([
    ['inside bold text', 'a **bo‸ld** b', 'a **bo‸ld** b'],
    ['right after a bold run the caret is drawn inside', 'plain **bold**‸', 'plain **bold‸**'],
    ['right before one, inside as well', 'x ‸**bold**', 'x **‸bold**'],
    ['emphasis', '*so‸me*', '*so‸me*'],
    ['strike', '~~gone‸~~ x', '~~gone‸~~ x'],
    ['underline is HTML', '<u>un‸der</u>', '<u>un‸der</u>'],
    ['the shortest run wins', '***a‸** b*', '**a‸** b'],
    ['code with a backtick inside shows two', '``a‸`b``', '``a‸`b``'],
    ['code starting with a backtick gets a blank inside', 'x `` ‸`a ``', 'x `` ‸`a ``'],
    ['code comes before the marks around it', '**a `co‸de` b**', 'a `co‸de` b'],
    ['a formula right before the caret', 'x $a^2$‸ y', 'x $⟨a^2⟩$‸ y'],
    ['a formula right after it', 'x ‸$$a$$ y', 'x ‸$$⟨a⟩$$ y'],
    ['a bracket formula', 'x \\(b\\)‸', 'x \\(⟨b⟩\\)‸'],
    ['plain text shows nothing', 'pl‸ain **b**', 'pl‸ain b'],
    ['the heading marker', '### He‸ad', '###He‸ad'],
    ['the marker before a shown delimiter', '## ‸**Bold** head', '##**‸Bold** head'],
    ['nothing in a code block', '```\n**co‸de**\n```', '**co‸de**'],
  ])('%s', (_name, markdown, expected) => {
    expect(shown(start(markdown))).toBe(expected);
  });

  test('a range selection shows none; a selected formula shows its delimiters', () => {
    const ranged = markedState('**⟦bo⟧ld**', [revealPlugin()]);
    expect(revealDecorations(ranged).find()).toHaveLength(0);
    const state = start('x ‸$a$ y');
    const selected = state.apply(state.tr.setSelection(NodeSelection.create(state.doc, state.selection.head)));
    expect(revealDecorations(selected).find().map((d) => d.spec.delim)).toEqual(['$', '$']);
  });
});

describe('crossing, deleting and typing at shown delimiters', () => {
  test.each([
    // Crossing: the caret stays in the text, only its side of the delimiter changes.
    ['→ at a run’s end crosses the closing delimiter', 'plain **bold**‸', '→', 'plain **bold**‸', null],
    ['← crosses it back', 'plain **bold**‸', '→←', 'plain **bold‸**', null],
    ['→ again moves on', 'a **b**‸cd', '→→', 'a bc‸d', null],
    ['← at a run’s start crosses the opening delimiter', 'x ‸*it*', '←', 'x ‸*it*', null],
    ['inside a run the arrows move', '**b‸old**', '←', '**‸bold**', null],
    ['math is not crossed', 'x $a$‸', '←', 'x ‸$⟨a⟩$', null],
    // Deleting a delimiter dissolves the construct into its source text.
    ['Backspace after a crossed closing delimiter', 'plain **bold**‸', '→⌫', 'plain **bold‸', 'plain \\*\\*bold‸'],
    ['Delete at the end inside', '**bold‸**', '⌦', '**bold‸', '\\*\\*bold‸'],
    ['Backspace at the start inside', 'x ‸**bold**', '⌫', 'x ‸bold**', 'x ‸bold\\*\\*'],
    ['Delete before a crossed opening delimiter', 'x ‸~~gone~~', '←⌦', 'x ‸gone~~', 'x ‸gone\\~\\~'],
    ['Backspace outside a crossed opening delimiter deletes the character before', 'x ‸*it*', '←⌫', 'x‸*it*', 'x‸*it*'],
    ['code keeps its backticks as text', '`code‸`', '⌦', '`code‸', '\\`code‸'],
    ['the marks around stay on the written delimiter', '*a **b‸** c*', '⌦', '*a **b‸ c*', '*a \\*\\*b*‸ *c*'],
    ['Backspace right after a formula', 'x $a^2$‸ y', '⌫', 'x $a^2‸ y', 'x \\$a^2‸ y'],
    ['Delete right before a formula', 'x ‸\\(a\\) y', '⌦', 'x ‸a\\) y', 'x ‸a\\\\) y'],
    // Typing at an edge continues the run; after a crossed delimiter it is typed outside.
    ['typing at a run’s end continues it', 'a **bold**‸', 'er', 'a **bolder‸**', 'a **bolder**‸'],
    ['typing at its start too', 'x ‸*it*', 'sh', 'x *sh‸it*', null],
    ['typing after a crossed delimiter is plain', 'a **bold**‸', '→s', 'a bolds‸', 'a **bold**s‸'],
    ['typing into code at its edge', 'run `ls`‸', ' -l', 'run `ls -l‸`', 'run `ls -l`‸'],
  ])('%s', (_name, markdown, keys, expectedShown, expectedDoc) => {
    const state = press(start(markdown), keys);
    expect(shown(state)).toBe(expectedShown);
    if (expectedDoc !== null) expect(markedMarkdown(state)).toBe(expectedDoc);
  });

  test('a selected formula: Backspace leaves its opening delimiter and value, Delete its value and closing one', () => {
    const at = (state: EditorState) => state.apply(state.tr.setSelection(NodeSelection.create(state.doc, state.selection.head)));
    const backspace = press(at(start('x ‸$$a$$ y')), '⌫');
    expect(markedMarkdown(backspace)).toBe('x \\$\\$a‸ y');
    const del = press(at(start('x ‸$a$ y')), '⌦');
    expect(markedMarkdown(del)).toBe('x ‸a\\$ y');
  });

  test('keys during composition and with modifiers are left to the editor', () => {
    const plugin = revealPlugin();
    let state = start('**bold‸**');
    const view = { editable: true, composing: false, get state() { return state; }, dispatch: (tr: Transaction) => (state = state.apply(tr)) };
    const key = (init: KeyboardEventInit & { keyCode?: number }) => {
      const event = { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, isComposing: false, keyCode: 0, ...init } as KeyboardEvent;
      return plugin.props.handleKeyDown!.call(plugin, view as unknown as EditorView, event);
    };
    expect(key({ key: 'Delete', keyCode: 229 })).toBe(false);
    expect(key({ key: 'Delete', isComposing: true })).toBe(false);
    expect(key({ key: 'Delete', shiftKey: true })).toBe(false);
    expect(markedMarkdown(state)).toBe('**bold**‸');
    expect(key({ key: 'Delete', keyCode: 46 })).toBe(true);
    expect(markedMarkdown(state)).toBe('\\*\\*bold‸');
  });

  test('the crossed state ends when the caret moves away or the run changes', () => {
    let state = press(start('a **bold**‸ and more'), '→');
    expect(shown(state)).toBe('a **bold**‸ and more');
    // An edit elsewhere in the block keeps it: the construct and the caret's edge are the same.
    state = state.applyTransaction(state.tr.insertText('X', 1)).state;
    expect(shown(state)).toBe('Xa **bold**‸ and more');
    state = press(state, '→←');
    expect(shown(state)).toBe('Xa **bold‸** and more');
  });
});
