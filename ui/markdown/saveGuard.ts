// The save guard. An incremental save glues text written anew to text
// copied from the file, and copied blocks that were not neighbours to each
// other, and the glue can change what the text means (a list that runs on
// into the next one, a paragraph read as part of a quote). So every place
// written anew, and every place where such copied blocks meet, is parsed
// again together with the unit copied on each side of it, and must read
// back as the edited document's blocks there: copied blocks as they were,
// new text as it reads on its own. Where it does not, the rewrite is
// widened step by step (the neighbouring units, then whole lists instead
// of items, then the neighbouring blocks written together with the changed
// ones) and, when nothing else holds, the whole body is written afresh.
// Every widening is counted and logged, so that the case behind it gets
// fixed at its cause.
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from './schema';
import { parseDetached, labelsOf, type BodyLabels } from './parse';
import { sameNode } from './sameNode';
import { readableBody } from './lineEndings';
import { copiedItems, type PlanPiece, type PlanSource, type Unit, type WrittenPlan } from './savePlan';

/** The steps of widening, in order. */
export type WideningStage = 'neighbours' | 'list' | 'joint' | 'whole';

const STAGES: readonly WideningStage[] = ['neighbours', 'list', 'joint', 'whole'];
export interface Widening {
  stage: WideningStage;
  /** What did not read back, e.g. "paragraph+list: list read back as 2 blocks". */
  cause: string;
}

/** Figures since the last reset: places checked and widenings by stage and cause. */
export const saveGuardStats = {
  checks: 0,
  widenings: 0,
  byStage: { neighbours: 0, list: 0, joint: 0, whole: 0 } as Record<WideningStage, number>,
  byCause: new Map<string, number>(),
};

export function resetSaveGuardStats(): void {
  saveGuardStats.checks = 0;
  saveGuardStats.widenings = 0;
  for (const stage of STAGES) saveGuardStats.byStage[stage] = 0;
  saveGuardStats.byCause.clear();
}

const consoleLog = (widening: Widening) => console.warn(`save guard: widened to ${widening.stage} (${widening.cause})`);
let log = consoleLog;

/** Replaces where widenings are logged (tests and the property run collect them); null logs to the console again. */
export function setSaveGuardLog(next: ((widening: Widening) => void) | null): void {
  log = next ?? consoleLog;
}

function record(stage: WideningStage, cause: string): void {
  saveGuardStats.widenings++;
  saveGuardStats.byStage[stage]++;
  saveGuardStats.byCause.set(cause, (saveGuardStats.byCause.get(cause) ?? 0) + 1);
  log({ stage, cause });
}

/** Lists written whole because an item of theirs did not read back as one item on its own. */
export function recordLoneItems(count: number): void {
  for (let i = 0; i < count; i++) record('list', 'item does not read back as one item on its own');
}

/** Copied blocks written afresh because they came to stand where they would read otherwise. */
export function recordMeetings(causes: readonly string[]): void {
  for (const cause of causes) record('list', cause);
}

// ------------------------------------------------------------ checking

/** The blocks a text reads as on its own, in the labels the written body knows at offset `at` (where the text stands in it). */
type Reader = (text: string, at: number) => PMNode[];

/** One expected top-level entry of a window: blocks, or consecutive items of one list. */
type Entry =
  | { kind: 'blocks'; blocks: PMNode[] }
  /** `copied`: a list copied whole, whose looseness no neighbour can change (only its items are checked). */
  | { kind: 'items'; list: PMNode; first: number; items: PMNode[]; copied: boolean };

export interface Failure {
  /** Units of the window (the rewritten run with one copied unit on each side where there is one). */
  first: number;
  last: number;
  /** The copied units the window took on each side (indices into the units), or -1. */
  before: number;
  after: number;
  cause: string;
}

/** The item of a rewritten unit as its text reads on its own, or null when it is not one list item. */
function aloneItem(text: string, at: number, read: Reader): PMNode | null {
  const blocks = read(text, at);
  const list = blocks[0];
  if (blocks.length !== 1 || list.type !== schema.nodes.list || list.childCount !== 1) return null;
  return list.child(0);
}

