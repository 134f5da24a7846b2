import { baseKeymap, chainCommands, selectAll } from 'prosemirror-commands';
import type { Slice } from 'prosemirror-model';
import { history, redo, undo } from 'prosemirror-history';
import { AllSelection, EditorState, TextSelection, type Command, type Transaction } from 'prosemirror-state';
import { DecorationSet, type Decoration } from 'prosemirror-view';
import { describe, expect, test } from 'vitest';

import type { Highlighting } from '../preview/highlighting';
import { codeHighlightPlugin } from './blocks/highlightPlugin';
import { wikiPlugin } from './blocks/wikiPlugin';

import { moveTopBlock } from './blockHandle';
import { formatCommand, type FormatAction } from './commands/index';
import { markedMarkdown, markedState } from './commands/markedDoc';
import { editingKeys } from './editingKeys';
import { replaceAll, setQuery } from './find/richFinder';
import { richFindPlugin } from './find/richFind';
import { parseClipboardText } from './clipboard';
import { typedTextRule } from './inputRules';
import { richKeys } from './richKeymap';
import { FlatDocuments, isSection, isSectioned, sectionPlugin, toFlatPos, toViewDocument, toViewPos, topBlockAt, unwrapSections } from './sections';

/*
 * Every editing path on a long document, whose editor state holds its blocks in sections, must
 * give the flat document that the same path gives on the flat document. Each case puts a small
 * marked snippet ("‸" caret, "⟦" "⟧" selection) into a long run of paragraphs, where a section
 * boundary falls right before its first block or right after it, runs the same steps on both
 * forms and compares the results as marked Markdown.
 */

const SIZE = 64;
const filler = (from: number, count: number) => Array.from({ length: count }, (_, i) => `p${from + i}`).join('\n\n');

/** Where the snippet sits: its first block opens a section, or closes the section before one. */
type Boundary = 'before' | 'after';

function longMarkdown(snippet: string, boundary: Boundary): string {
  const before = 3 * SIZE - (boundary === 'before' ? 0 : 1);
  return `${filler(0, before)}\n\n${snippet}\n\n${filler(before, 300)}`;
}

/** The sectioned form of a flat state, its selection settled as the editor settles it (the section plugin moves boundaries away from it). */
function sectionedState(flat: EditorState): EditorState {
  const doc = toViewDocument(flat.doc, SIZE);
  expect(isSectioned(doc)).toBe(true);
  const state = EditorState.create({ doc, plugins: [history(), sectionPlugin(), richFindPlugin()] });
  const { anchor, head } = flat.selection;
  return state.apply(state.tr.setSelection(TextSelection.create(doc, toViewPos(doc, anchor), toViewPos(doc, head))));
}

const flats = new FlatDocuments();

/** The state with its document and selection in flat form. */
function flatStateOf(state: EditorState): EditorState {
  if (!isSectioned(state.doc)) return state;
  const doc = flats.flat(state.doc);
  const { anchor, head } = state.selection;
  const selection = state.selection instanceof AllSelection ? new AllSelection(doc) : TextSelection.create(doc, toFlatPos(state.doc, anchor), toFlatPos(state.doc, head));
  return EditorState.create({ doc, selection });
}

/** The editor's key bindings for one key, in the editor's order. */
const KEYS: Record<string, Command> = {
  '⏎': chainCommands(editingKeys().Enter!, richKeys().Enter!, baseKeymap.Enter!),
  '⌫': chainCommands(editingKeys().Backspace!, baseKeymap.Backspace!),
  '⇥': editingKeys().Tab!,
};

type Step = string | { format: FormatAction } | { paste: string } | { move: [index: number, boundary: number] } | 'copy-paste' | 'undo' | 'redo' | 'select-all';

/** What the editor does with a paste: the text parsed in the caret's context, sections taken out of the slice. */
function paste(state: EditorState, slice: Slice): Transaction {
  return state.tr.replaceSelection(unwrapSections(slice)).scrollIntoView();
}

/** Runs `steps` as the editor would: typed characters through the live rules, keys, format actions, history. */
function run(initial: EditorState, steps: readonly Step[]): EditorState {
  let state = initial;
  const apply = (tr: Transaction) => (state = state.apply(tr));
  for (const step of steps) {
    if (typeof step === 'object' && 'paste' in step) apply(paste(state, parseClipboardText(step.paste, state.selection.$from)));
    else if (typeof step === 'object' && 'move' in step) moveTopBlock(...step.move)(state, apply);
    else if (typeof step === 'object') formatCommand(step.format)(state, apply);
    else if (step === 'copy-paste') {
      // The selection copied, then pasted after itself.
      const copied = state.doc.slice(state.selection.from, state.selection.to);
      apply(paste(state.apply(state.tr.setSelection(TextSelection.create(state.doc, state.selection.to))), copied));
    }
    else if (step === 'undo') undo(state, apply);
    else if (step === 'redo') redo(state, apply);
    else if (step === 'select-all') selectAll(state, apply);
    else {
      for (const key of step) {
        if (KEYS[key]) {
          KEYS[key]!(state, apply);
          continue;
        }
        const { from, to } = state.selection;
        apply(typedTextRule(state, from, to, key) ?? state.tr.insertText(key, from, to));
      }
    }
    state.doc.check();
  }
  return state;
}

