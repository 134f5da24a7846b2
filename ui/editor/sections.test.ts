import { Fragment, type Node as PMNode } from 'prosemirror-model';
import { describe, expect, test } from 'vitest';
import { Transform } from 'prosemirror-transform';
import { EditorState, TextSelection } from 'prosemirror-state';

import { markdownSchema } from '../markdown/index';
import {
  FlatDocuments,
  SECTION_MIN_BLOCKS,
  SELECTION_MARGIN,
  forEachTopBlock,
  isSectioned,
  sectionFixes,
  sectionIndex,
  sectionPlugin,
  toFlatPos,
  toViewDocument,
  toViewPos,
  topBlock,
  topBlockAt,
  topBlockCount,
  topBlockPos,
  unwrapSections,
} from './sections';

const { doc, paragraph, heading, list, listItem, codeBlock, blockquote, horizontalRule, section } = markdownSchema.nodes;
const text = (value: string) => markdownSchema.text(value);

/** A small seeded generator, so that a failure names the seed that shows it. */
function random(seed: number) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
  return { next, int: (n: number) => Math.floor(next() * n), pick: <T>(items: readonly T[]) => items[Math.floor(next() * items.length)]! };
}

type Random = ReturnType<typeof random>;

function randomBlock(r: Random, i: number): PMNode {
  const words = () => Array.from({ length: 1 + r.int(6) }, () => r.pick(['alpha', 'beta', 'γάμμα', '字', 'x'])).join(' ') + ` ${i}`;
  switch (r.int(6)) {
    case 0:
      return heading!.create({ level: 1 + r.int(6) }, text(words()));
    case 1:
      return list!.create(null, Array.from({ length: 1 + r.int(3) }, () => listItem!.create(null, paragraph!.create(null, text(words())))));
    case 2:
      return codeBlock!.create(null, text(`code ${i}\nline`));
    case 3:
      return blockquote!.create(null, [paragraph!.create(null, text(words())), paragraph!.create(null, text(words()))]);
    case 4:
      return horizontalRule!.create();
    default:
      return paragraph!.create(null, r.int(8) === 0 ? null : text(words()));
  }
}

function randomFlat(r: Random, blocks: number): PMNode {
  return doc!.create(null, Array.from({ length: blocks }, (_, i) => randomBlock(r, i)));
}

/** The flat document's blocks in sections of random lengths (1 to 40). */
function randomSections(r: Random, flat: PMNode): PMNode {
  const sections: PMNode[] = [];
  const blocks = flat.content.content;
  for (let i = 0; i < blocks.length; ) {
    const n = 1 + r.int(40);
    sections.push(section!.create(null, Fragment.fromArray(blocks.slice(i, i + n))));
    i += n;
  }
  return doc!.create(null, sections);
}

/** Flat positions inside text blocks (where a caret can be), with the block index holding each. */
function textPositions(flat: PMNode): number[] {
  const positions: number[] = [];
  flat.descendants((node, pos) => {
    if (node.isTextblock) for (let p = pos + 1; p <= pos + 1 + node.content.size; p++) positions.push(p);
    return !node.isTextblock;
  });
  return positions;
}

const SEEDS = [1, 7, 42, 1234, 99991];

