// The real-world corpus run (the unit suite runs a sample of it). Run from
// the repository top:
//   ui/node_modules/.bin/tsx bench/engine/corpus.ts [--blocks N] [--show N]
// Over every Markdown file of the packages in ui/node_modules: edits typed
// into up to N top-level blocks per file (default 12) and saved
// incrementally, as local (only the block's lines changed) and correct (read
// back as the edited document); the full serialisation of every file as
// rendering the same HTML (per text run by its set of marks, and strictly)
// and as idempotent; and the CommonMark and GFM examples under the same HTML
// comparison. --show prints that many failures of each kind.
import { corpusFiles } from '../../ui/markdown/test/corpus';
import { editFile, serialiseFile } from '../../ui/markdown/test/corpusCheck';
import { commonmarkExamples, gfmExamples, renderHtml, type Example } from '../../ui/markdown/test/examples';
import { sameRuns } from '../../ui/markdown/test/markRuns';
import { normalizeText } from '../../ui/markdown/codec';

const option = (name: string, fallback: number) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
};
const perFile = option('--blocks', 12);
const show = option('--show', 0);

const percent = (n: number, of: number) => ((100 * n) / Math.max(1, of)).toFixed(2) + '%';
const failures: Record<string, string[]> = { local: [], correct: [], html: [], idempotent: [], examples: [] };
const note = (kind: string, text: string) => {
  if (failures[kind].length < show) failures[kind].push(text);
};

const start = performance.now();
const files = corpusFiles();
let edits = 0;
let local = 0;
let correct = 0;
let widened = 0;
let sameHtml = 0;
let strict = 0;
let idempotent = 0;
for (const file of files) {
  for (const r of editFile(file.text, perFile)) {
    edits++;
    if (r.local) local++;
    else note('local', `${file.name} block ${r.block}`);
    if (r.correct) correct++;
    else note('correct', `${file.name} block ${r.block}`);
    if (r.widenings.length) widened++;
  }
  const s = serialiseFile(file.text);
  if (s.sameHtml) sameHtml++;
  else note('html', file.name);
  if (s.sameHtmlStrict) strict++;
  if (s.idempotent) idempotent++;
  else note('idempotent', file.name);
}

function exampleShare(examples: Example[]): string {
  let same = 0;
  for (const e of examples) {
    if (sameRuns(renderHtml(e.markdown), renderHtml(normalizeText(e.markdown)))) same++;
    else note('examples', e.name);
  }
  return `${same}/${examples.length} (${percent(same, examples.length)})`;
}
const commonmark = exampleShare(commonmarkExamples);
const gfm = exampleShare(gfmExamples);
const seconds = (performance.now() - start) / 1000;

console.log(`corpus: ${files.length} files, ${edits} edits (up to ${perFile} blocks a file), ${seconds.toFixed(0)} s`);
console.log(`edits local: ${local}/${edits} (${percent(local, edits)}); correct: ${correct}/${edits} (${percent(correct, edits)}); saves widened: ${widened}`);
console.log(`full serialisation same HTML: ${sameHtml}/${files.length} (${percent(sameHtml, files.length)}), strictly ${strict} (${percent(strict, files.length)}); idempotent: ${idempotent} (${percent(idempotent, files.length)})`);
console.log(`examples same HTML: CommonMark ${commonmark}, GFM ${gfm}`);
for (const [kind, list] of Object.entries(failures)) for (const text of list) console.log(`failed (${kind}): ${text}`);
