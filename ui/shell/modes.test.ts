import { describe, expect, it } from 'vitest';

import {
  applySourceToRich,
  forceSourceMode,
  handsOverSource,
  initialModeState,
  loadDocument,
  modeButtons,
  panesOf,
  refreshSourceFromRich,
  richEdited,
  richModeOf,
  sourceEdited,
  sourceMarkdown,
  switchMode,
  switchRefusal,
  toggleTarget,
  type EditMode,
  type ModeState,
  type SwitchEnv,
} from './modes';

const ENTITY = '&#x20;';

/** A scripted shell: records the calls the transitions make. */
function fakeEnv(overrides: Partial<SwitchEnv> = {}) {
  const calls: string[] = [];
  const env: SwitchEnv = {
    hasDocument: true,
    plainText: false,
    hasRichEditor: true,
    frontMatterLines: 3,
    cancelSourceTimer: () => calls.push('cancelSource'),
    cancelRichTimer: () => calls.push('cancelRich'),
    setRichText: (markdown) => {
      calls.push(`setRichText:${markdown}`);
      return true;
    },
    richScrollTop: () => 240,
    sourceSwitchPosition: () => ({ line: 4, column: 2 }),
    sourceSelectionLines: () => ({ first: 2, last: 5 }),
    richCaret: () => ({ blockIndex: 2, position: { line: 10, column: 4 } }),
    visibleBlocks: () => ({ first: 1, last: 3 }),
    blockStartLine: (i) => [4, 8, 10, 12][i] ?? null,
    richSelectionBlocks: () => ({ first: 2, last: 2 }),
    richBody: () => `rich${ENTITY}body`,
    richTargetFor: (p) => ({ blockIndex: p.line, lineInBlock: 0, colInBlock: p.column - 1, lineText: '' }),
    ...overrides,
  };
  return { env, calls };
}

function switched(state: ModeState, target: EditMode, env: SwitchEnv): ModeState {
  const result = switchMode(state, target, env);
  if (result.kind !== 'switched') throw new Error(`expected a switch, got ${result.kind}`);
  return result.state;
}

/** A state in "source" with a pending edit, reached from "edit". */
function editingSource(text = 'edited\u2007text'): ModeState {
  const { env } = fakeEnv();
  const inSource = switched(initialModeState(), 'source', env);
  return sourceEdited(inSource, text).state;
}

describe('mode rules', () => {
  it.each([
    ['edit', null, 'source'],
    ['browse', 'edit', 'source'],
    ['mixed', 'browse', 'source'],
    ['source', null, 'edit'],
    ['source', 'source', 'edit'],
    ['source', 'browse', 'browse'],
    ['source', 'mixed', 'mixed'],
  ] as const)('toggle from %s (previous %s) goes to %s', (mode, previous, target) => {
    expect(toggleTarget(mode, previous)).toBe(target);
  });

  it('locks plain text in source mode', () => {
    expect(switchRefusal('edit', true)).toBe('mode.plainTextLocked');
    expect(switchRefusal('source', true)).toBeNull();
    expect(switchRefusal('mixed', false)).toBeNull();
  });

  it('shows the panes of each mode', () => {
    expect(['source', 'mixed', 'edit', 'browse'].map((m) => panesOf(m as EditMode))).toEqual([
      ['source'],
      ['source', 'wysiwyg'],
      ['wysiwyg'],
      ['wysiwyg'],
    ]);
  });

  it.each([
    ['no document', { mode: 'edit', hasDocument: false, plainText: false }, [true, true, false, false]],
    ['Markdown', { mode: 'mixed', hasDocument: true, plainText: false }, [false, false, false, false]],
    ['plain text', { mode: 'source', hasDocument: true, plainText: true }, [false, true, true, true]],
  ] as const)('mode buttons: %s', (_name, view, disabled) => {
    const buttons = modeButtons(view);
    expect(buttons.map((b) => b.disabled)).toEqual(disabled);
    expect(buttons.filter((b) => b.active).map((b) => b.mode)).toEqual([view.mode]);
  });

  it('gives the buttons their labels, hints and accelerators', () => {
    expect(modeButtons({ mode: 'edit', hasDocument: true, plainText: false })).toEqual([
      { mode: 'source', labelKey: 'mode.source', tooltipKey: 'mode.sourceHint', accel: 'Ctrl/⌘ + Shift + M', active: false, disabled: false },
      { mode: 'mixed', labelKey: 'mode.mixed', tooltipKey: 'mode.mixedHint', accel: 'Ctrl/⌘ + Shift + B', active: false, disabled: false },
      { mode: 'edit', labelKey: 'mode.edit', tooltipKey: 'mode.editHint', accel: 'Ctrl/⌘ + Shift + E', active: true, disabled: false },
      { mode: 'browse', labelKey: 'mode.browse', tooltipKey: 'mode.browseHint', accel: 'Ctrl/⌘ + Shift + V', active: false, disabled: false },
    ]);
    expect(modeButtons({ mode: 'source', hasDocument: true, plainText: true }).map((b) => b.tooltipKey)).toEqual([
      'mode.sourceHint',
      'mode.plainTextHint',
      'mode.plainTextHint',
      'mode.plainTextHint',
    ]);
  });
});

