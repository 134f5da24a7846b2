// The checks run over the real-world corpus (test/corpus.ts), by the unit
// suite on a sample and by bench/engine/corpus.ts on all of it:
//   an edit    text typed at the end of the first text block of a top-level
//              block, with the marks a caret there carries, saved through the
//              incremental path: the save changes only that block's lines
//              (local) and reads back as exactly the edited document (correct);
//   the full serialisation of the file renders the same HTML as the file,
//              compared per text run by its set of marks and strictly, and a
//              second serialisation changes nothing (idempotent).
import { EditorState } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import { splitFrontMatter } from '../frontMatter';
import { parseBody } from '../parse';
import { buildBaseline, docToMarkdownIncremental, styleFromSource } from '../incremental';
import { normalizeText } from '../codec';
import { sameNode } from '../sameNode';
import { setSaveGuardLog, type Widening } from '../saveGuard';
import { renderHtml } from './examples';
import { sameRuns } from './markRuns';

export interface EditResult {
  block: number;
  local: boolean;
  correct: boolean;
  widenings: Widening[];
  saved: string;
}

/** What is typed; a word after a blank, as someone adding to a line would. */
export const TYPED = ' typed';

/** Indices of up to `count` top-level blocks spread evenly over a document of `total` blocks. */
export function spreadBlocks(total: number, count: number): number[] {
  if (total <= count) return Array.from({ length: total }, (_, i) => i);
  return Array.from({ length: count }, (_, i) => Math.floor((i * (total - 1)) / (count - 1)));
}

/** Position at the end of the first text block of a top-level block, or -1 when it has none. */
function endOfFirstTextblock(doc: PMNode, index: number): number {
  let start = 0;
  for (let i = 0; i < index; i++) start += doc.child(i).nodeSize;
  const block = doc.child(index);
  if (block.isTextblock) return start + block.nodeSize - 1;
  let found = -1;
  block.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isTextblock) {
      found = start + 1 + pos + node.nodeSize - 1;
      return false;
    }
    return true;
  });
  return found;
}

/** Types `TYPED` into top-level block `index` of `file` and saves; null when the block holds no text block. */
export function editBlock(file: string, index: number): EditResult | null {
  const { body } = splitFrontMatter(file);
  const parsed = parseBody(body);
  const at = endOfFirstTextblock(parsed.doc, index);
  if (at < 0) return null;
  const state = EditorState.create({ doc: parsed.doc });
  const edited = state.apply(state.tr.insertText(TYPED, at)).doc;
  const widenings: Widening[] = [];
  setSaveGuardLog((w) => widenings.push(w));
  let saved: string;
  try {
    saved = docToMarkdownIncremental(edited, buildBaseline(body), styleFromSource(file));
  } finally {
    setSaveGuardLog(null);
  }
  const span = parsed.spans[index];
  const before = body.slice(0, span.from);
  const after = body.slice(span.to);
  const local = saved.length >= before.length + after.length && saved.startsWith(before) && saved.endsWith(after);
  const back = parseBody(saved).doc;
  let correct = back.childCount === edited.childCount;
  for (let i = 0; correct && i < edited.childCount; i++) correct = sameNode(back.child(i), edited.child(i));
  return { block: index, local, correct, widenings, saved };
}

/** The edits of one file: up to `perFile` blocks spread over it. */
export function editFile(file: string, perFile: number): EditResult[] {
  const total = parseBody(splitFrontMatter(file).body).doc.childCount;
  const out: EditResult[] = [];
  for (const index of spreadBlocks(total, perFile)) {
    const result = editBlock(file, index);
    if (result) out.push(result);
  }
  return out;
}

export interface SerialisationResult {
  sameHtml: boolean;
  sameHtmlStrict: boolean;
  idempotent: boolean;
  normalized: string;
}

/** The full serialisation of a file against the file. */
export function serialiseFile(file: string): SerialisationResult {
  const normalized = normalizeText(file);
  const before = renderHtml(file);
  const after = renderHtml(normalized);
  return {
    sameHtml: sameRuns(before, after),
    sameHtmlStrict: before === after,
    idempotent: normalizeText(normalized) === normalized,
    normalized,
  };
}
