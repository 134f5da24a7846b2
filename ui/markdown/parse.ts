// The parse half of the codec. The body is parsed in top-level chunks (see
// chunks.ts) with the labels defined anywhere in the body made known to
// every chunk; the pieces are joined back into the tree a whole-body parse
// gives. Chunk results are cached by chunk text, so parsing a text that
// differs from the previous one in a single block re-parses one chunk.
// Inside a chunk the common blocks are read by a fast path that builds
// micromark's own mdast, and only the rest goes through micromark
// (fastParse.ts).
import type { Node as PMNode } from 'prosemirror-model';
import type { Definition, FootnoteDefinition, List, Nodes, Root } from 'mdast';
import { normalizeIdentifier } from 'micromark-util-normalize-identifier';
import { markdownSchema as schema } from './schema';
import { splitChunks, splitChunksFresh, splitSegments, type Chunk } from './chunks';
import { readableBody, type ReadableBody } from './lineEndings';
import { isClosed, listMarker } from './pieces';
import { NO_LABELS, type DefinedLabels } from './syntax';
import { TextCache } from './cache';
import { parseSyntaxFast } from './fastParse';
import { repairOverlappingStarts, restoreParagraphIndent, liftBackslashMath, countDollars, groupDetails, groupDetailsNodes, detailsHeadInfo, opensDetails, sourceOf } from './fixups';
import { convertBlock, isLoose, type ConvertContext } from './convert';

/** Where one top-level block sits in the body: 1-based lines and offsets. */
export interface BlockSpan {
  startLine: number;
  endLine: number;
  /** Offset of the first character of the block's first line. */
  from: number;
  /** Offset of the end of the block's last line (before its line break). */
  to: number;
  /** For a list, the `from` and `to` of each item's lines. */
  items?: { from: number; to: number }[];
}

/** A parsed body: the document and the source span of each top-level block. */
export interface ParsedBody {
  doc: PMNode;
  /** One span per top-level block of `doc`; empty for a body without blocks. */
  spans: BlockSpan[];
}

interface LinkDefinition {
  id: string;
  label: string;
  url: string;
  title: string | null;
  topLevel: boolean;
  /** Inside a container directive: known only to what is parsed after it. */
  scoped: boolean;
  /** How many container directives hold the definition. */
  depth: number;
  /** End of the top-level block that holds the definition (relative to the chunk). */
  end: number;
}

interface ChunkDefinitions {
  links: LinkDefinition[];
  footnotes: { id: string; label: string; topLevel: boolean; scoped: boolean; depth: number; end: number }[];
}

/** Per top-level node of a chunk, what joining the chunks needs to know. */
interface EntryInfo {
  /** HTML text of an HTML block (details grouping), else null. */
  html: string | null;
  /** Marker of a list ("-", "*", "+", "." or ")"), else null. */
  list: string | null;
  /** The list's own `spread` (items separated by blank lines). */
  spread: boolean;
  /** The list is loose: `spread`, or an item with a blank line between its blocks. */
  loose: boolean;
  /** 1-based lines and offsets, relative to the chunk. */
  startLine: number;
  endLine: number;
  start: number;
  end: number;
  /** Start of the first line and end of the last line (before its line break), relative to the chunk. */
  from: number;
  to: number;
  /** For a list, the same lines of each item. */
  items?: { from: number; to: number }[];
}

interface ChunkSummary {
  entries: EntryInfo[];
  /** The last top-level node closed before the chunk's end (no fence or the like left open). */
  lastClosed: boolean;
  /** The last top-level node is indented code. */
  lastIndentedCode: boolean;
  /** The first top-level node is an ordered list that starts at another number than 1. */
  firstLateList: boolean;
}

interface ChunkResult extends ChunkSummary {
  blocks: PMNode[];
}

const NO_DEFINITIONS: ChunkDefinitions = { links: [], footnotes: [] };
const CACHE_CHARS = 48 * 1024 * 1024;
const definitionCache = new TextCache<ChunkDefinitions>(CACHE_CHARS / 4);
const chunkCache = new TextCache<ChunkResult>(CACHE_CHARS);
const definitionsByChunk = new WeakMap<Chunk, ChunkDefinitions>();

