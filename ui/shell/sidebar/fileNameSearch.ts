/**
 * The file-name search of the files panel: one scan of the tree root (`search_dir`, Markdown files
 * only unless "show all" is on) per root and flag, kept until the query is cleared, and its files
 * ranked by the fuzzy name rule for every query typed. A newer query never scans again; another
 * root or flag, a refresh or a retry does. A scan whose root or flag changed while it ran is dropped.
 */

import type { HostClient } from '../../host';
import { LiveValue } from '../shellState';
import { rankFiles, scannedFiles, type RankedFile, type ScannedFile } from './treeRules';

export interface FileNameSearchView {
  /** The query the results are ranked for ("" when no search is active). */
  query: string;
  /** Null while the scan runs (or none was asked for). */
  results: RankedFile[] | null;
  truncated: boolean;
  error: unknown;
}

interface Scan {
  root: string;
  mdOnly: boolean;
  files: ScannedFile[] | null;
  truncated: boolean;
  error: unknown;
}

export class FileNameSearch {
  readonly value = new LiveValue<FileNameSearchView>({ query: '', results: null, truncated: false, error: null });
  private scan: Scan | null = null;

  constructor(private readonly host: Pick<HostClient, 'searchDir'>) {}

  get(): FileNameSearchView {
    return this.value.get();
  }

  /** Ranks the files of `root` for `query`, scanning first when this root and flag have no scan. */
  search(root: string, mdOnly: boolean, query: string): void {
    if (!query.trim()) {
      this.clear();
      return;
    }
    const scan = this.scan;
    if (!scan || scan.root !== root || scan.mdOnly !== mdOnly) this.start(root, mdOnly);
    this.rank(query);
  }

  /** Scans again (a retry after a failure, or a refreshed folder) and ranks anew. */
  rescan(): void {
    const { scan } = this;
    const { query } = this.get();
    if (!scan || !query.trim()) return;
    this.start(scan.root, scan.mdOnly);
    this.rank(query);
  }

  /** The query was cleared: the scan's files go with it. */
  clear(): void {
    this.scan = null;
    const view = this.get();
    if (view.query || view.results || view.error) this.value.set({ query: '', results: null, truncated: false, error: null });
  }

  private start(root: string, mdOnly: boolean): void {
    const scan: Scan = { root, mdOnly, files: null, truncated: false, error: null };
    this.scan = scan;
    this.host.searchDir(root, mdOnly).then(
      (result) => {
        scan.files = scannedFiles(result.files);
        scan.truncated = result.truncated;
        if (this.scan === scan) this.rank(this.get().query);
      },
      (error: unknown) => {
        scan.error = error ?? new Error('scan failed');
        if (this.scan === scan) this.rank(this.get().query);
      },
    );
  }

  private rank(query: string): void {
    const scan = this.scan;
    if (!scan) return;
    const results = scan.files ? rankFiles(scan.files, query) : null;
    this.value.set({ query, results, truncated: scan.truncated, error: scan.error });
  }
}