/** Items whose text does not stand alone as one item, by unit index. */
export function itemsNotAlone(units: readonly Unit[], reader: () => Reader): number[] {
  const out: number[] = [];
  units.forEach((unit, k) => {
    if (unit.rewritten && unit.expected.kind === 'item' && !aloneItem(unit.expected.text!, unit.from, reader())) out.push(k);
  });
  return out;
}

/** Whether the separators between the items of a list (in the written text) hold a blank line. */
function blankBetweenItems(text: string, ranges: ReadonlyArray<{ from: number; to: number }>): boolean {
  for (let k = 1; k < ranges.length; k++) if (/\n[ \t]*(?:\r?\n|\r)|\r[ \t]*\r/.test(text.slice(ranges[k - 1].to, ranges[k].from))) return true;
  return false;
}

interface WindowPart {
  from: number;
  to: number;
  entry: Entry;
}

/**
 * The expected entries of a window, from unit `first` to unit `last`, with
 * the copied lists at its edges taken as one item (the one next to the run).
 */
function windowParts(written: WrittenPlan, source: PlanSource, first: number, last: number, before: number, after: number, read: Reader): WindowPart[] {
  const { units } = written;
  const parts: WindowPart[] = [];
  for (let k = first; k <= last; k++) {
    const unit = units[k];
    const expected = unit.expected;
    if (expected.kind === 'copied') {
      const block = source.blocks[expected.base];
      const items = k === before || k === after ? copiedItems(unit, source) : null;
      if (items && block.type === schema.nodes.list) {
        // A copied list next to the run: only its item next to the run.
        const index = k === before ? items.length - 1 : 0;
        const range = items[index];
        parts.push({ from: range.from, to: range.to, entry: { kind: 'items', list: block, first: index, items: [block.child(index)], copied: true } });
        continue;
      }
      parts.push({ from: unit.from, to: unit.to, entry: { kind: 'blocks', blocks: [block] } });
      continue;
    }
    if (expected.kind === 'written') {
      parts.push({ from: unit.from, to: unit.to, entry: { kind: 'blocks', blocks: read(expected.text, unit.from) } });
      continue;
    }
    const item = expected.item ?? aloneItem(expected.text!, unit.from, read)!;
    const previous = parts[parts.length - 1];
    if (previous && previous.entry.kind === 'items' && previous.entry.list === expected.list && k > first && units[k - 1].piece === unit.piece) {
      previous.entry.items.push(item);
      previous.to = unit.to;
    } else {
      parts.push({ from: unit.from, to: unit.to, entry: { kind: 'items', list: expected.list, first: expected.index, items: [item], copied: false } });
    }
  }
  return parts;
}

/** Why the parsed blocks differ from the expected entries, or null when they agree. */
function mismatch(parsed: readonly PMNode[], entries: readonly Entry[]): string | null {
  let at = 0;
  for (const entry of entries) {
    const cause = entryMismatch(parsed, at, entry);
    if (cause) return cause;
    at += entry.kind === 'blocks' ? entry.blocks.length : 1;
  }
  return at === parsed.length ? null : `${parsed.length - at} more blocks read back`;
}

function entryMismatch(parsed: readonly PMNode[], at: number, entry: Entry): string | null {
  if (entry.kind === 'blocks') {
    for (const block of entry.blocks) {
      const got = parsed[at++];
      if (!got) return `${block.type.name} missing`;
      if (!sameNode(got, block)) return got.type === block.type ? `${block.type.name} differs` : `${block.type.name} read as ${got.type.name}`;
    }
    return null;
  }
  {
    const got = parsed[at];
    const { list } = entry;
    if (!got || got.type !== schema.nodes.list || got.attrs.kind !== list.attrs.kind) return `list items read as ${got ? got.type.name : 'nothing'}`;
    if (got.childCount !== entry.items.length) return `list of ${entry.items.length} items read as ${got.childCount}`;
    for (let i = 0; i < entry.items.length; i++) if (!sameNode(got.child(i), entry.items[i])) return 'list item differs';
    if (entry.first === 0 && list.attrs.kind === 'ordered' && got.attrs.start !== list.attrs.start) return 'list start differs';
    const whole = entry.first === 0 && entry.items.length === list.childCount;
    const spread = list.attrs.spread;
    // Part of a tight list must stay tight. Part of a loose list stays loose through the blank
    // lines between its items, or the window holds the whole list (see `checkWritten`).
    if (!entry.copied && typeof spread === 'boolean' && (whole ? got.attrs.spread !== spread : spread === false && got.attrs.spread === true)) {
      return 'list looseness differs';
    }
  }
  return null;
}

