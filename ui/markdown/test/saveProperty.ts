// Random saves through the incremental path, for the property test and the
// longer property run (bench/engine/save-property.ts). A case is a random
// file (every construct of the dialect, every line ending, with or without a
// byte-order mark and front matter) and random typing in one block, or in
// two blocks far apart; each case is checked three ways:
//   unchanged  the body saved with no edit is the body read, byte for byte;
//   confined   the edited save differs from the file only inside the edited blocks;
//   readsBack  the saved file parses to the edited document.
import { EditorState } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import { splitFrontMatter, joinDocument } from '../frontMatter';
import { parseBody, parseDetached } from '../parse';
import { blockText, buildBaseline, docToMarkdownIncremental, styleFromSource, type SerialisationBaseline } from '../incremental';
import type { MarkdownStyle } from '../serialize';
import { sameNode } from '../sameNode';
import { setSaveGuardLog, type Widening } from '../saveGuard';
import { FRAGMENTS, random } from './generate';

export type LineEndingKind = 'lf' | 'crlf' | 'cr' | 'mixed';

export interface SaveCase {
  file: string;
  ending: LineEndingKind;
  bom: boolean;
  frontMatter: boolean;
  /**
   * Edits: text typed into a top-level block (at a fraction of its text
   * positions), a block made of a fragment inserted after one, or a block deleted.
   */
  edits: Array<{ kind: 'type' | 'insert' | 'delete'; block: number; at: number; text: string }>;
}

export interface SaveResult {
  unchanged: boolean;
  confined: boolean;
  readsBack: boolean;
  /** An edited block reads back only as its own text reads on its own, not as edited. */
  unfaithful: boolean;
  /** Widenings the save guard made for this save. */
  widenings: Widening[];
  saved: string;
}

const TYPED = ['Z', ' BETA', 'x', 'word ', '1', 'é', '*', '- ', '1. ', '`', '# ', '<u>', ':::'];

/** Constructs whose meaning depends on what stands next to them, besides the dialect's fragments. */
const NEIGHBOURLY = [
  '  - one\n- two',
  '1) a',
  '1. b',
  '10. ten\n11. eleven',
  '* star item',
  '+ plus item',
  '- [ ] task',
  '- a\n\n\n- b',
  'para line\n# heading after',
  '> quote\nlazy line',
  'Term\n===',
  '<u></u>',
  'a <u></u> b <font></font> c',
  '<div>\nhtml block\n</div>',
  '[^n]: note',
  ':::info\n- list in a callout\n:::',
  '<details>\n<summary>S</summary>\n\n- inside\n\n</details>',
  '- a\n  > quote in an item',
  '1. one\n\n   para in an item',
  '> > > deep quote',
  '- - nested at once',
];
const PIECES = [...FRAGMENTS, ...NEIGHBOURLY];
const SEPARATORS = ['\n\n', '\n\n', '\n\n', '\n', '\n\n\n', '\n \t\n'];

/** Line endings applied to an LF text (mixed: each line break chosen at random). */
function withEndings(text: string, kind: LineEndingKind, next: () => number): string {
  if (kind === 'lf') return text;
  if (kind === 'crlf') return text.replace(/\n/g, '\r\n');
  if (kind === 'cr') return text.replace(/\n/g, '\r');
  return text.replace(/\n/g, () => ['\n', '\r\n', '\r'][Math.floor(next() * 3)]);
}

