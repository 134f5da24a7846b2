// Markdown engine benchmark. Run from the repository top (--quick stops at 5 MB):
//   NODE_OPTIONS=--max-old-space-size=8192 ui/node_modules/.bin/tsx bench/engine/run.ts [--quick]
// Prints, per generated document: markdownToDoc (cold), whole-body
// mdast-util-from-markdown, @lezer/markdown and markdown-it as references,
// the re-parse after a one-block change, docToMarkdown, and the incremental
// save after a one-paragraph edit as a share of the full serialisation.
// A second table splits a cold markdownToDoc into its stages (reading the
// text into mdast, the fix-up passes, the conversion to the document, and
// the rest: cutting, caching and joining chunks) and gives the share of
// the text the fast path read instead of micromark. A third table sets the
// full serialisation beside the parse: time, and the peak memory each step
// adds to the heap (the most it held right before a collection during the
// step, or at its end, over what it held before).
import { createRequire } from 'node:module';
import { GCProfiler, getHeapStatistics, setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { markdownToDoc, clearParseCache, parseTimings } from '../../ui/markdown/parse';
import { fastPathStats } from '../../ui/markdown/fastParse';
import { parseSyntax } from '../../ui/markdown/syntax';
import { docToMarkdown } from '../../ui/markdown/serialize';
import { buildBaseline, docToMarkdownIncremental } from '../../ui/markdown/incremental';

const uiRequire = createRequire(resolve(import.meta.dirname, '../../ui/package.json'));
const load = async (name: string) => import(pathToFileURL(uiRequire.resolve(name)).href);
const { parser: lezer, GFM } = await load('@lezer/markdown');
const MarkdownIt = (await load('markdown-it')).default;
const { EditorState } = await load('prosemirror-state');

const quick = process.argv.includes('--quick');
const MINUTE = 60_000;

function section(i: number): string {
  return [
    `## Section ${i}: notes on *topic* ${i % 97}`,
    `Some prose with **strong** words, a [link](https://example.com/${i} "Page ${i}"), \`code ${i}\`, ` +
      `math $x_${i % 10}^2$ and an autolink <https://example.org/${i}>. More words follow to fill the line.\n` +
      `A second line keeps the paragraph going, ~~struck~~ and _emphasised_ where it helps.`,
    `- first point ${i}\n- second point\n  - nested *detail*\n  - another\n- third point`,
    `> A quote in section ${i}\n> that spans two lines.`,
    `| name | value |\n| :--- | ----: |\n| a${i} | ${i} |\n| b | ${i * 2} |`,
    '```ts\n' + `const value${i} = ${i};\nexport default value${i};\n` + '```',
    `$$\n\\sum_{k=0}^{${i}} k\n$$`,
    `1. ordered ${i}\n2. items`,
  ].join('\n\n');
}

function notes(size: number): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const s = section(i);
    parts.push(s);
    length += s.length + 2;
  }
  return parts.join('\n\n') + '\n';
}

function longList(size: number): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const s = `- item ${i} with *some* text and a [link](https://example.com/${i})\n  - nested ${i} \`code\`\n`;
    parts.push(s);
    length += s.length;
  }
  return parts.join('');
}

setFlagsFromString('--expose-gc');
const collect = runInNewContext('gc') as () => void;

/** The heap a step adds at its peak, in MB (its result held to the end). */
function peakMb(run: () => unknown): number {
  collect();
  const before = getHeapStatistics().used_heap_size;
  const profiler = new GCProfiler();
  profiler.start();
  const result = run();
  let peak = getHeapStatistics().used_heap_size;
  for (const gc of profiler.stop().statistics) peak = Math.max(peak, gc.beforeGC.heapStatistics.usedHeapSize);
  void result;
  return (peak - before) / 1024 / 1024;
}

function time<T>(run: () => T): { ms: number; value: T } {
  const start = performance.now();
  const value = run();
  return { ms: performance.now() - start, value };
}

/** Best of a few runs (one for slow ones). */
function best(run: () => unknown, runs = quick ? 1 : 3): number {
  let least = Infinity;
  for (let i = 0; i < runs; i++) {
    const { ms } = time(run);
    least = Math.min(least, ms);
    if (ms > 5000) break;
  }
  return least;
}

/** The body with one block changed (a word added to a paragraph or an item) near `fraction` of it. */
function changeOneBlock(body: string, fraction: number): string {
  const from = Math.floor(body.length * fraction);
  const at = body.indexOf('\nA second line keeps', from);
  const anchor = at >= 0 ? at : body.indexOf(' with *some* text', from);
  return body.slice(0, anchor) + ' changed' + body.slice(anchor);
}

/** Median time of re-parsing after a one-block change, each after parsing the original. */
function reparseTime(body: string): number {
  const times: number[] = [];
  for (const fraction of [0.2, 0.35, 0.5, 0.65, 0.8]) {
    const changed = changeOneBlock(body, fraction);
    markdownToDoc(body);
    times.push(time(() => markdownToDoc(changed)).ms);
  }
  return times.sort((a, b) => a - b)[2];
}

interface Row {
  name: string;
  size: number;
  toDoc: number;
  whole: number | null;
  lezer: number;
  markdownIt: number;
  reparse: number | null;
  serialise: number;
  save: number;
  split: { tokenize: number; fixups: number; convert: number; rest: number; fastShare: number };
  memory: { parse: number; serialise: number };
}

