/**
 * The note list of the tree root: its Markdown files by name (the file name without its text
 * extension), one per name, the shallower file winning. The rich editor offers these names after
 * "[[" (the current document left out) and wiki links resolve against them.
 */

import type { HostClient } from '../../host';
import type { FoundFile } from '../../host/types';
import { samePath } from '../paths';
import { compareNames } from './treeRules';

const NOTE_EXTENSION = /\.(md|markdown|mdown|mkd|txt|text)$/i;

export interface Note {
  name: string;
  path: string;
  depth: number;
}

/** One note per name (the smaller depth wins, the first found on a tie), sorted by name; blank names skipped. */
export function noteListOf(files: readonly FoundFile[]): Note[] {
  const byName = new Map<string, Note>();
  for (const file of files) {
    const name = file.name.replace(NOTE_EXTENSION, '');
    if (!name.trim()) continue;
    const known = byName.get(name);
    if (!known || file.depth < known.depth) byName.set(name, { name, path: file.path, depth: file.depth });
  }
  return [...byName.values()].sort((a, b) => compareNames(a.name, b.name));
}

/** The note of `name`: by exact name first, then ignoring case; null when none. */
export function resolveNote(notes: readonly Note[], name: string): Note | null {
  const exact = notes.find((note) => note.name === name);
  if (exact) return exact;
  const lower = name.toLowerCase();
  return notes.find((note) => note.name.toLowerCase() === lower) ?? null;
}

export class NoteList {
  private root: string | null = null;
  private notes: readonly Note[] = [];
  private offered: { notes: readonly Note[]; exclude: string | null; names: readonly string[] } | null = null;

  constructor(private readonly host: Pick<HostClient, 'searchDir'>) {}

  /** Rebuilt for every new root; empty without one or when the scan fails. */
  setRoot(root: string | null): void {
    if (root === this.root) return;
    this.root = root;
    this.notes = [];
    if (!root) return;
    this.host.searchDir(root, true).then(
      (result) => {
        if (this.root === root) this.notes = noteListOf(result.files);
      },
      () => undefined,
    );
  }

  /** The names to offer in a document at `exclude` (that document's own name left out). */
  names(exclude: string | null): readonly string[] {
    const cached = this.offered;
    if (cached && cached.notes === this.notes && cached.exclude === exclude) return cached.names;
    const names = this.notes.filter((note) => !exclude || !samePath(note.path, exclude)).map((note) => note.name);
    this.offered = { notes: this.notes, exclude, names };
    return names;
  }

  resolve(name: string): Note | null {
    return resolveNote(this.notes, name);
  }
}