export function generateSaveCases(count: number, seed: number): SaveCase[] {
  const next = random(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)];
  const cases: SaveCase[] = [];
  for (let c = 0; c < count; c++) {
    const parts: string[] = [];
    const blocks = 2 + Math.floor(next() * 10);
    for (let b = 0; b < blocks; b++) parts.push(pick(PIECES), pick(SEPARATORS));
    const ending = pick(['lf', 'crlf', 'cr', 'mixed'] as const);
    const bom = next() < 0.3;
    const frontMatter = next() < 0.3;
    const body = parts.join('').replace(/\s*$/, '\n');
    const text = (frontMatter ? '---\ntitle: Case\n---\n' : '') + body;
    const file = (bom ? '\uFEFF' : '') + withEndings(text, ending, next);
    const edit = (): SaveCase['edits'][number] => {
      const r = next();
      const kind = r < 0.8 ? 'type' : r < 0.92 ? 'insert' : 'delete';
      return { kind, block: Math.floor(next() * 1000), at: next(), text: kind === 'insert' ? pick(PIECES) : pick(TYPED) };
    };
    const edits = [edit()];
    if (next() < 0.25) edits.push(edit());
    cases.push({ file, ending, bom, frontMatter, edits });
  }
  return cases;
}

/** Text positions inside the top-level block at `index` (where typing goes). */
function textPositions(doc: PMNode, index: number): number[] {
  const start = blockStart(doc, index);
  const positions: number[] = [];
  doc.child(index).descendants((node, pos) => {
    if (node.isText) for (let k = 0; k <= node.text!.length; k++) positions.push(start + 1 + pos + k);
    return true;
  });
  return positions;
}

const DEFINITION = /^ {0,3}\[[^\]]*\]:/;

/** A block that is or holds a definition (in a callout or a list item, it defines as much as at the top). */
function holdsDefinition(block: PMNode): boolean {
  let found = block.type.name === 'rawBlock' && DEFINITION.test(String(block.attrs.value));
  block.descendants((node) => {
    if (!found && node.type.name === 'rawBlock') found = DEFINITION.test(String(node.attrs.value));
    return !found;
  });
  return found;
}