/** How far back a window looks for a copied block that reads alone as it reads in the file. */
const MAX_CONTEXT = 8;

/**
 * The copied unit a window starts at, before the rewritten run at `k`: the
 * one just before it, or an earlier one when that one reads otherwise on
 * its own (a paragraph that, in the file, goes on from a definition above
 * it, say). -1 at the start of the body.
 */
function contextBefore(written: WrittenPlan, source: PlanSource, k: number, read: Reader): number {
  const { units, text } = written;
  let before = k - 1;
  for (let steps = 0; before > 0 && steps < MAX_CONTEXT && !units[before].rewritten; steps++) {
    const unit = units[before];
    const expected = unit.expected;
    if (expected.kind !== 'copied' || source.spans[expected.base].items) break;
    const alone = read(text.slice(unit.from, unit.to), unit.from);
    if (alone.length === 1 && sameNode(alone[0], source.blocks[expected.base])) break;
    before--;
  }
  return before;
}

/**
 * Whether copied text meets other text at the start of unit `k`: the unit
 * before it is of another piece whose baseline block is not the one before
 * (blocks were removed or moved in between), or `k` starts the body but
 * its block did not.
 */
function seamBefore(written: WrittenPlan, plan: readonly PlanPiece[], k: number): boolean {
  const piece = plan[written.units[k].piece];
  if (piece.base === null) return false;
  if (k === 0) return piece.base !== 0;
  // After a rewritten unit the window of its run covers the meeting.
  if (written.units[k - 1].rewritten) return false;
  const previous = plan[written.units[k - 1].piece];
  return written.units[k - 1].piece !== written.units[k].piece && previous.base !== piece.base - 1;
}

/**
 * Checks every run of rewritten units, and every place where copied blocks
 * that were not neighbours now meet, against a parse of a window around it.
 */
export function checkWritten(written: WrittenPlan, plan: readonly PlanPiece[], source: PlanSource, reader: () => Reader): Failure[] {
  const { units, text } = written;
  const failures: Failure[] = [];
  // The first and last item unit of each list written item by item, and whether the whole list
  // must be read (it is loose through one of its items, not through blank lines between them).
  const itemUnits = new Map<number, { first: number; last: number; whole: boolean }>();
  units.forEach((unit, index) => {
    if (unit.expected.kind !== 'item') return;
    const range = itemUnits.get(unit.piece);
    if (range) range.last = index;
    else itemUnits.set(unit.piece, { first: index, last: index, whole: false });
  });
  for (const range of itemUnits.values()) {
    const list = (units[range.first].expected as { list: PMNode }).list;
    range.whole = list.attrs.spread === true && !blankBetweenItems(text, units.slice(range.first, range.last + 1));
  }
  let k = 0;
  while (k < units.length) {
    // A run of rewritten units from k to end, or the empty run of a seam before unit k.
    let end: number;
    if (units[k].rewritten) {
      end = k;
      while (end + 1 < units.length && units[end + 1].rewritten) end++;
    } else if (seamBefore(written, plan, k)) {
      end = k - 1;
    } else {
      k++;
      continue;
    }
    const read = reader();
    const before = k > 0 ? contextBefore(written, source, k, read) : -1;
    const after = end + 1 < units.length ? end + 1 : -1;
    let first = before >= 0 ? before : k;
    let last = after >= 0 ? after : end;
    // A loose list written item by item with no blank line between its items is loose through
    // one of its items: only the whole list shows whether it still is.
    for (const piece of new Set([units[first].piece, units[last].piece])) {
      const range = itemUnits.get(piece);
      if (range?.whole) {
        first = Math.min(first, range.first);
        last = Math.max(last, range.last);
      }
    }
    saveGuardStats.checks++;
    const parts = windowParts(written, source, first, last, before, after, read);
    const parsed = read(text.slice(parts[0].from, parts[parts.length - 1].to), parts[0].from);
    const cause = mismatch(parsed, parts.map((part) => part.entry));
    if (cause) failures.push({ first, last, before, after, cause: `${describe(parts)}: ${cause}` });
    k = Math.max(end + 1, k + (end < k ? 1 : 0));
  }
  return failures;
}