describe('toggle history', () => {
  it('goes back to the mode before source', () => {
    const { env } = fakeEnv();
    let state = initialModeState();
    expect(toggleTarget(state.mode, state.previousMode)).toBe('source');
    state = switched(state, 'source', env);
    expect(toggleTarget(state.mode, state.previousMode)).toBe('edit');
    state = switched(state, 'browse', env);
    state = switched(state, 'source', env);
    expect(toggleTarget(state.mode, state.previousMode)).toBe('browse');
  });
});

describe('switching into the source editor', () => {
  it('fills it from the rich document with placeholders and carries the visible caret', () => {
    const { env } = fakeEnv();
    const state = switched(initialModeState(), 'source', env);
    expect(state.sourceText).toBe('rich\u2007body');
    expect(state.spacePlaceholder).toBe('\u2007');
    expect(sourceMarkdown(state)).toBe(`rich${ENTITY}body`);
    expect(state.revealAt).toEqual({ line: 7, column: 4 });
    expect(state.sourceCaret).toEqual({ line: 1, column: 1, lines: 1 });
    expect(state.richScrollTop).toBe(240);
    expect(state.richSelectionBlocks).toBeNull();
  });

  it.each<[string, Partial<SwitchEnv>, { line: number; column: number }]>([
    ['caret scrolled away: first visible block', { richCaret: () => ({ blockIndex: 0, position: { line: 4, column: 9 } }) }, { line: 5, column: 1 }],
    ['nothing visible: the caret', { visibleBlocks: () => null }, { line: 7, column: 4 }],
    ['neither: the start', { visibleBlocks: () => null, richCaret: () => null }, { line: 1, column: 1 }],
  ])('reveal when %s', (_name, overrides, revealAt) => {
    const { env } = fakeEnv(overrides);
    expect(switched(initialModeState(), 'source', env).revealAt).toEqual(revealAt);
  });

  it('takes the rich selection in mixed mode', () => {
    const { env } = fakeEnv();
    expect(switched(initialModeState(), 'mixed', env).richSelectionBlocks).toEqual({ first: 2, last: 2 });
  });

  it('needs a rich editor and a document', () => {
    expect(switchMode(initialModeState(), 'source', fakeEnv({ hasRichEditor: false }).env)).toEqual({ kind: 'unchanged' });
    expect(switchMode(initialModeState(), 'mixed', fakeEnv({ hasDocument: false }).env)).toEqual({ kind: 'unchanged' });
  });
});

describe('switching out of the source editor', () => {
  it('applies the pending text and carries the caret with focus into edit', () => {
    const { env, calls } = fakeEnv();
    const state = switched(editingSource(), 'edit', env);
    expect(calls).toContain(`setRichText:edited${ENTITY}text`);
    expect(state.pendingRichReveal).toEqual({ target: { blockIndex: 7, lineInBlock: 0, colInBlock: 1, lineText: '' }, focus: true });
    expect(state).toMatchObject({
      mode: 'edit',
      previousMode: 'edit',
      sourceText: null,
      spacePlaceholder: null,
      sourcePending: false,
      sourceCaret: null,
      revealAt: null,
      lastEdited: 'wysiwyg',
      focusedPane: 'wysiwyg',
      parseFailed: false,
    });
  });

  it('reveals without focus in browse mode and falls back to the last caret', () => {
    const { env } = fakeEnv({ sourceSwitchPosition: () => null });
    const before = { ...editingSource(), sourceCaret: { line: 2, column: 5, lines: 9 } };
    expect(switched(before, 'browse', env).pendingRichReveal).toEqual({
      target: { blockIndex: 5, lineInBlock: 0, colInBlock: 4, lineText: '' },
      focus: false,
    });
  });

  it('stays put when the text cannot be parsed', () => {
    const { env } = fakeEnv({ setRichText: () => false });
    const before = editingSource();
    const result = switchMode(before, 'edit', env);
    expect(result).toMatchObject({ kind: 'refused', status: 'app.parseFailed' });
    if (result.kind !== 'refused') throw new Error();
    expect(result.state).toMatchObject({ mode: 'source', parseFailed: true, sourcePending: true, sourceText: before.sourceText });
  });

  it('refuses while the document is marked unparseable, even without a pending edit', () => {
    const { env, calls } = fakeEnv();
    const before = { ...forceSourceMode(initialModeState(), 'x'), parseFailed: true };
    expect(switchMode(before, 'mixed', env)).toMatchObject({ kind: 'refused', status: 'app.parseFailed' });
    expect(calls.some((c) => c.startsWith('setRichText'))).toBe(false);
  });

  it('keeps the rich caret when the last mixed-mode edit was in the rich pane', () => {
    const { env, calls } = fakeEnv();
    let state = switched(initialModeState(), 'mixed', env);
    state = richEdited(state, false).state;
    state = switched(state, 'edit', env);
    expect(state.pendingRichReveal).toBeNull();
    expect(calls.filter((c) => c.startsWith('cancel'))).toEqual(['cancelSource', 'cancelRich', 'cancelSource']);
    expect(state.richScrollTop).toBe(240);
  });
});

