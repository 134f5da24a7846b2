import { describe, expect, test } from 'vitest';

import { applyTextChanges } from '../editor/find/sourceFind';
import { markedState } from '../editor/commands/markedDoc';
import { FindBar, offersReplace, showsReadonlyHint } from './findBar';
import { toolStates } from './formatTools';
import type { EditMode } from './modes';
import type { SourceEditorHandle } from './SourceEditor';

/** A find bar over a source text, the source editor stood in for by the text and a selection. */
function sourceBar(text: string, mode: EditMode = 'source') {
  const doc = { text, selection: { start: 0, end: 0 }, statuses: [] as unknown[] };
  const source = {
    selectionRange: () => doc.selection,
    replaceRanges: (changes: { from: number; to: number; insert: string }[]) => (doc.text = applyTextChanges(doc.text, changes)),
    focus: () => undefined,
  } as unknown as SourceEditorHandle;
  const bar = new FindBar({
    mode: () => mode,
    focusedPane: () => 'source',
    hasDocument: () => true,
    rich: () => null,
    source: () => source,
    sourceText: () => doc.text,
    setStatus: (key, vars) => doc.statuses.push({ key, vars }),
  });
  return { bar, doc };
}

describe('the find bar over the source editor', () => {
  test('with 3 matches and the second active, replacing it leaves 2 with the second (former third) active', () => {
    const { bar, doc } = sourceBar('one cat\ntwo cat\nthree cat\n');
    bar.open(true);
    bar.setQuery('cat');
    bar.step(1);
    expect(bar.value.get().status).toEqual({ active: 2, total: 3 });
    bar.setReplacement('dog');
    bar.replace();
    expect(doc.text).toBe('one cat\ntwo dog\nthree cat\n');
    expect(bar.value.get().status).toEqual({ active: 2, total: 2 });
    expect(bar.value.get().sourceReveal).toEqual({ from: 22, to: 25 });
  });

  test('replace all in one change, with the count in the status', () => {
    const { bar, doc } = sourceBar('a b a b a');
    bar.open(true);
    bar.setQuery('A');
    bar.setReplacement('x');
    bar.replaceAll();
    expect(doc.text).toBe('x b x b x');
    expect(doc.statuses).toEqual([{ key: 'find.replacedAll', vars: { count: 3 } }]);
  });

  test('the selection seeds the query; closing remembers it for the next opening', () => {
    const { bar, doc } = sourceBar('find me here');
    doc.selection = { start: 5, end: 7 };
    bar.open(false);
    expect(bar.value.get().query).toBe('me');
    bar.close();
    doc.selection = { start: 0, end: 0 };
    bar.open(false);
    expect(bar.value.get()).toMatchObject({ open: true, query: 'me', status: { active: 1, total: 1 } });
  });

  test('browse mode has no replace row and shows the hint; a task filter without a query has none either', () => {
    const browsing = sourceBar('- [ ] a', 'browse').bar;
    browsing.open(true);
    const state = browsing.value.get();
    expect([offersReplace(state, 'browse'), showsReadonlyHint(state, 'browse')]).toEqual([false, true]);
    const { bar } = sourceBar('- [ ] a\n- [x] b');
    bar.open(true);
    bar.setTasks({ done: false, todo: true });
    expect(offersReplace(bar.value.get(), 'edit')).toBe(false);
    expect(bar.value.get().status.total).toBe(1);
  });
});

describe('toolbar states', () => {
  const rich = markedState('**bo‸ld**');
  test.each<[string, Parameters<typeof toolStates>[0], Record<string, { enabled: boolean; active: boolean }>]>([
    ['no document: nothing', { hasDocument: false, mode: 'edit', rich: null }, { bold: { enabled: false, active: false }, find: { enabled: false, active: false } }],
    ['edit mode: from the dry runs', { hasDocument: true, mode: 'edit', rich }, { bold: { enabled: true, active: true }, para: { enabled: false, active: true }, undo: { enabled: true, active: false } }],
    ['source mode: no formatting', { hasDocument: true, mode: 'source', rich }, { bold: { enabled: false, active: false }, find: { enabled: true, active: false } }],
  ])('%s', (_name, input, expected) => {
    expect(toolStates(input)).toMatchObject(expected);
  });
});
