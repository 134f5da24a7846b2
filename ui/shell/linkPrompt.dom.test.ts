import { history, undo } from 'prosemirror-history';
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { describe, expect, it, vi } from 'vitest';

import { plainMarkdown } from '../editor/commands/markedDoc';
import type { RichEditorHandle } from '../editor/RichEditor';
import { mountMarkdown, useTestViews } from '../editor/testViews';
import { DEFAULT_BINDINGS } from '../settings/shortcuts';
import { EditingCommands, type EditingHooks } from './editing';
import { ShellPrompts } from './shellPrompts';

useTestViews();

/** The editing commands over `view`, with a link prompt the test answers. */
function editingOver(view: EditorView) {
  let answer: (text: string | null) => void = () => undefined;
  const asked: string[] = [];
  const status = vi.fn();
  const hooks: EditingHooks = {
    mode: () => 'edit',
    focusedPane: () => 'wysiwyg',
    hasDocument: () => true,
    rich: () => ({ view: () => view }) as unknown as RichEditorHandle,
    source: () => null,
    sourceText: () => null,
    setStatus: status,
    bindings: () => DEFAULT_BINDINGS,
    noteNames: () => [],
    label: (key) => key,
    askLinkTarget: (preset) => {
      asked.push(preset);
      return new Promise((resolve) => (answer = resolve));
    },
    readClipboardText: async () => null,
  };
  return { editing: new EditingCommands(hooks), asked, status, answer: async (text: string | null) => (answer(text), await Promise.resolve()) };
}

/** "a word here" with "word" selected. */
function wordSelected() {
  const view = mountMarkdown('a word here\n', { plugins: [history()] });
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3, 7)));
  return view;
}

describe('the link prompt of the rich editor', () => {
  it('links the selection to the trimmed answer in one undo step, keeping the selection', async () => {
    const view = wordSelected();
    const { editing, asked, answer } = editingOver(view);
    expect(editing.format('link')).toBe(true);
    expect(asked).toEqual(['https://']);
    expect(plainMarkdown(view.state.doc)).toBe('a word here');
    await answer('  https://x.test/  ');
    expect(plainMarkdown(view.state.doc)).toBe('a [word](https://x.test/) here');
    expect([view.state.selection.from, view.state.selection.to]).toEqual([3, 7]);
    undo(view.state, view.dispatch);
    expect(plainMarkdown(view.state.doc)).toBe('a word here');
  });

  it.each([
    ['a cancelled prompt', null],
    ['an answer for a document that changed meanwhile', 'https://x.test/'],
  ])('%s changes nothing', async (name, text) => {
    const view = wordSelected();
    const { editing, answer } = editingOver(view);
    editing.format('link');
    if (text !== null) view.dispatch(view.state.tr.insertText('!', 1));
    const before = plainMarkdown(view.state.doc);
    await answer(text);
    expect(plainMarkdown(view.state.doc), name).toBe(before);
  });
});

describe('the text prompt', () => {
  it('answers the text confirmed, null when cancelled or replaced by another prompt', async () => {
    const prompts = new ShellPrompts(() => undefined);
    const confirmed = prompts.askText('Link URL', 'https://');
    expect(prompts.current()).toEqual({ kind: 'text', title: 'Link URL', preset: 'https://' });
    prompts.answer('confirm', 'https://x.test/');
    expect(await confirmed).toBe('https://x.test/');
    expect(prompts.current()).toBeNull();

    const cancelled = prompts.askText('Link URL', '');
    prompts.answer('cancel');
    expect(await cancelled).toBeNull();

    const replaced = prompts.askText('Link URL', '');
    const unsaved = prompts.ask({ kind: 'unsaved', name: 'a.md' });
    expect(await replaced).toBeNull();
    prompts.answer('save');
    expect(await unsaved).toBe('save');
  });
});
