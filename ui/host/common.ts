/** Pieces both client forms share. */

import type { DirEntry, ExportKind } from './types';

/** Extensions of the open dialog's text-file filter, in order. */
export const TEXT_FILE_EXTENSIONS = [
  'md', 'markdown', 'mdown', 'mkd', 'txt', 'text', 'log', 'json', 'jsonc', 'json5', 'yaml', 'yml', 'toml',
  'ini', 'cfg', 'conf', 'properties', 'env', 'xml', 'plist', 'csv', 'tsv', 'jsonl', 'ndjson', 'c', 'h', 'cc',
  'cpp', 'cxx', 'hpp', 'hh', 'hxx', 'inl', 'm', 'mm', 'cs', 'java', 'kt', 'kts', 'scala', 'groovy', 'gradle',
  'go', 'rs', 'swift', 'py', 'rb', 'php', 'pl', 'lua', 'jl', 'dart', 'sql', 'proto', 'ts', 'tsx', 'js', 'jsx',
  'mjs', 'cjs', 'vue', 'svelte', 'astro', 'css', 'scss', 'less', 'sass', 'html', 'htm', 'svg', 'sh', 'bash',
  'zsh', 'fish', 'ps1', 'bat', 'cmd', 'vim', 'el', 's', 'asm', 'rst', 'adoc', 'tex', 'org', 'diff', 'patch',
  'po', 'pot', 'tmx', 'resx', 'reg',
] as const;

export const SAVE_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkd', 'txt'];

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** The save-dialog filter of an export kind: its catalogue key and extensions. */
export function exportFilter(kind: ExportKind | string): { key: string; extensions: string[] } {
  switch (kind) {
    case 'html':
      return { key: 'export.filterHtml', extensions: ['html', 'htm'] };
    case 'pdf':
      return { key: 'export.filterPdf', extensions: ['pdf'] };
    case 'png':
      return { key: 'export.filterPng', extensions: ['png'] };
    default:
      return { key: 'export.filterDocx', extensions: ['docx'] };
  }
}

let collator: Intl.Collator | null = null;
let fullCollator: Intl.Collator | null = null;

/** Directories first, then names by the Chinese collation at base sensitivity, ties fully. */
export function sortDirEntries(entries: DirEntry[]): DirEntry[] {
  collator ??= new Intl.Collator('zh-Hans-CN', { sensitivity: 'base' });
  fullCollator ??= new Intl.Collator('zh-Hans-CN');
  return [...entries].sort((a, b) => {
    if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
    return collator!.compare(a.name, b.name) || fullCollator!.compare(a.name, b.name);
  });
}

export const MARKDOWN_EXTENSIONS = ['md', 'markdown', 'mdown', 'mkd'];

/** The extension after the last "." of a file name, lower-cased; "" when there is none (".md" has none). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function hasMarkdownExtension(name: string): boolean {
  return MARKDOWN_EXTENSIONS.includes(extensionOf(name));
}