/** Drops every cached chunk (for measurements). */
export function clearParseCache(): void {
  definitionCache.clear();
  chunkCache.clear();
  lastParse = null;
}

// ------------------------------------------------------------ one chunk

/** Time spent per stage while `enabled` (benchmarks); off, it costs one check per chunk. */
export const parseTimings = { enabled: false, tokenize: 0, fixups: 0, convert: 0 };

/** Parses a chunk and applies the first three fix-up passes (positions relative to the chunk). */
function parseChunk(text: string, labels: DefinedLabels): Root {
  const timed = parseTimings.enabled;
  const start = timed ? performance.now() : 0;
  // The labels of the body hold the chunk's own definitions, but not those inside its directives.
  const own = chunkDefinitions(text);
  const tree = parseSyntaxFast(text, labels, own.links.every((d) => !d.scoped) && own.footnotes.every((d) => !d.scoped));
  const parsed = timed ? performance.now() : 0;
  repairOverlappingStarts(tree, text);
  restoreParagraphIndent(tree, text);
  liftBackslashMath(tree, text);
  countDollars(tree, text);
  if (timed) {
    parseTimings.tokenize += parsed - start;
    parseTimings.fixups += performance.now() - parsed;
  }
  return tree;
}

/** The label of a definition as written (the parser matches labels by their source); a footnote's without its "^". */
function rawLabel(node: Nodes, text: string): string {
  const m = /^[ \t]*\[((?:[^\\\]]|\\[\s\S])*)\]/.exec(sourceOf(node, text));
  if (!m) return '';
  return node.type === 'footnoteDefinition' ? m[1].replace(/^\^/, '') : m[1];
}

function collectDefinitions(tree: Root, text: string): ChunkDefinitions {
  const found: ChunkDefinitions = { links: [], footnotes: [] };
  // Depth first in document order, with an explicit stack (nesting has no limit).
  const stack: Array<{ node: Nodes; topLevel: boolean; depth: number; end: number }> = [];
  for (let i = tree.children.length - 1; i >= 0; i--) {
    const node = tree.children[i];
    stack.push({ node, topLevel: true, depth: 0, end: node.position?.end.offset ?? text.length });
  }
  while (stack.length) {
    const { node, topLevel, depth, end } = stack.pop()!;
    const scoped = depth > 0;
    if (node.type === 'definition') {
      const d = node as Definition;
      found.links.push({ id: d.identifier, label: rawLabel(d, text), url: d.url, title: d.title ?? null, topLevel, scoped, depth, end });
    } else if (node.type === 'footnoteDefinition') {
      const d = node as FootnoteDefinition;
      found.footnotes.push({ id: d.identifier, label: rawLabel(d, text), topLevel, scoped, depth, end });
    }
    const inner = depth + (node.type === 'containerDirective' ? 1 : 0);
    if ('children' in node) for (let i = node.children.length - 1; i >= 0; i--) stack.push({ node: node.children[i], topLevel: false, depth: inner, end });
  }
  return found;
}

/** Definitions a chunk makes; only a text with "]:" can make any. */
function chunkDefinitions(text: string): ChunkDefinitions {
  if (!text.includes(']:')) return NO_DEFINITIONS;
  let found = definitionCache.get(text);
  if (!found) {
    found = collectDefinitions(definingPart(text), text);
    definitionCache.set(text, found);
  }
  return found;
}

/**
 * The parse of a chunk up to the end of its last segment with "]:" (what
 * follows defines nothing, and a long paragraph there can cost the tokeniser
 * far more than its length); of all of it when that part does not close.
 */
