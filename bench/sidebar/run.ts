// Sidebar benchmark (pure parts, in Node). Run from the repository top:
//   ui/node_modules/.bin/tsx bench/sidebar/run.ts
// Prints, each as the median of several runs and as a ratio to a baseline doing the same walk
// without the rule itself:
// - the file-name search over 5,000 names, per keystroke of a typed query (fuzzy rank of every
//   name), against a plain case-insensitive substring filter of the same names;
// - the rows of a 5,000-file folder level (sort by the Chinese collation and the row list),
//   against copying the entries;
// - the outline of a 5 MB document, read fresh after a load and again after an edit, against a
//   walk over its top-level blocks.
import { sortDirEntries } from '../../ui/host/common';
import type { DirEntry, FoundFile } from '../../ui/host/types';
import { markdownToDoc } from '../../ui/markdown/parse';
import { outlineItems } from '../../ui/shell/sidebar/outlineRules';
import { rankFiles, scannedFiles, treeRows } from '../../ui/shell/sidebar/treeRules';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
function time(run: () => unknown, times = 15): number {
  run();
  const samples: number[] = [];
  for (let i = 0; i < times; i++) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}
const row = (what: string, ms: number, base: number) => console.log(`${what.padEnd(44)} ${ms.toFixed(2).padStart(8)} ms   baseline ${base.toFixed(2).padStart(7)} ms   ×${(ms / base).toFixed(1)}`);

// 5,000 names as a notes folder has them: words, dates, CJK, a few folders deep.
const WORDS = ['plan', 'notes', 'meeting', 'readme', 'draft', '读书笔记', 'journal', 'todo', 'ideas', 'report'];
const found: FoundFile[] = Array.from({ length: 5000 }, (_, i) => {
  const name = `${WORDS[i % WORDS.length]}-${2020 + (i % 6)}-${String(i % 12).padStart(2, '0')}-${i}.md`;
  const depth = 1 + (i % 4);
  return { name, path: `/notes/${'sub/'.repeat(depth - 1)}${name}`, depth };
});
const files = scannedFiles(found);
console.log('file-name search over 5,000 names, per keystroke');
const query = 'meet2023';
for (let n = 1; n <= query.length; n++) {
  const typed = query.slice(0, n);
  const ms = time(() => rankFiles(files, typed));
  const base = time(() => files.filter((file) => file.lowered.includes(typed)));
  row(`  "${typed}" (${rankFiles(files, typed).length} matches)`, ms, base);
}

const entries: DirEntry[] = found.map((file) => ({ name: file.name, path: `/notes/${file.name}`, isDir: false, hasMd: true }));
console.log('\none folder level of 5,000 files');
row('  sorted and made into rows', time(() => treeRows('/notes', { children: new Map([['/notes', sortDirEntries(entries)]]), expanded: new Set(['/notes']), loading: new Set(), errors: new Map() }, false, null)), time(() => entries.map((entry) => ({ ...entry }))));

const sections: string[] = [];
for (let i = 0; sections.join('').length < 5_000_000; i++) {
  sections.push(`${'#'.repeat(1 + (i % 3))} Section ${i}\n\nA paragraph of section ${i} with *some* words and a [link](https://example.org/${i}).\n\n- one item\n- two items\n\n`);
}
const text = sections.join('');
console.log(`\noutline of a ${(text.length / 1e6).toFixed(1)} MB document`);
const doc = markdownToDoc(text);
let fresh = markdownToDoc(text);
const coldRuns: number[] = [];
for (let i = 0; i < 5; i++) {
  fresh = markdownToDoc(text + ' '.repeat(i + 1));
  const start = performance.now();
  outlineItems(fresh);
  coldRuns.push(performance.now() - start);
}
let blocks = 0;
const walk = () => {
  blocks = 0;
  doc.forEach(() => blocks++);
};
row(`  after a load (${outlineItems(doc).length} headings, ${doc.childCount} blocks)`, median(coldRuns), time(walk));
// An edit replaces one block: the other headings are read from the cache.
const edited = doc.replace(doc.content.size - doc.lastChild!.nodeSize, doc.content.size, markdownToDoc('edited\n').slice(0));
row('  after an edit', time(() => outlineItems(edited)), time(walk));