describe('mapping between the editor document and the flat document', () => {
  test.each(SEEDS)('positions in text map both ways to the same text block and offset (seed %i)', (seed) => {
    const r = random(seed);
    const flat = randomFlat(r, 50 + r.int(400));
    const view = randomSections(r, flat);
    const positions = textPositions(flat);
    for (let n = 0; n < 400; n++) {
      const f = r.pick(positions);
      const v = toViewPos(view, f, r.next() < 0.5 ? 1 : -1);
      const $f = flat.resolve(f);
      const $v = view.resolve(v);
      expect($v.parent).toBe($f.parent);
      expect($v.parentOffset).toBe($f.parentOffset);
      expect(toFlatPos(view, v)).toBe(f);
      expect(topBlockAt(view, v)).toBe($f.index(0));
    }
  });

  test.each(SEEDS)('every editor position maps to a flat one and back to the same place (seed %i)', (seed) => {
    const r = random(seed);
    const flat = randomFlat(r, 30 + r.int(200));
    const view = randomSections(r, flat);
    for (let v = 0; v <= view.content.size; v++) {
      const f = toFlatPos(view, v);
      expect(f).toBeGreaterThanOrEqual(0);
      expect(f).toBeLessThanOrEqual(flat.content.size);
      const back = toViewPos(view, f, 1);
      const $v = view.resolve(v);
      if ($v.depth >= 2) {
        // Inside a block: the exact position.
        expect(back).toBe(v);
      } else {
        // Between blocks or sections: the same gap between the same two blocks.
        expect(view.resolve(back).depth).toBe(1);
        expect(toFlatPos(view, back)).toBe(f);
      }
    }
  });

  test.each(SEEDS)('block indices, positions and nodes agree with the flat document (seed %i)', (seed) => {
    const r = random(seed);
    const flat = randomFlat(r, 20 + r.int(300));
    const view = randomSections(r, flat);
    expect(topBlockCount(view)).toBe(flat.childCount);
    let flatPos = 0;
    const visited: number[] = [];
    forEachTopBlock(view, 0, flat.childCount, (node, pos, index) => {
      expect(node).toBe(flat.child(index));
      expect(view.nodeAt(pos)).toBe(node);
      visited.push(index);
    });
    expect(visited).toEqual(Array.from({ length: flat.childCount }, (_, i) => i));
    for (let i = 0; i < flat.childCount; i++) {
      expect(topBlock(view, i)).toBe(flat.child(i));
      const pos = topBlockPos(view, i);
      expect(view.nodeAt(pos)).toBe(flat.child(i));
      expect(toFlatPos(view, pos)).toBe(flatPos);
      expect(topBlockAt(view, pos)).toBe(i);
      expect(topBlockAt(view, pos + flat.child(i).nodeSize - 1)).toBe(i);
      flatPos += flat.child(i).nodeSize;
    }
    expect(topBlockPos(view, flat.childCount)).toBe(view.content.size);
    const from = r.int(flat.childCount);
    const seen: number[] = [];
    forEachTopBlock(view, from, from + 25, (_node, _pos, index) => seen.push(index));
    expect(seen).toEqual(Array.from({ length: Math.min(25, flat.childCount - from) }, (_, i) => from + i));
  });

  test.each(SEEDS)('selections spanning sections hold the same text and, unwrapped, the same content (seed %i)', (seed) => {
    const r = random(seed);
    const flat = randomFlat(r, 60 + r.int(300));
    const view = randomSections(r, flat);
    const positions = textPositions(flat);
    for (let n = 0; n < 150; n++) {
      let a = r.pick(positions);
      let b = r.pick(positions);
      if (a > b) [a, b] = [b, a];
      const va = toViewPos(view, a);
      const vb = toViewPos(view, b, -1);
      expect(view.textBetween(va, vb, '\n', '*')).toBe(flat.textBetween(a, b, '\n', '*'));
      const slice = unwrapSections(view.slice(va, vb));
      const expected = flat.slice(a, b);
      expect(slice.content.eq(expected.content)).toBe(true);
      expect([slice.openStart, slice.openEnd]).toEqual([expected.openStart, expected.openEnd]);
    }
  });

  test('a flat document maps to itself', () => {
    const r = random(5);
    const flat = randomFlat(r, 40);
    expect(isSectioned(flat)).toBe(false);
    expect(toViewPos(flat, 17)).toBe(17);
    expect(toFlatPos(flat, 17)).toBe(17);
    expect(topBlockPos(flat, 3)).toBe(flat.child(0).nodeSize + flat.child(1).nodeSize + flat.child(2).nodeSize);
    expect(toViewDocument(flat)).toBe(flat);
  });
});

describe('the flat documents of an editor', () => {
  test.each(SEEDS)('follow random edits with the very block objects of the editor document (seed %i)', (seed) => {
    const r = random(seed);
    const start = randomSections(r, randomFlat(r, 300 + r.int(200)));
    const flats = new FlatDocuments();
    let view = start;
    let previous = flats.flat(view);
    for (let n = 0; n < 60; n++) {
      const tr = new Transform(view);
      const positions = textPositions(flats.flat(view)).map((f) => toViewPos(view, f));
      const kind = r.int(4);
      if (kind === 0) tr.insert(r.pick(positions), text('typed'));
      else if (kind === 1) {
        const a = r.pick(positions);
        const b = r.pick(positions);
        tr.delete(Math.min(a, b), Math.max(a, b));
      } else if (kind === 2) tr.split(r.pick(positions));
      else tr.insert(topBlockPos(view, r.int(topBlockCount(view))), paragraph!.create(null, text('new')));
      const changed = tr.doc !== view;
      view = tr.doc;
      const flat = flats.flat(view);
      const expected: PMNode[] = [];
      view.forEach((node) => (node.type === section ? node.forEach((block) => expected.push(block)) : expected.push(node)));
      expect(flat.childCount).toBe(expected.length);
      expected.forEach((block, i) => expect(flat.child(i)).toBe(block));
      expect(flat.content.size).toBe(expected.reduce((size, block) => size + block.nodeSize, 0));
      if (changed) expect(flat).not.toBe(previous);
      previous = flat;
    }
  });
});

