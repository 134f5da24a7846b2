// The long run of the random-save property (CI runs a few hundred cases of it).
// Run from the repository top:
//   ui/node_modules/.bin/tsx bench/engine/save-property.ts [CASES] [SEED]
// Prints how many saves broke each property (none should), how many the save
// guard widened and why, and how many edits read back only as their own text
// reads on its own (typing the writer cannot keep, such as a leading blank in
// a table cell).
import { generateSaveCases, runSaveCase, type SaveCase } from '../../ui/markdown/test/saveProperty';

const count = Number(process.argv[2] ?? 20_000);
const seed = Number(process.argv[3] ?? 20250611);

const broken = { unchanged: [] as SaveCase[], confined: [] as SaveCase[], readsBack: [] as SaveCase[] };
const causes = new Map<string, number>();
const stages = new Map<string, number>();
let widened = 0;
let unfaithful = 0;
let edits = 0;
const start = performance.now();
for (const c of generateSaveCases(count, seed)) {
  const result = runSaveCase(c);
  edits += c.edits.length;
  if (!result.unchanged) broken.unchanged.push(c);
  if (!result.readsBack) broken.readsBack.push(c);
  // A widened save may rewrite more than was edited; that is what widening is.
  if (!result.confined && !result.widenings.length) broken.confined.push(c);
  if (result.widenings.length) widened++;
  if (result.unfaithful) unfaithful++;
  for (const w of result.widenings) {
    stages.set(w.stage, (stages.get(w.stage) ?? 0) + 1);
    causes.set(`${w.stage}: ${w.cause}`, (causes.get(`${w.stage}: ${w.cause}`) ?? 0) + 1);
  }
}
const seconds = (performance.now() - start) / 1000;

const percent = (n: number) => ((100 * n) / count).toFixed(2) + '%';
console.log(`cases: ${count} (seed ${seed}), edits: ${edits}, ${seconds.toFixed(0)} s`);
console.log(`unchanged save not byte-identical: ${broken.unchanged.length}`);
console.log(`edited save changed text outside the edited blocks without a widening: ${broken.confined.length}`);
console.log(`saved file not read back as the edited document: ${broken.readsBack.length}`);
console.log(`saves widened: ${widened} (${percent(widened)}); widenings by step: ${[...stages].map(([s, n]) => `${s} ${n}`).join(', ') || 'none'}`);
for (const [cause, n] of [...causes].sort((a, b) => b[1] - a[1])) console.log(`  ${n}  ${cause}`);
console.log(`edits read back only as their text reads alone: ${unfaithful} (${percent(unfaithful)})`);
for (const [name, list] of Object.entries(broken)) for (const c of list.slice(0, 3)) console.log(`example (${name}): ${JSON.stringify(c)}`);
process.exitCode = broken.unchanged.length + broken.confined.length + broken.readsBack.length ? 1 : 0;
