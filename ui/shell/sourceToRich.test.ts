import type { Node as PMNode } from 'prosemirror-model';
import { describe, expect, it } from 'vitest';

import { markdownToDoc } from '../markdown/index';
import { parseNow, type ParsedDocument } from './bodyParser';
import { initialModeState, sourceEdited, type ModeState } from './modes';
import { SourceToRich } from './sourceToRich';

/** A shell around the hand-over: parses resolve when released, settlements update the mode state. */
function harness({ spans = false } = {}) {
  let modes: ModeState = { ...initialModeState(), mode: 'mixed', sourceText: '' };
  let richDoc: PMNode | null = null;
  let generation = 1;
  const parses: { text: string; release(ok?: boolean): void }[] = [];
  const shown: string[] = [];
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
            ok
              ? resolve(spans ? parseNow(text) : { doc: markdownToDoc(text), baseline: { body: text, spans: [], blocks: [], hasReferences: false } })
              : reject(new Error('no')),
        });
      }),
    richDocument: () => richDoc,
    show: (doc: PMNode) => {
      richDoc = doc;
      shown.push(doc.textContent);
    },
    settled: (text, ok) => {
      settled.push([text, ok]);
      if (ok && modes.sourceText === text) modes = { ...modes, sourcePending: false };
    },
  });
  const type = (text: string) => (modes = sourceEdited(modes, text).state);
  const tick = () => new Promise((ok) => setTimeout(ok, 0));
  return { toRich, parses, shown, settled, type, tick, moveOn: () => generation++, modes: () => modes, richDoc: () => richDoc, replaceRich: (doc: PMNode) => (richDoc = doc) };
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

  it('reads an edit of a parsed text again around the edit, on the spot, while the rich editor holds its blocks', async () => {
    const h = harness({ spans: true });
    const paragraphs = Array.from({ length: 30 }, (_, i) => `Paragraph ${i}.`);
    h.type(paragraphs.join('\n\n'));
    const first = h.toRich.applyPending();
    await h.tick();
    h.parses[0]!.release();
    expect(await first).toBe('applied');
    const before = h.richDoc()!;
    paragraphs[12] = 'Paragraph 12, typed into.';
    h.type(paragraphs.join('\n\n'));
    h.toRich.prepare();
    expect(await h.toRich.applyPending()).toBe('applied');
    expect(h.parses).toHaveLength(1);
    const after = h.richDoc()!;
    expect(after.child(12).textContent).toBe('Paragraph 12, typed into.');
    expect(after.child(11)).toBe(before.child(11));
    expect(after.child(13)).toBe(before.child(13));
    // Blocks the rich editor no longer holds (it was edited meanwhile): the text is parsed whole.
    h.replaceRich(markdownToDoc('other'));
    paragraphs[3] = 'Paragraph 3 changed.';
    h.type(paragraphs.join('\n\n'));
    const again = h.toRich.applyPending();
    await h.tick();
    expect(h.parses).toHaveLength(2);
    h.parses[1]!.release();
    expect(await again).toBe('applied');
  });
});