function describe(parts: readonly WindowPart[]): string {
  return parts.map((part) => (part.entry.kind === 'items' ? 'items' : part.entry.blocks.map((b) => b.type.name).join('+') || 'nothing')).join('+');
}

/**
 * A reader of texts in the labels the written body defines (none unless it
 * has a definition), made on first use. A label defined inside a directive
 * is known only after the directive, in the file as in the reader.
 */
export function readerFor(text: string): () => Reader {
  let read: Reader | null = null;
  return () => {
    if (!read) {
      if (text.includes(']:')) {
        const labels: BodyLabels = labelsOf(text);
        const { fromBody } = readableBody(text);
        read = (piece, at) => parseDetached(piece, labels, fromBody(at));
      } else {
        read = (piece) => parseDetached(piece);
      }
    }
    return read;
  };
}

// ------------------------------------------------------------ widening

let nextJoint = 1;

/** The baseline block a piece stands for, written anew. */
function rewrite(piece: PlanPiece, blocks: readonly PMNode[]): void {
  if (piece.node === null) piece.node = blocks[piece.base!];
}

/**
 * Widens the plan around one failed window. Returns false when only the
 * whole body can be written (the caller then writes the full serialisation).
 */
export function widen(plan: PlanPiece[], units: readonly Unit[], failure: Failure, source: PlanSource): boolean {
  const { blocks } = source;
  let from = units[failure.first].piece;
  let to = units[failure.last].piece;
  let stage = 0;
  for (let p = from; p <= to; p++) stage = Math.max(stage, plan[p].stage);
  // Steps: 1 and 2 the neighbouring units (the one after the run first: text most often runs
  // on into what follows it), 3 whole lists, 4 the neighbouring blocks written together with
  // the run. A step that would change nothing is passed over.
  for (;;) {
    stage++;
    if (stage > 4) {
      record('whole', failure.cause);
      return false;
    }
    if (stage <= 2) {
      const side = stage === 1 ? (failure.after >= 0 ? failure.after : failure.before) : failure.after >= 0 ? failure.before : -1;
      const sides = side >= 0 && !units[side].rewritten ? [side] : [];
      if (!sides.length) continue;
      for (const k of sides) {
        const unit = units[k];
        const piece = plan[unit.piece];
        const items = copiedItems(unit, source);
        if (unit.expected.kind === 'item' || items) {
          // An item of a list: that item is written anew, the rest of the list stays copied.
          const index = unit.expected.kind === 'item' ? unit.expected.index : k === failure.before ? items!.length - 1 : 0;
          rewrite(piece, blocks);
          (piece.forcedItems ??= new Set()).add(index);
        } else {
          rewrite(piece, blocks);
          piece.whole = true;
        }
      }
    } else if (stage === 3) {
      let lists = 0;
      for (let p = from; p <= to; p++) {
        const piece = plan[p];
        const block = piece.node ?? blocks[piece.base!];
        if (block.type === schema.nodes.list && !piece.whole && (piece.node !== null || piece.forcedItems)) {
          rewrite(piece, blocks);
          piece.whole = true;
          lists++;
        }
      }
      if (!lists) continue;
    } else {
      from = Math.max(0, from - 1);
      to = Math.min(plan.length - 1, to + 1);
      // Joint runs that overlap join this one.
      while (from > 0 && plan[from].joint !== undefined && plan[from - 1].joint === plan[from].joint) from--;
      while (to < plan.length - 1 && plan[to].joint !== undefined && plan[to + 1].joint === plan[to].joint) to++;
      const joint = nextJoint++;
      for (let p = from; p <= to; p++) {
        rewrite(plan[p], blocks);
        plan[p].joint = joint;
      }
    }
    break;
  }
  for (let p = from; p <= to; p++) plan[p].stage = Math.max(plan[p].stage, stage);
  record(stage <= 2 ? 'neighbours' : stage === 3 ? 'list' : 'joint', failure.cause);
  return true;
}