function definingPart(text: string): Root {
  const segments = splitSegments(text);
  let last = segments.length - 1;
  while (last > 0 && !text.slice(segments[last].from, segments[last].to).includes(']:')) last--;
  const end = last >= 0 ? segments[last].to : text.length;
  // Definitions of the plain form are read by the fast path; what it leaves goes through micromark.
  if (end >= text.length) return parseSyntaxFast(text, NO_LABELS);
  const prefix = text.slice(0, end);
  const tree = parseSyntaxFast(prefix, NO_LABELS);
  const closing = tree.children[tree.children.length - 1];
  return !closing || isClosed(closing, prefix) ? tree : parseSyntaxFast(text, NO_LABELS);
}

/** First line start and last line end (before its line break) of a node, in `text`. */
function lineRange(node: Nodes, text: string): { from: number; to: number; endLine: number } {
  const p = node.position!;
  let endLine = p.end.line;
  const start = p.start.offset!;
  const end = p.end.offset!;
  let to: number;
  if (p.end.column === 1 && endLine > p.start.line) {
    endLine--;
    to = end - 1;
  } else {
    to = text.indexOf('\n', end);
    if (to < 0) to = text.length;
  }
  if (to > start && text.charCodeAt(to - 1) === 13 && text.charCodeAt(to) === 10) to--;
  return { from: text.lastIndexOf('\n', start - 1) + 1, to, endLine };
}

/**
 * The lines of each item of a list. An item whose last block was left open
 * (a directive) is reported to run into the next item's first line; it ends
 * before it.
 */
function itemRanges(list: List, text: string): { from: number; to: number }[] {
  const ranges = list.children.map((item) => lineRange(item, text));
  for (let i = 0; i + 1 < ranges.length; i++) {
    if (ranges[i].to >= ranges[i + 1].from) ranges[i] = { ...ranges[i], to: Math.max(ranges[i].from, ranges[i + 1].from - 1) };
  }
  return ranges;
}