describe('between source and mixed', () => {
  it('source to mixed applies, reveals without focus and takes the source selection', () => {
    const { env, calls } = fakeEnv();
    const state = switched(editingSource('abc'), 'mixed', env);
    expect(calls).toContain('setRichText:abc');
    expect(state.pendingRichReveal?.focus).toBe(false);
    expect(state.sourceSelectionLines).toEqual({ first: 2, last: 5 });
    expect(state.sourceText).toBe('abc');
    expect(state.previousMode).toBe('mixed');
  });

  it('mixed to source refreshes from the rich pane when it was edited last', () => {
    const { env } = fakeEnv({ richBody: () => 'fresh' });
    let state = switched(initialModeState(), 'mixed', fakeEnv().env);
    state = richEdited(state, false).state;
    state = switched(state, 'source', env);
    expect(state).toMatchObject({ sourceText: 'fresh', focusedPane: 'source', richSelectionBlocks: null, previousMode: 'mixed' });
  });

  it('mixed to source keeps a pending source edit', () => {
    const { env } = fakeEnv({ richBody: () => 'fresh' });
    let state = switched(initialModeState(), 'mixed', env);
    state = sourceEdited(state, 'mine').state;
    expect(switched(state, 'source', env).sourceText).toBe('mine');
  });
});

describe('text hand-over', () => {
  it('keeps the hidden rich editor as it was in the mode before "source"', () => {
    expect(richModeOf('browse', 'edit')).toBe('browse');
    expect(richModeOf('mixed', 'browse')).toBe('edit');
    expect(richModeOf('source', 'browse')).toBe('browse');
    expect(richModeOf('source', 'mixed')).toBe('edit');
    expect(richModeOf('source', null)).toBe('edit');
  });

  it('needs the source text in the rich editor before the source editor goes or the rich pane appears', () => {
    const needs = (from: EditMode) => (['source', 'mixed', 'edit', 'browse'] as const).filter((to) => handsOverSource(from, to));
    expect(needs('source')).toEqual(['mixed', 'edit', 'browse']);
    expect(needs('mixed')).toEqual(['edit', 'browse']);
    expect(needs('edit')).toEqual([]);
    expect(needs('browse')).toEqual([]);
  });

  it('applies only pending text', () => {
    const { env, calls } = fakeEnv();
    const state = switched(initialModeState(), 'source', env);
    expect(applySourceToRich(state, env)).toEqual({ state, ok: true });
    expect(calls).toEqual(['cancelSource']);
  });

  it('clears a parse failure once the text parses', () => {
    const { env } = fakeEnv();
    const failed = { ...editingSource(), parseFailed: true };
    expect(applySourceToRich(failed, env).state).toMatchObject({ parseFailed: false, sourcePending: false });
  });

  it('refreshes from the rich editor only without a pending source edit', () => {
    const shown = switched(initialModeState(), 'mixed', fakeEnv().env);
    expect(refreshSourceFromRich(shown, () => `a${ENTITY}`).sourceText).toBe('a\u2007');
    const pending = sourceEdited(shown, 'x').state;
    expect(refreshSourceFromRich(pending, () => 'y')).toBe(pending);
    expect(refreshSourceFromRich(initialModeState(), () => 'y').sourceText).toBeNull();
  });

  it('schedules the sync only in mixed mode, not for changes applied from the source', () => {
    const mixed = switched(initialModeState(), 'mixed', fakeEnv().env);
    expect(sourceEdited(mixed, 'x').schedule).toBe(true);
    expect(sourceEdited(forceSourceMode(initialModeState(), ''), 'x').schedule).toBe(false);
    expect(richEdited(mixed, false)).toMatchObject({ schedule: true, state: { lastEdited: 'wysiwyg' } });
    expect(richEdited(mixed, true).schedule).toBe(false);
    expect(richEdited(initialModeState(), false).schedule).toBe(false);
  });

  it('loads a document into the source editor only when it is shown', () => {
    const edit = { ...initialModeState(), revealAt: { line: 3, column: 1 }, richScrollTop: 50 };
    expect(loadDocument(edit, 'body')).toMatchObject({ sourceText: null, revealAt: null, richScrollTop: null });
    const source = sourceEdited(forceSourceMode(initialModeState(), 'old'), 'typed').state;
    expect(loadDocument(source, `new${ENTITY}\nbody`)).toMatchObject({
      sourceText: 'new\u2007\nbody',
      sourcePending: false,
      lastEdited: 'wysiwyg',
      sourceCaret: { line: 1, column: 1, lines: 2 },
      revealAt: { line: 1, column: 1 },
    });
  });

  it('forces source mode without touching the previous mode', () => {
    const state = forceSourceMode({ ...initialModeState(), previousMode: 'browse' }, 'text');
    expect(state).toMatchObject({ mode: 'source', previousMode: 'browse', sourceText: 'text', focusedPane: 'source', lastEdited: 'source' });
  });
});