describe('keeping sections in shape', () => {
  const SIZE = 64;

  test('the section size is settled by the long document, not by the short one its editor started with', () => {
    const flat = (blocks: number) => doc.create(null, Array.from({ length: blocks }, (_, i) => paragraph.create(null, text(`p ${i}`))));
    let state = EditorState.create({ doc: flat(50), plugins: [sectionPlugin()] });
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 3)));
    const long = toViewDocument(flat(40000));
    expect(long.child(0).childCount).toBe(256);
    state = state.apply(state.tr.replaceWith(0, state.doc.content.size, long.content));
    state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 5)));
    expect(state.doc.childCount).toBe(long.childCount);
  });

  function check(view: PMNode, anchor: number, head: number) {
    const steps = sectionFixes(view, anchor, head, SIZE);
    const tr = new Transform(view);
    for (const step of steps) tr.step(step);
    return { doc: tr.doc, map: (pos: number) => tr.mapping.map(pos) };
  }

  test.each(SEEDS)('fixes change no content, map text positions exactly, and leave the selection inside its sections (seed %i)', (seed) => {
    const r = random(seed);
    const flat = randomFlat(r, SECTION_MIN_BLOCKS + r.int(1200));
    let view = toViewDocument(flat, SIZE);
    // Sections of odd sizes, as edits leave them.
    view = randomSections(r, flat);
    const positions = textPositions(flat);
    for (let n = 0; n < 30; n++) {
      const anchorFlat = r.pick(positions);
      const headFlat = r.next() < 0.5 ? anchorFlat : r.pick(positions);
      const anchor = toViewPos(view, anchorFlat);
      const head = toViewPos(view, headFlat);
      const fixed = check(view, anchor, head);
      const next = fixed.doc;
      expect(topBlockCount(next)).toBe(flat.childCount);
      for (let i = 0; i < flat.childCount; i++) expect(topBlock(next, i)).toBe(flat.child(i));
      for (const [before, flatPos] of [[anchor, anchorFlat], [head, headFlat]] as const) {
        const after = fixed.map(before);
        expect(next.resolve(after).parent).toBe(view.resolve(before).parent);
        expect(toFlatPos(next, after)).toBe(flatPos);
      }
      const sections = sectionIndex(next)!;
      const ends = [topBlockAt(next, fixed.map(anchor)), topBlockAt(next, fixed.map(head))];
      for (const index of ends) {
        const k = sections.sectionOfBlock(index);
        const offset = index - sections.firstBlock[k]!;
        if (k > 0) expect(offset).toBeGreaterThanOrEqual(SELECTION_MARGIN);
        if (k < sections.count - 1) expect(next.child(k).childCount - offset).toBeGreaterThan(SELECTION_MARGIN);
      }
      const [k1, k2] = ends.map((i) => sections.sectionOfBlock(i)).sort((a, b) => a - b);
      if (Math.abs(headFlat - anchorFlat) < 10) expect(k1).toBe(k2);
      view = next;
    }
  });

  test('a long flat document gets sections, a short sectioned one loses them, both keeping positions', () => {
    const r = random(3);
    const long = randomFlat(r, SECTION_MIN_BLOCKS + 10);
    const inText = textPositions(long)[500]!;
    const grouped = check(long, inText, inText);
    expect(isSectioned(grouped.doc)).toBe(true);
    expect(grouped.doc.resolve(grouped.map(inText)).parent).toBe(long.resolve(inText).parent);
    const short = randomSections(r, randomFlat(r, 100));
    const shortText = textPositions(short)[30]!;
    const flattened = check(short, shortText, shortText);
    expect(isSectioned(flattened.doc)).toBe(false);
    expect(flattened.doc.resolve(flattened.map(shortText)).parent).toBe(short.resolve(shortText).parent);
  });

  test('oversized sections are split and tiny ones joined', () => {
    const r = random(11);
    const flat = randomFlat(r, 1000);
    const blocks = flat.content.content;
    const view = doc!.create(null, [
      section!.create(null, Fragment.fromArray(blocks.slice(0, 500))),
      section!.create(null, Fragment.fromArray(blocks.slice(500, 505))),
      section!.create(null, Fragment.fromArray(blocks.slice(505))),
    ]);
    const caret = topBlockPos(view, 700) + 1;
    const { doc: fixed } = check(view, caret, caret);
    const sizes: number[] = [];
    fixed.forEach((s) => sizes.push(s.childCount));
    expect(sizes.every((n) => n <= 2 * SIZE && n >= SIZE / 4)).toBe(true);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(1000);
  });
});