function summarise(tree: Root, text: string): ChunkSummary {
  const entries = tree.children.map((node): EntryInfo => {
    const p = node.position!;
    const range = lineRange(node, text);
    return {
      html: node.type === 'html' ? node.value : null,
      list: node.type === 'list' ? listMarker(node, text) : null,
      spread: node.type === 'list' ? Boolean(node.spread) : false,
      loose: node.type === 'list' ? isLoose(node) : false,
      startLine: p.start.line,
      endLine: range.endLine,
      start: p.start.offset!,
      end: p.end.offset!,
      from: range.from,
      to: range.to,
      items: node.type === 'list' ? itemRanges(node, text) : undefined,
    };
  });
  const last = tree.children[tree.children.length - 1];
  const first = tree.children[0];
  return {
    entries,
    lastClosed: !last || isClosed(last, text),
    lastIndentedCode: last?.type === 'code' && !/^ {0,3}(?:`{3}|~{3})/.test(sourceOf(last, text)),
    firstLateList: first?.type === 'list' && Boolean(first.ordered) && first.start !== 1,
  };
}

// ------------------------------------------------------------ the body

/** What the whole body defines, and the key of that knowledge for the cache. */
interface BodyKnowledge {
  labels: DefinedLabels;
  context: Omit<ConvertContext, 'source'>;
  /** Empty when nothing is defined; chunks then parse alike anywhere. */
  key: string;
  /**
   * Labels defined inside one container directive, in body order, with the
   * end of the top-level block that holds each. The parser reads the content
   * of a directive one round after the text around it: text at the top
   * knows such a label only after that block (in another chunk, or read
   * apart from the body), and a label two directives deep not at all. (Text
   * inside directives knows more, which a chunk's seed cannot tell apart:
   * a chunk knows what its top-level text knows.)
   */
  scoped: Array<{ end: number; link: string | null; footnote: string | null }>;
  /** The knowledge of a chunk at an offset, by how many scoped entries lie before it. */
  before?: Map<number, BodyKnowledge>;
}

function bodyKnowledge(chunks: Chunk[]): BodyKnowledge {
  const links = new Map<string, { url: string; title: string | null }>();
  const footnotes = new Map<string, number>();
  const linkLabels = new Set<string>();
  const footnoteLabels = new Set<string>();
  const scoped: BodyKnowledge['scoped'] = [];
  for (const chunk of chunks) {
    let defs = definitionsByChunk.get(chunk);
    if (!defs) {
      defs = chunkDefinitions(chunk.text);
      definitionsByChunk.set(chunk, defs);
    }
    const inDirectives: BodyKnowledge['scoped'] = [];
    for (const d of defs.links) {
      if (d.depth === 1) inDirectives.push({ end: chunk.offset + d.end, link: normalizeIdentifier(d.label), footnote: null });
      else if (!d.scoped) linkLabels.add(normalizeIdentifier(d.label));
      if (d.topLevel && !links.has(d.id)) links.set(d.id, { url: d.url, title: d.title });
    }
    for (const d of defs.footnotes) {
      if (d.depth === 1) inDirectives.push({ end: chunk.offset + d.end, link: null, footnote: normalizeIdentifier(d.label) });
      else if (!d.scoped) footnoteLabels.add(normalizeIdentifier(d.label));
      if (d.topLevel && !footnotes.has(d.id)) footnotes.set(d.id, footnotes.size + 1);
    }
    for (const entry of inDirectives.sort((x, y) => x.end - y.end)) scoped.push(entry);
  }
  return knowledgeOf([...linkLabels], [...footnoteLabels], { links, footnotes }, scoped);
}

/** Short names of the knowledge seen so far (a chunk's cache key holds one, not all the labels). */
const knowledgeKeys = new Map<string, string>();

function knowledgeOf(
  links: string[],
  footnotes: string[],
  context: BodyKnowledge['context'],
  scoped: BodyKnowledge['scoped'],
): BodyKnowledge {
  const labels = { links, footnotes };
  let key = '';
  if (links.length || footnotes.length) {
    const full = JSON.stringify([labels, [...context.links], [...context.footnotes]]);
    key = knowledgeKeys.get(full) ?? '';
    if (!key) {
      if ((knowledgeChars += full.length) > CACHE_CHARS / 4) {
        knowledgeKeys.clear();
        knowledgeChars = full.length;
      }
      knowledgeKeys.set(full, (key = String(++knowledgeCount)));
    }
  }
  return { labels, context, key, scoped };
}
let knowledgeCount = 0;
let knowledgeChars = 0;

/**
 * The knowledge of text that starts at `offset` (a chunk, or a piece read
 * apart): the body's labels and those of the directives that end before it.
 */
function knowledgeAt(knowledge: BodyKnowledge, offset: number): BodyKnowledge {
  const { scoped } = knowledge;
  let low = 0;
  let high = scoped.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (scoped[mid].end <= offset) low = mid + 1;
    else high = mid;
  }
  const count = low;
  if (count === 0) return knowledge;
  const cache = (knowledge.before ??= new Map());
  let known = cache.get(count);
  if (!known) {
    const links = new Set(knowledge.labels.links);
    const footnotes = new Set(knowledge.labels.footnotes);
    for (const entry of scoped.slice(0, count)) {
      if (entry.link !== null) links.add(entry.link);
      if (entry.footnote !== null) footnotes.add(entry.footnote);
    }
    known = knowledgeOf([...links], [...footnotes], knowledge.context, []);
    cache.set(count, known);
  }
  return known;
}

/** Whether the labels of the body can change how a chunk parses or converts. */
function dependsOnLabels(text: string, knowledge: BodyKnowledge): boolean {
  return knowledge.key !== '' && text.includes('[');
}

function chunkResult(text: string, knowledge: BodyKnowledge): ChunkResult {
  const dependent = dependsOnLabels(text, knowledge);
  const key = dependent ? text + '\u0000' + knowledge.key : text;
  let result = chunkCache.get(key);
  if (!result) {
    const tree = parseChunk(text, dependent ? knowledge.labels : NO_LABELS);
    const ctx: ConvertContext = { source: text, ...knowledge.context };
    const start = parseTimings.enabled ? performance.now() : 0;
    result = { ...summarise(tree, text), blocks: tree.children.map((node) => convertBlock(node, ctx, false)) };
    if (parseTimings.enabled) parseTimings.convert += performance.now() - start;
    chunkCache.set(key, result);
  }
  return result;
}

/**
 * Checks the cut before `next`: the chunk before it must not end in a fence
 * or the like left open, and a cut between two items of a list with no blank
 * line must have the list on both sides.
 */
function cutIsSound(previous: ChunkSummary, next: ChunkSummary, nextChunk: Chunk): boolean {
  if (!previous.lastClosed) return false;
  // micromark starts no ordered list at another number than 1 right after indented code.
  if (previous.lastIndentedCode && next.firstLateList) return false;
  if (!nextChunk.tight) return true;
  const last = previous.entries[previous.entries.length - 1];
  const first = next.entries[0];
  return Boolean(last && first && last.list !== null && last.list === first.list && first.start === 0);
}

/** The chunks of a body after joining those whose cut turned out unsound. */
function soundChunks<R extends ChunkSummary>(
  body: string,
  split: (body: string) => Chunk[],
  analyse: (chunk: Chunk) => R,
): { chunk: Chunk; result: R }[] {
  const out: { chunk: Chunk; result: R }[] = [];
  for (const chunk of split(body)) {
    let current = { chunk, result: analyse(chunk) };
    while (out.length && !cutIsSound(out[out.length - 1].result, current.result, current.chunk)) {
      const previous = out.pop()!.chunk;
      const joined: Chunk = { ...previous, text: previous.text + current.chunk.text };
      current = { chunk: joined, result: analyse(joined) };
    }
    out.push(current);
  }
  return out;
}

interface Placed<B> {
  block: B;
  info: EntryInfo;
  /** Absolute offset and line of the chunk the block came from. */
  offset: number;
  line: number;
}

/** Joins the pieces of a list cut across chunks; `merge` builds the joined block. */
function joinLists<B>(
  placed: Placed<B>[],
  body: string,
  merge: (parts: B[], joined: { spread: boolean; loose: boolean }) => B,
): Placed<B>[] {
  const out: Placed<B>[] = [];
  let run: Placed<B>[] = [];
  let spread = false;
  let loose = false;
  const flush = () => {
    if (run.length === 1) out.push(run[0]);
    else if (run.length > 1) {
      const first = run[0];
      const last = run[run.length - 1];
      const shift = last.offset - first.offset;
      const items = run.flatMap((part) => (part.info.items ?? []).map((span) => shiftSpan(span, part.offset - first.offset)));
      out.push({
        block: merge(run.map((part) => part.block), { spread, loose }),
        info: {
          ...first.info,
          spread,
          loose,
          end: last.info.end + shift,
          to: last.info.to + shift,
          endLine: last.info.endLine + (last.line - first.line),
          items,
        },
        offset: first.offset,
        line: first.line,
      });
    }
    run = [];
  };
  for (const item of placed) {
    const last = run[run.length - 1];
    if (last && last.info.list !== null && last.info.list === item.info.list) {
      const between = body.slice(last.offset + last.info.end, item.offset + item.info.start);
      if (/^\s*$/.test(between)) {
        const blank = /\n[ \t]*\r?\n/.test(between);
        spread ||= item.info.spread || blank;
        loose ||= item.info.loose || blank;
        run.push(item);
        continue;
      }
    }
    flush();
    run = [item];
    spread = item.info.spread;
    loose = item.info.loose;
  }
  flush();
  return out;
}

function shiftSpan(span: { from: number; to: number }, by: number) {
  return { from: span.from + by, to: span.to + by };
}

function placeAll<R extends ChunkSummary, B>(
  chunks: { chunk: Chunk; result: R }[],
  blocksOf: (result: R, chunk: Chunk) => B[],
): Placed<B>[] {
  const placed: Placed<B>[] = [];
  for (const { chunk, result } of chunks) {
    const blocks = blocksOf(result, chunk);
    result.entries.forEach((info, i) => placed.push({ block: blocks[i], info, offset: chunk.offset, line: chunk.line }));
  }
  return placed;
}

const mergedLists = new WeakMap<PMNode, { parts: PMNode[]; spread: boolean; merged: PMNode }>();

/** Joins the pieces of a PM list, reusing the joined node when no piece changed. */
function mergeDocLists(parts: PMNode[], { loose: spread }: { loose: boolean }): PMNode {
  const memo = mergedLists.get(parts[0]);
  if (memo && memo.spread === spread && memo.parts.length === parts.length && memo.parts.every((p, i) => p === parts[i])) {
    return memo.merged;
  }
  const items: PMNode[] = [];
  for (const part of parts) part.forEach((item) => items.push(item));
  const merged = schema.nodes.list.create({ ...parts[0].attrs, spread }, items);
  mergedLists.set(parts[0], { parts, spread, merged });
  return merged;
}

function spanOf(item: Placed<unknown>): BlockSpan {
  const span: BlockSpan = {
    startLine: item.line + item.info.startLine,
    endLine: item.line + item.info.endLine,
    from: item.offset + item.info.from,
    to: item.offset + item.info.to,
  };
  if (item.info.items) span.items = item.info.items.map((range) => shiftSpan(range, item.offset));
  return span;
}

function lineStartsOf(body: string): number[] {
  const starts = [0];
  for (let i = body.indexOf('\n'); i >= 0; i = body.indexOf('\n', i + 1)) starts.push(i + 1);
  return starts;
}

let lastParse: { body: string; result: ParsedBody } | null = null;

/**
 * Parses a body into the document and the source span of every top-level
 * block. Every line ending reads as LF and a leading byte-order mark is
 * skipped (so the document holds neither); the spans are offsets of the
 * body as written.
 */
export function parseBody(body: string): ParsedBody {
  if (lastParse?.body === body) return lastParse.result;
  const readable = readableBody(body);
  const parsed = parseChunkedBody(readable.text, splitChunks);
  const result = readable.changed ? { doc: parsed.doc, spans: parsed.spans.map((span) => mapSpan(span, readable.toBody)) } : parsed;
  lastParse = { body, result };
  return result;
}

function mapSpan(span: BlockSpan, toBody: (offset: number) => number): BlockSpan {
  const mapped: BlockSpan = { startLine: span.startLine, endLine: span.endLine, from: toBody(span.from), to: toBody(span.to) };
  if (span.items) mapped.items = span.items.map((item) => ({ from: toBody(item.from), to: toBody(item.to) }));
  return mapped;
}

/** What a body defines (link and footnote labels), for parsing pieces of it as the whole body parses them. */
export type BodyLabels = BodyKnowledge;

/** The labels a body defines, and where (offsets of the body as the parser reads it, see `readableBody`). */
export function labelsOf(body: string): BodyLabels {
  return bodyKnowledge(splitChunksFresh(readableBody(body).text));
}

/**
 * The top-level blocks of a piece of text parsed on its own, with the labels
 * of the body it stands in as known at offset `at` of that body (as the
 * parser reads it): a label defined inside a directive is known only after
 * the directive. No effect on the caches of `parseBody`.
 */
export function parseDetached(text: string, labels?: BodyLabels, at = 0): PMNode[] {
  const { doc, spans } = parseChunkedBody(readableBody(text).text, splitChunksFresh, labels, at);
  const blocks: PMNode[] = [];
  if (spans.length) doc.forEach((block) => blocks.push(block));
  return blocks;
}

type Item = { block: PMNode; span: BlockSpan; html: string | null };

function itemsOf(placed: Placed<PMNode>[]): Item[] {
  return placed.map((p) => ({ block: p.block, span: spanOf(p), html: p.info.html }));
}

/** Pass 4 over placed blocks: details openers and closers with the blocks between them become details blocks. */
function groupItems(items: Item[]): Item[] {
  return groupDetails<Item>(
    items,
    (item) => item.html,
    (opener, children, closer, head, close) => ({
      block: schema.nodes.detailsBlock.create(
        { head, close, ...detailsHeadInfo(head) },
        children.length ? children.map((c) => c.block) : [schema.nodes.paragraph.create()],
      ),
      span: { startLine: opener.span.startLine, endLine: closer.span.endLine, from: opener.span.from, to: closer.span.to },
      html: null,
    }),
  );
}

function parseChunkedBody(body: string, split: (body: string) => Chunk[], given?: BodyKnowledge, at = 0): ParsedBody {
  const chunks = split(body);
  const knowledge = given ?? bodyKnowledge(chunks);
  const sound = soundChunks(body, split, (chunk) => chunkResult(chunk.text, knowledgeAt(knowledge, at + chunk.offset)));
  const grouped = groupItems(itemsOf(joinLists(placeAll(sound, (result) => result.blocks), body, mergeDocLists)));
  const blocks = distinctBlocks(grouped.map((g) => g.block));
  const doc = schema.nodes.doc.create(null, blocks.length ? blocks : [schema.nodes.paragraph.create()]);
  return { doc, spans: blocks.length ? grouped.map((g) => g.span) : [] };
}

/** Chunks past the head's minimum looked at for a sound cut before giving up. */
const HEAD_EXTRA_CHUNKS = 8;

/**
 * The first top-level blocks of a long body exactly as `parseBody` gives them for the whole body
 * (the same blocks, the same spans), read from its first chunks alone: the chunks that hold at
 * least `minChars` of it, plus one more to check the cut against. A block is taken only when
 * nothing after the cut can change it: the chunk after the cut reads as a fresh start (the cut is
 * sound as the whole parse checks it), the list before the cut is not continued after it, and no
 * details block opened before the cut is still waiting for its closing tag. At most `maxBlocks`
 * blocks. Null when the body is not much longer than the head or no such cut is found near the
 * start. The whole body's definitions are read first, so a reference above its definition reads
 * as it does in the whole parse.
 */
export function parseBodyHead(body: string, minChars: number, maxBlocks: number): ParsedBody | null {
  const readable = readableBody(body);
  const text = readable.text;
  // A body that defines nothing has nothing to read past the head for: its first chunks are cut
  // from a first part of it, ending at a line break (the scanner cuts every line of it as it cuts
  // the whole body; only the last chunk may run on).
  const scan = Math.max(4 * minChars, minChars + 256 * 1024);
  if (text.length > scan && !text.includes(']:')) {
    const leading = splitChunksFresh(text.slice(0, text.lastIndexOf('\n', scan) + 1));
    const head = headOf(text, readable, leading.slice(0, -1), minChars, maxBlocks);
    if (head) return head;
  }
  return headOf(text, readable, splitChunks(text), minChars, maxBlocks);
}

/** `parseBodyHead` over `chunks`, the first chunks of the body (`text` as the parser reads it) or all. */
function headOf(text: string, readable: ReadableBody, chunks: Chunk[], minChars: number, maxBlocks: number): ParsedBody | null {
  const knowledge = bodyKnowledge(chunks);
  let count = 0;
  for (let size = 0; count < chunks.length && size < minChars; count++) size += chunks[count].text.length;
  const analyse = (chunk: Chunk) => chunkResult(chunk.text, knowledgeAt(knowledge, chunk.offset));
  for (let end = count; end < chunks.length && end <= count + HEAD_EXTRA_CHUNKS; end++) {
    // Chunks [0, end) are the head, chunk `end` the look-ahead.
    const sound = soundChunks(text, () => chunks.slice(0, end + 1), analyse);
    const last = sound[sound.length - 1]!;
    if (last.chunk.offset !== chunks[end].offset) continue;
    const headPlaced = joinLists(placeAll(sound.slice(0, -1), (result) => result.blocks), text, mergeDocLists);
    const allPlaced = joinLists(placeAll(sound, (result) => result.blocks), text, mergeDocLists);
    // A list continued across the cut is one block of the whole parse, not the one before it.
    let final = 0;
    while (final < headPlaced.length && headPlaced[final].block === allPlaced[final].block) final++;
    const grouped = groupItems(itemsOf(headPlaced.slice(0, final)));
    let taken = 0;
    while (taken < grouped.length && taken < maxBlocks && !(grouped[taken].html !== null && opensDetails(grouped[taken].html!))) taken++;
    if (taken === 0) return null;
    const head = grouped.slice(0, taken);
    const blocks = distinctBlocks(head.map((g) => g.block));
    const spans = head.map((g) => (readable.changed ? mapSpan(g.span, readable.toBody) : g.span));
    return { doc: schema.nodes.doc.create(null, blocks), spans };
  }
  return null;
}

/**
 * Identical chunks parse to the same cached block objects; a block object stands at one place of
 * a document, so that what the editor keeps per block object (its view, its height) is per place.
 */
function distinctBlocks(blocks: PMNode[]): PMNode[] {
  const seen = new Set<PMNode>();
  return blocks.map((block) => {
    const distinct = seen.has(block) ? block.type.create(block.attrs, block.content, block.marks) : block;
    seen.add(distinct);
    return distinct;
  });
}

/** The document of a Markdown body (`markdownSchema`; content rules are not enforced). */
export function markdownToDoc(body: string): PMNode {
  return parseBody(body).doc;
}

/**
 * The inline content of the first block of `text` when that block is a
 * paragraph, else empty.
 */
export function markdownToInline(text: string): PMNode[] {
  if (!text.trim()) return [];
  const first = markdownToDoc(text).firstChild;
  if (!first || first.type !== schema.nodes.paragraph) return [];
  const out: PMNode[] = [];
  first.forEach((child) => out.push(child));
  return out;
}

/** Moves the positions of a tree (`offset` maps the offsets, `lines` is added to the lines). */
function shiftPositions(root: Nodes, offset: (at: number) => number, lines: number): void {
  const stack: Nodes[] = [root];
  while (stack.length) {
    const node = stack.pop()!;
    const p = node.position;
    if (p) {
      node.position = {
        start: { line: p.start.line + lines, column: p.start.column, offset: offset(p.start.offset ?? 0) },
        end: { line: p.end.line + lines, column: p.end.column, offset: offset(p.end.offset ?? 0) },
      };
    }
    if ('children' in node) for (const child of node.children) stack.push(child);
  }
}

/**
 * The syntax tree of a body after the four fix-up passes, with offsets into
 * `body` as written (used by the exporters and the paste helpers). Values
 * read every line ending as LF; line and column numbers count a leading
 * byte-order mark as nothing.
 */
export function parseMarkdown(written: string): Root {
  const readable = readableBody(written);
  const body = readable.text;
  const chunks = splitChunks(body);
  const knowledge = bodyKnowledge(chunks);
  const trees = new Map<Chunk, Root>();
  const sound = soundChunks(body, splitChunks, (chunk) => {
    const known = knowledgeAt(knowledge, chunk.offset);
    const tree = parseChunk(chunk.text, dependsOnLabels(chunk.text, known) ? known.labels : NO_LABELS);
    trees.set(chunk, tree);
    return summarise(tree, chunk.text);
  });
  const placed = joinLists(
    placeAll(sound, (_result, chunk) => {
      const tree = trees.get(chunk)!;
      const toBody = readable.toBody;
      for (const child of tree.children) shiftPositions(child, (at) => toBody(at + chunk.offset), chunk.line);
      return tree.children;
    }),
    body,
    (parts, { spread }) => {
      const lists = parts as List[];
      return {
        ...lists[0],
        spread,
        children: lists.flatMap((list) => list.children),
        position: { start: lists[0].position!.start, end: lists[lists.length - 1].position!.end },
      } as List;
    },
  );
  const children = groupDetailsNodes(placed.map((p) => p.block));
  const lines = lineStartsOf(body);
  const lastLine = lines.length;
  return {
    type: 'root',
    children,
    position: {
      start: { line: 1, column: 1, offset: 0 },
      end: { line: lastLine, column: body.length - lines[lastLine - 1] + 1, offset: written.length },
    },
  };
}