const fmt = (ms: number | null) => (ms === null ? '(skipped)' : ms < 10 ? ms.toFixed(2) : ms.toFixed(0));

function measure(name: string, body: string, wholeEstimate: number | null): Row {
  clearParseCache();
  const toDoc = time(() => markdownToDoc(body));
  const doc = toDoc.value;
  // Whole-body parse only where it should finish within a minute.
  const whole = wholeEstimate !== null && wholeEstimate < MINUTE ? time(() => parseSyntax(body)).ms : null;
  const lezerParser = lezer.configure(GFM);
  const lezerMs = best(() => lezerParser.parse(body));
  const md = new MarkdownIt();
  const markdownItMs = best(() => md.parse(body, {}));
  // Five re-parses, each after a parse of the original: left out above 5 MB.
  const reparse = body.length <= 5_000_000 ? reparseTime(body) : null;
  markdownToDoc(body);
  const serialise = best(() => docToMarkdown(doc));
  // The save path: the baseline of the text as read, a one-paragraph edit, then the save.
  const baseline = buildBaseline(body);
  const state = EditorState.create({ doc });
  let editAt = -1;
  doc.descendants((node: typeof doc, pos: number) => {
    if (editAt < 0 && pos > doc.content.size / 2 && node.isText && /keeps|some/.test(node.text!)) editAt = pos + 1;
    return editAt < 0;
  });
  const edited = state.apply(state.tr.insertText('!', editAt)).doc as typeof doc;
  const save = best(() => docToMarkdownIncremental(edited, baseline));
  const split = stageSplit(body);
  clearParseCache();
  const memory = { parse: peakMb(() => markdownToDoc(body)), serialise: peakMb(() => docToMarkdown(doc)) };
  return { name, size: body.length, toDoc: toDoc.ms, whole, lezer: lezerMs, markdownIt: markdownItMs, reparse, serialise, save, split, memory };
}

/** A cold markdownToDoc with its stages timed, and the fast path's share of the text. */
function stageSplit(body: string): Row['split'] {
  clearParseCache();
  Object.assign(parseTimings, { enabled: true, tokenize: 0, fixups: 0, convert: 0 });
  Object.assign(fastPathStats, { fast: 0, slow: 0 });
  const { ms } = time(() => markdownToDoc(body));
  parseTimings.enabled = false;
  const { tokenize, fixups, convert } = parseTimings;
  const fastShare = fastPathStats.fast / Math.max(1, fastPathStats.fast + fastPathStats.slow);
  return { tokenize, fixups, convert, rest: ms - tokenize - fixups - convert, fastShare };
}

const sizes = quick ? [1_000_000, 5_000_000] : [1_000_000, 5_000_000, 10_000_000, 20_000_000];
const rows: Row[] = [];
for (const [variant, make] of [
  ['notes', notes],
  ['long list', longList],
] as const) {
  let previous: Row | null = null;
  for (const size of sizes) {
    const body = make(size);
    // mdast-util-from-markdown grows faster than linearly (about n^1.7 measured) on containers.
    const estimate = previous?.whole ? previous.whole * (size / previous.size) ** 1.7 : previous ? Infinity : 0;
    const row = measure(`${variant} ${size / 1_000_000} MB`, body, estimate);
    rows.push(row);
    previous = row;
    console.error(`done ${row.name}`);
  }
}

console.log(
  ['document', 'chars', 'markdownToDoc ms', 'whole mdast ms', 'lezer ms', 'markdown-it ms', 'toDoc/lezer', 'one-block re-parse ms', 'docToMarkdown ms', 'incremental save ms', 'save/full'].join(' | '),
);
for (const r of rows) {
  console.log(
    [r.name, r.size, fmt(r.toDoc), fmt(r.whole), fmt(r.lezer), fmt(r.markdownIt), (r.toDoc / r.lezer).toFixed(1) + '×', fmt(r.reparse), fmt(r.serialise), fmt(r.save), ((100 * r.save) / r.serialise).toFixed(2) + '%'].join(' | '),
  );
}
console.log('');
console.log(['document', 'tokenise/compile ms', 'fix-ups ms', 'convert ms', 'chunks and joins ms', 'fast path share'].join(' | '));
for (const r of rows) {
  const { tokenize, fixups, convert, rest, fastShare } = r.split;
  console.log([r.name, fmt(tokenize), fmt(fixups), fmt(convert), fmt(rest), (100 * fastShare).toFixed(1) + '%'].join(' | '));
}
console.log('');
console.log(['document', 'markdownToDoc ms', 'docToMarkdown ms', 'serialise/parse', 'parse peak MB', 'serialise peak MB', 'serialise/parse memory'].join(' | '));
for (const r of rows) {
  const { parse, serialise } = r.memory;
  console.log([r.name, fmt(r.toDoc), fmt(r.serialise), (r.serialise / r.toDoc).toFixed(2) + '×', parse.toFixed(0), serialise.toFixed(0), (serialise / parse).toFixed(2) + '×'].join(' | '));
}
for (const variant of ['notes', 'long list']) {
  const one = rows.find((r) => r.name === `${variant} 1 MB`);
  const ten = rows.find((r) => r.name === `${variant} 10 MB`);
  if (one && ten) console.log(`${variant}: 10 MB / 1 MB markdownToDoc = ${(ten.toDoc / one.toDoc).toFixed(1)}×`);
}