function blockStart(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

interface Edited {
  doc: PMNode;
  /** Current blocks that are new or changed. */
  changed: Set<PMNode>;
  /** Ranges of the body the edits may change: [from, to) offsets. */
  ranges: Array<[number, number]>;
}

/**
 * Applies the edits, each to another block of the document as read
 * (baseline index), and gives the ranges of the body they may change.
 */
function applyEdits(doc: PMNode, body: string, edits: SaveCase['edits']): Edited {
  const { spans } = parseBody(body);
  let state = EditorState.create({ doc });
  const touched = new Set<number>();
  const ranges: Array<[number, number]> = [];
  const withText: number[] = [];
  for (let i = 0; i < doc.childCount; i++) if (textPositions(doc, i).length) withText.push(i);
  const at = (base: number) => {
    // The current index of baseline block `base` (earlier edits may have added or removed blocks).
    const node = doc.child(base);
    for (let i = 0; i < state.doc.childCount; i++) if (state.doc.child(i) === node) return i;
    return -1;
  };
  for (const edit of edits) {
    // Definitions stay: removing one or adding one changes how text elsewhere reads, as it should.
    if (edit.kind === 'insert' && edit.text.includes(']:')) continue;
    const pool = edit.kind === 'type' ? withText : [...Array(doc.childCount).keys()].filter((i) => !holdsDefinition(doc.child(i)));
    if (!pool.length) continue;
    const base = pool[edit.block % pool.length];
    if (touched.has(base) || touched.has(base - 1) || touched.has(base + 1)) continue;
    const index = at(base);
    if (edit.kind === 'type') {
      const positions = textPositions(state.doc, index);
      state = state.apply(state.tr.insertText(edit.text, positions[Math.floor(edit.at * positions.length)]));
      ranges.push([spans[base].from, spans[base].to]);
    } else if (edit.kind === 'insert') {
      const blocks = parseDetached(edit.text);
      if (!blocks.length) continue;
      state = state.apply(state.tr.insert(blockStart(state.doc, index + 1), blocks));
      ranges.push([spans[base].to, base + 1 < spans.length ? spans[base + 1].from : body.length]);
    } else {
      if (state.doc.childCount < 2) continue;
      const from = blockStart(state.doc, index);
      state = state.apply(state.tr.delete(from, from + state.doc.child(index).nodeSize));
      ranges.push([base > 0 ? spans[base - 1].to : 0, base + 1 < spans.length ? spans[base + 1].from : body.length]);
    }
    touched.add(base);
  }
  const kept = new Set<PMNode>();
  doc.forEach((block) => kept.add(block));
  const changed = new Set<PMNode>();
  state.doc.forEach((block) => {
    if (!kept.has(block)) changed.add(block);
  });
  return { doc: state.doc, changed, ranges: ranges.sort((a, b) => a[0] - b[0]) };
}

/** Whether `saved` equals `body` outside the given ranges (each range may be replaced by anything). */
function onlyInside(body: string, saved: string, ranges: Array<[number, number]>): boolean {
  let at = 0;
  let savedAt = 0;
  for (let k = 0; k < ranges.length; k++) {
    const [from, to] = ranges[k];
    const kept = body.slice(at, from);
    if (saved.slice(savedAt, savedAt + kept.length) !== kept) return false;
    savedAt += kept.length;
    // The replaced text runs to where the body after the range starts again.
    const after = body.slice(to, k + 1 < ranges.length ? ranges[k + 1][0] : body.length);
    const found = k + 1 < ranges.length ? saved.indexOf(after, savedAt) : saved.length - after.length;
    if (found < savedAt || saved.slice(found, found + after.length) !== after) return false;
    savedAt = found;
    at = to;
  }
  return saved.slice(savedAt) === body.slice(at);
}

/**
 * Whether the saved file's blocks are the edited document's: unchanged
 * blocks exactly, an edited block exactly or as its own text reads on its
 * own (what the writer can make of it: typing next to some constructs, for
 * example a leading blank in a table cell, does not survive any save; those
 * edits are counted as `unfaithful`).
 */
function readsAsEdited(saved: PMNode, edited: PMNode, changed: Set<PMNode>, style: MarkdownStyle): { ok: boolean; unfaithful: boolean } {
  let unfaithful = false;
  if (saved.childCount !== edited.childCount) return { ok: false, unfaithful };
  for (let i = 0; i < edited.childCount; i++) {
    const block = edited.child(i);
    if (sameNode(saved.child(i), block)) continue;
    if (!changed.has(block)) return { ok: false, unfaithful };
    const alone = parseDetached(blockText(block, style));
    if (alone.length !== 1 || !sameNode(saved.child(i), alone[0])) return { ok: false, unfaithful };
    unfaithful = true;
  }
  return { ok: true, unfaithful };
}

/** How a case's body is written (the editor's own incremental save unless a test replaces it). */
export type BodyWriter = (doc: PMNode, baseline: SerialisationBaseline, style: MarkdownStyle) => string;

/** Saves one case the way the editor does (or with `write`) and checks the three properties. */
export function runSaveCase(c: SaveCase, write: BodyWriter = docToMarkdownIncremental): SaveResult {
  const widenings: Widening[] = [];
  setSaveGuardLog((w) => widenings.push(w));
  try {
    const draft = splitFrontMatter(c.file);
    const { body } = draft;
    const style = styleFromSource(c.file);
    const baseline = buildBaseline(body);
    const doc = parseBody(body).doc;
    const unchanged = write(doc, baseline, style) === body;
    const edited = applyEdits(doc, body, c.edits);
    const savedBody = write(edited.doc, baseline, style);
    const saved = joinDocument({ frontMatter: draft.frontMatter, body: savedBody });
    const confined = onlyInside(body, savedBody, edited.ranges);
    const reading = readsAsEdited(parseBody(splitFrontMatter(saved).body).doc, edited.doc, edited.changed, style);
    return { unchanged, confined, readsBack: reading.ok, unfaithful: reading.unfaithful, widenings, saved };
  } finally {
    setSaveGuardLog(null);
  }
}
