import { describe, expect, it } from 'vitest';

import { docToMarkdownIncremental, markdownToDoc, styleFromSource, type SerialisationBaseline } from '../markdown/index';
import { parseNow, type ParsedDocument } from './bodyParser';
import { initialModeState, sourceEdited, type ModeState } from './modes';
import { SourceToRich } from './sourceToRich';

/** A shell around the hand-over: parses resolve when released, settlements update the mode state. */
function harness(parseOf: (text: string) => ParsedDocument = (text) => ({ doc: markdownToDoc(text), baseline: { body: text, spans: [], blocks: [], hasReferences: false } })) {
  let modes: ModeState = { ...initialModeState(), mode: 'mixed', sourceText: '' };
  let generation = 1;
  const parses: { text: string; release(ok?: boolean): void }[] = [];
  const shown: string[] = [];
  const shownParses: ParsedDocument[] = [];
  const settled: [string, boolean][] = [];
  const toRich = new SourceToRich({
    modes: () => modes,
    hasRichEditor: () => true,
    generation: () => generation,
    parse: (text) =>
      new Promise<ParsedDocument>((resolve, reject) => {
        parses.push({
          text,
          release: (ok = true) =>
            ok ? resolve(parseOf(text)) : reject(new Error('no')),
        });
      }),
    show: (parsed) => {
      shown.push(parsed.doc.textContent);
      shownParses.push(parsed);
    },
    settled: (text, ok) => {
      settled.push([text, ok]);
      if (ok && modes.sourceText === text) modes = { ...modes, sourcePending: false };
    },
  });
  const type = (text: string) => (modes = sourceEdited(modes, text).state);
  const tick = () => new Promise((ok) => setTimeout(ok, 0));
  return { toRich, parses, shown, shownParses, settled, type, tick, moveOn: () => generation++, modes: () => modes };
}

describe('handing the source text to the rich editor', () => {
  it('applies what is pending, and again for an edit made while the parse ran', async () => {
    const h = harness();
    h.type('one');
    const done = h.toRich.applyAll();
    await h.tick();
    h.type('one two');
    h.parses[0]!.release();
    await h.tick();
    h.parses[1]!.release();
    expect(await done).toBe('applied');
    expect(h.shown).toEqual(['one', 'one two']);
    expect(h.modes().sourcePending).toBe(false);
  });

  it('runs one application at a time; a second request finds nothing left to do', async () => {
    const h = harness();
    h.type('text');
    const first = h.toRich.applyPending();
    const second = h.toRich.applyPending();
    await h.tick();
    expect(h.parses).toHaveLength(1);
    h.parses[0]!.release();
    expect([await first, await second]).toEqual(['applied', 'applied']);
    expect(h.parses).toHaveLength(1);
  });

  it('reports a text that cannot be parsed, and drops the result once the document changed', async () => {
    const h = harness();
    h.type('bad');
    const failed = h.toRich.applyPending();
    await h.tick();
    h.parses[0]!.release(false);
    expect(await failed).toBe('failed');
    expect(h.settled).toEqual([['bad', false]]);
    const gone = h.toRich.applyPending();
    await h.tick();
    h.moveOn();
    h.parses[1]!.release();
    expect(await gone).toBe('gone');
    expect(h.shown).toEqual([]);
  });

  it('uses a parse prepared ahead for the same text, and parses again for another', async () => {
    const h = harness();
    h.type('ahead');
    h.toRich.prepare();
    h.toRich.prepare();
    expect(h.parses).toHaveLength(1);
    h.parses[0]!.release();
    expect(await h.toRich.applyPending()).toBe('applied');
    expect(h.parses).toHaveLength(1);
    h.type('ahead, changed');
    h.toRich.prepare();
    h.type('ahead, changed again');
    const applied = h.toRich.applyPending();
    await h.tick();
    expect(h.parses.map((p) => p.text)).toEqual(['ahead', 'ahead, changed', 'ahead, changed again']);
    h.parses[2]!.release();
    expect(await applied).toBe('applied');
    expect(h.shown).toEqual(['ahead', 'ahead, changed again']);
  });
});

describe('a source text shown in the rich editor is what a later save copies from', () => {
  // What the user typed in the source editor keeps its spelling when another block is then edited
  // in the rich editor: the blocks left alone are copied from the text that was shown, not written
  // anew from the document.
  it.each([
    ['underscore emphasis', 'Alpha __x__ and _y_.\n\nBeta.\n', 'Alpha __x__ and _y_.\n\nBeta. Z\n'],
    ['leading spaces', '   lead spaces.\n\nBeta.\n', '   lead spaces.\n\nBeta. Z\n'],
    ['a star list after a dash list', '- a\n\n* b\n\nBeta.\n', '- a\n\n* b\n\nBeta. Z\n'],
    ['CR LF line ends', 'Alpha __x__.\r\n\r\nBeta.\r\n', 'Alpha __x__.\r\n\r\nBeta. Z\r\n'],
  ])('%s', async (_name, typed, saved) => {
    const h = harness(parseNow);
    h.type(typed);
    const applied = h.toRich.applyPending();
    await h.tick();
    h.parses[0]!.release();
    expect(await applied).toBe('applied');
    const [{ doc, baseline }] = h.shownParses as [ParsedDocument];
    const last = doc.lastChild!;
    const edited = doc.replace(doc.content.size - last.nodeSize, doc.content.size, markdownToDoc('Beta. Z\n').slice(0));
    expect(docToMarkdownIncremental(edited, baseline satisfies SerialisationBaseline, styleFromSource('- a\n'))).toBe(saved);
  });
});