/** The snippet of `markdown` (the filler paragraphs dropped) as marked Markdown. */
function snippetOf(state: EditorState): string {
  return markedMarkdown(flatStateOf(state))
    .split('\n\n')
    .filter((part) => !/^p\d+$/.test(part))
    .join('\n\n');
}

function bothForms(snippet: string, boundary: Boundary, steps: readonly Step[]): { flat: string; sectioned: string; state: EditorState } {
  const flat = markedState(longMarkdown(snippet, boundary), [history(), richFindPlugin()]);
  const sectioned = run(sectionedState(flat), steps);
  return { flat: snippetOf(run(flat, steps)), sectioned: snippetOf(sectioned), state: sectioned };
}

const cases: [name: string, snippet: string, steps: Step[]][] = [
  ['heading toggle', 'ti‸tle', [{ format: 'heading-2' }]],
  ['heading toggle and back', '## ti‸tle', [{ format: 'heading-2' }]],
  ['quote over two blocks', '⟦one\n\ntwo⟧', [{ format: 'quote' }]],
  ['bullet list over two blocks', '⟦one\n\ntwo⟧', [{ format: 'bullet-list' }]],
  ['task list over two blocks', '⟦one\n\n## two⟧', [{ format: 'task-list' }]],
  ['code block over two blocks', 'ke⟦ep one\n\ntw⟧o', [{ format: 'code-block' }]],
  ['table insert', 'te‸xt', [{ format: 'table' }, 'a']],
  ['horizontal rule insert', 'te‸xt', [{ format: 'rule' }, 'b']],
  ['"- " starts a list', '‸x', ['- ']],
  ['"> " quotes', '‸x', ['> ']],
  ['a fence and Enter make a code block', 'x‸', ['⏎```js⏎let a']],
  ['"---" and Enter make a rule', 'x‸', ['⏎---⏎after']],
  ['pipe lines and Enter make a table', 'x‸', ['⏎| a | b |⏎| - | - |⏎']],
  ['Enter splits, Backspace joins again', 'one‸two', ['⏎', '⌫']],
  ['Backspace at a block start joins it to the block before', 'one\n\n‸two', ['⌫']],
  ['Backspace twice joins across two blocks', 'one\n\n\n\n‸two', ['⌫⌫']],
  ['Enter in an empty item leaves the list', '- a\n- ‸', ['⏎']],
  ['Tab nests an item', '- a\n- b‸', ['⇥']],
  ['typing, a command, then undo of both', 'te‸xt', ['abc', { format: 'quote' }, 'undo', 'undo']],
  ['undo then redo', 'te‸xt', ['abc', { format: 'bullet-list' }, 'undo', 'redo']],
  ['a reference link typed on space finds its definition', '[r]: https://a.test\n\nsee ‸', ['[x][r] ']],
  ['a footnote reference typed on space finds its definition', '[^n]: a note\n\nsee ‸', ['x [^n] ']],
  ['pasting blocks', 'te‸xt', [{ paste: '# Head\n\n- a\n- b\n\nlast' }]],
  ['pasting inline text', 'te‸xt', [{ paste: 'plain *words*' }]],
  ['copying blocks across a boundary and pasting them', 'o⟦ne\n\ntw⟧o', ['copy-paste']],
];

describe('editing a sectioned document gives what editing the flat one gives', () => {
  test.each(cases.flatMap(([name, snippet, steps]) => (['before', 'after'] as const).map((b) => [`${name} (${b} a boundary)`, snippet, steps, b] as const)))(
    '%s',
    (_name, snippet, steps, boundary) => {
      const { flat, sectioned, state } = bothForms(snippet, boundary, steps);
      expect(sectioned).toBe(flat);
      expect(isSectioned(state.doc)).toBe(true);
    },
  );
});

