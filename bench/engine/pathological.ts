// Inputs that make naive Markdown code super-linear. Run from the repository top:
//   NODE_OPTIONS=--max-old-space-size=8192 ui/node_modules/.bin/tsx bench/engine/pathological.ts [SIZES [NAME]]
// SIZES defaults to 10000,100000,1000000 characters; NAME keeps the inputs whose name holds it. Per input and size:
// opening (markdownToDoc, cold), the unchanged save (which must give the
// input back byte for byte) and the full serialisation, in ms, and the
// growth factor from the previous size (10 for a tenfold size is linear).
// A step over a minute ends that input's row.
import { markdownToDoc, clearParseCache } from '../../ui/markdown/parse';
import { docToMarkdown } from '../../ui/markdown/serialize';
import { buildBaseline, docToMarkdownIncremental } from '../../ui/markdown/incremental';
import { PATHOLOGICAL_INPUTS } from '../../ui/markdown/test/pathological';

const INPUTS = PATHOLOGICAL_INPUTS;

const sizes = (process.argv[2] ?? '10000,100000,1000000').split(',').map(Number);
const LIMIT = 60_000;

function time<T>(run: () => T): { ms: number; value: T } {
  const start = performance.now();
  const value = run();
  return { ms: performance.now() - start, value };
}

const fmt = (ms: number) => (ms < 10 ? ms.toFixed(1) : ms.toFixed(0));
const growth = (ms: number, previous: number | undefined) => (previous === undefined ? '' : ` (×${(ms / Math.max(previous, 0.1)).toFixed(1)})`);

console.log(['input', ...sizes.map((s) => `${s} chars: open / unchanged save / full serialisation ms`)].join(' | '));
const only = process.argv[3];
for (const [name, make] of Object.entries(INPUTS)) {
  if (only && !name.includes(only)) continue;
  const cells: string[] = [];
  let previous: { open: number; save: number; write: number } | undefined;
  for (const size of sizes) {
    const body = make(size);
    clearParseCache();
    const open = time(() => markdownToDoc(body));
    const save = time(() => docToMarkdownIncremental(open.value, buildBaseline(body)));
    const write = time(() => docToMarkdown(open.value));
    const exact = save.value === body ? '' : ' NOT BYTE-EXACT';
    cells.push(
      `${fmt(open.ms)}${growth(open.ms, previous?.open)} / ${fmt(save.ms)}${exact} / ${fmt(write.ms)}${growth(write.ms, previous?.write)}`,
    );
    previous = { open: open.ms, save: save.ms, write: write.ms };
    console.error(`done ${name} at ${size}`);
    if (open.ms + save.ms + write.ms > LIMIT) break;
  }
  console.log([name, ...cells].join(' | '));
}
