// A corpus of real Markdown: the README, CHANGELOG and documentation files
// of the packages installed in ui/node_modules, read where they lie (never
// copied into the repository). The unit suite takes an even sample of it;
// bench/engine/corpus.ts runs all of it.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

export interface CorpusFile {
  /** Path below ui/node_modules. */
  name: string;
  text: string;
}

const MODULES = fileURLToPath(new URL('../../node_modules', import.meta.url));
const MARKDOWN = /\.(md|markdown)$/i;
/** Bigger files are generated references, not prose (and would slow the unit suite). */
const MAX_BYTES = 512 * 1024;
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

function markdownBelow(dir: string, out: string[]): void {
  let entries;
  try {
    entries = readdirSync(dir, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))) {
    const path = join(dir, entry.name);
    // Links under .bin and the like point back into the tree.
    if (entry.isDirectory()) markdownBelow(path, out);
    else if (entry.isFile() && MARKDOWN.test(entry.name)) out.push(path);
  }
}

let files: CorpusFile[] | null = null;

/** Every distinct Markdown file of the installed packages, in path order. */
export function corpusFiles(): CorpusFile[] {
  if (files) return files;
  const paths: string[] = [];
  markdownBelow(MODULES, paths);
  const seen = new Set<string>();
  files = [];
  for (const path of paths) {
    if (statSync(path).size > MAX_BYTES) continue;
    let text: string;
    try {
      text = utf8.decode(readFileSync(path));
    } catch {
      continue;
    }
    // Licences and empty files say nothing about Markdown; copies count once.
    if (!text.trim() || /(^|\/)licen[cs]e/i.test(path) || seen.has(text)) continue;
    seen.add(text);
    files.push({ name: relative(MODULES, path), text });
  }
  return files;
}

/** An even sample of `count` files of the corpus (all of it when it is smaller). */
export function corpusSample(count: number): CorpusFile[] {
  const all = corpusFiles();
  if (all.length <= count) return all;
  const step = all.length / count;
  return Array.from({ length: count }, (_, i) => all[Math.floor(i * step)]);
}