describe('selections wider than a few sections', () => {
  // From p10 to p300: five sections and more apart, so the command joins them first.
  const wide = (text: string) => text.replace('p10', '⟦p10').replace(/\bp300\b/, 'p300⟧');

  test.each<FormatAction>(['quote', 'bullet-list', 'task-list', 'heading-3', 'code-block', 'paragraph'])('%s', (action) => {
    const flat = markedState(wide(longMarkdown('x', 'before')), [history()]);
    const sectioned = run(sectionedState(flat), [{ format: action }]);
    expect(markedMarkdown(flatStateOf(sectioned))).toBe(markedMarkdown(run(flat, [{ format: action }])));
    // Undo gives the document back; once the selection is gone, the joined sections are split again.
    expect(flats.flat(run(sectioned, ['undo']).doc).eq(flat.doc)).toBe(true);
    const collapsed = sectioned.apply(sectioned.tr.setSelection(TextSelection.atStart(sectioned.doc)));
    if (isSectioned(collapsed.doc)) collapsed.doc.forEach((section) => expect(section.childCount).toBeLessThanOrEqual(2 * SIZE));
  });

  test('copying blocks of many sections and pasting them gives blocks, not sections', () => {
    const flat = markedState(wide(longMarkdown('x', 'before')), [history()]);
    const sectioned = run(sectionedState(flat), ['copy-paste']);
    expect(markedMarkdown(flatStateOf(sectioned))).toBe(markedMarkdown(run(flat, ['copy-paste'])));
  });

  test.each([
    ['down into another section', 10, 300],
    ['up into another section', 300, 10],
    ['to the end', 0, 493],
    ['the last to the top', 492, 0],
  ])('a block moved by its handle %s', (_name, index, boundary) => {
    const flat = markedState(longMarkdown('x', 'before'), [history()]);
    const steps: Step[] = [{ move: [index, boundary] }];
    const sectioned = run(sectionedState(flat), steps);
    expect(markedMarkdown(flatStateOf(sectioned))).toBe(markedMarkdown(run(flat, steps)));
    expect(flats.flat(run(sectioned, ['undo']).doc).eq(flat.doc)).toBe(true);
  });

  test('select all and delete leaves one empty paragraph; select all and a list makes one list', () => {
    const flat = markedState(longMarkdown('x', 'before'), [history()]);
    for (const steps of [['select-all', '⌫'], ['select-all', { format: 'bullet-list' }]] as Step[][]) {
      const sectioned = run(sectionedState(flat), steps);
      expect(markedMarkdown(flatStateOf(sectioned))).toBe(markedMarkdown(run(flat, steps)));
      expect(flats.flat(sectioned.doc).content.content.some(isSection)).toBe(false);
    }
  });
});

describe('find and replace on a sectioned document', () => {
  test('matches, the block a match shows, and replace all are those of the flat document', () => {
    const markdown = longMarkdown('one needle\n\ntwo needle', 'after').replace('p5\n', 'p5 needle\n').replace('p400', 'p400 needle');
    const flat = markedState(markdown, [history(), richFindPlugin()]);
    const sectioned = sectionedState(flat);
    const found = setQuery(sectioned, 'needle', { caseSensitive: false });
    const flatFound = setQuery(flat, 'needle', { caseSensitive: false });
    const next = sectioned.apply(found);
    // The first match is selected in its own block.
    expect(toFlatPos(next.doc, next.selection.from)).toBe(flat.apply(flatFound).selection.from);
    expect(topBlockAt(next.doc, next.selection.from)).toBe(5);
    const replaced = next.apply(replaceAll(next, 'pin')!.tr);
    expect(markedMarkdown(flatStateOf(replaced)).replace(/[‸⟦⟧]/g, '')).toBe(markedMarkdown(flat).replace(/[‸⟦⟧]/g, '').replaceAll('needle', 'pin'));
    expect(isSectioned(replaced.doc)).toBe(true);
  });
});

describe('decorations on a sectioned document', () => {
  // Every word of a code block is a keyword; wiki links and tags come from the text itself.
  const highlighting = {
    now: (_lang: string, text: string) => [...text.matchAll(/\w+/g)].map((m) => ({ from: m.index!, to: m.index! + m[0].length, kind: 'keyword' })),
    highlight: async () => [],
  } as unknown as Highlighting;
  const wiki = { t: (key: string) => key, imageUrl: async (src: string) => src, openNote: () => {} };

  /** Every decoration of the state's plugins, at flat positions. */
  function decorations(state: EditorState): string[] {
    const out: string[] = [];
    for (const plugin of state.plugins) {
      const set = plugin.props.decorations?.call(plugin, state);
      if (!(set instanceof DecorationSet)) continue;
      set.find().forEach((d: Decoration) => out.push(`${toFlatPos(state.doc, d.from)}-${toFlatPos(state.doc, d.to)} ${(d as unknown as { type: { attrs?: { class?: string } } }).type.attrs?.class}`));
    }
    return out.sort();
  }

  test('code colours, wiki links and tags sit where they sit in the flat document, also after typing beside a boundary', () => {
    const snippet = '```js\nlet a = b‸\n```\n\nsee [[Note]] and #tag';
    for (const boundary of ['before', 'after'] as const) {
      const flat = markedState(longMarkdown(snippet, boundary), [codeHighlightPlugin(highlighting), wikiPlugin(wiki)]);
      const view = toViewDocument(flat.doc, SIZE);
      let sectioned = EditorState.create({ doc: view, plugins: [sectionPlugin(), codeHighlightPlugin(highlighting), wikiPlugin(wiki)] });
      sectioned = sectioned.apply(sectioned.tr.setSelection(TextSelection.create(view, toViewPos(view, flat.selection.head))));
      expect(decorations(sectioned)).toEqual(decorations(flat));
      expect(decorations(flat).length).toBe(5);
      const typed = (state: EditorState) => state.apply(state.tr.insertText(' cd [[Other]]'));
      expect(decorations(typed(sectioned))).toEqual(decorations(typed(flat)));
    }
  });
});
