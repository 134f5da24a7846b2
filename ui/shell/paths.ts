/**
 * Path helpers and document kinds shared by the workspace. Paths may use either separator, the
 * slash or the backslash, and may carry the extended-length prefix "\\?\" of long Windows paths.
 */

const SEPARATOR = /[\\/]/;
const EXTENDED_PREFIX = '\\\\?\\';
const EXTENDED_UNC_PREFIX = '\\\\?\\UNC\\';
const DRIVE_ROOT = /^[A-Za-z]:$/;

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

function withoutExtendedPrefix(path: string): string {
  return path.startsWith(EXTENDED_PREFIX) ? path.slice(EXTENDED_PREFIX.length) : path;
}

function withoutTrailingSeparators(path: string): string {
  let end = path.length;
  while (end > 0 && SEPARATOR.test(path[end - 1]!)) end -= 1;
  return path.slice(0, end);
}

/** The text after the last separator ("" for a path that ends in one). */
export function baseName(path: string): string {
  return path.slice(lastSeparator(path) + 1);
}

/**
 * The text before the last separator: "" when there is none, "/" for a file directly under the
 * root, and a drive root such as "C:\" keeps its separator.
 */
export function folderOf(path: string): string {
  const cut = lastSeparator(path);
  if (cut < 0) return '';
  if (cut === 0) return path[0]!;
  const head = path.slice(0, cut);
  if (DRIVE_ROOT.test(withoutExtendedPrefix(head))) return path.slice(0, cut + 1);
  return head;
}

/** The comparison key of a path: no extended prefix, slashes only, no trailing slash, lower case. */
function pathKey(path: string): string {
  return withoutTrailingSeparators(withoutExtendedPrefix(path).replace(/\\/g, '/')).toLowerCase();
}

/** True when both paths name the same file, ignoring letter case, separator kind and trailing separators. */
export function samePath(a: string, b: string): boolean {
  return pathKey(a) === pathKey(b);
}

/** True when `path` lies below `folder` (at any depth); the folder itself is not inside itself. */
export function isInsideFolder(path: string, folder: string): boolean {
  const inner = withoutExtendedPrefix(path);
  const outer = withoutTrailingSeparators(withoutExtendedPrefix(folder));
  return inner.length > outer.length && inner.startsWith(outer) && SEPARATOR.test(inner[outer.length]!);
}

/** The path as shown to the user: "\\?\UNC\server\x" becomes "\\server\x", "\\?\C:\x" becomes "C:\x". */
export function displayPath(path: string): string {
  if (path.startsWith(EXTENDED_UNC_PREFIX)) return '\\\\' + path.slice(EXTENDED_UNC_PREFIX.length);
  return withoutExtendedPrefix(path);
}

/** Markdown file extensions, lower case. */
export const MARKDOWN_EXTENSIONS: readonly string[] = ['md', 'markdown', 'mdown', 'mkd'];

/** Extensions of the files the editor opens as text (also the filter of the Open dialog), lower case. */
export const TEXT_EXTENSIONS: readonly string[] = [
  ...MARKDOWN_EXTENSIONS,
  'txt', 'text', 'log', 'json', 'jsonc', 'json5', 'yaml', 'yml', 'toml', 'ini', 'cfg', 'conf', 'properties',
  'env', 'xml', 'plist', 'csv', 'tsv', 'jsonl', 'ndjson', 'c', 'h', 'cc', 'cpp', 'cxx', 'hpp', 'hh', 'hxx',
  'inl', 'm', 'mm', 'cs', 'java', 'kt', 'kts', 'scala', 'groovy', 'gradle', 'go', 'rs', 'swift', 'py', 'rb',
  'php', 'pl', 'lua', 'jl', 'dart', 'sql', 'proto', 'ts', 'tsx', 'js', 'jsx', 'mjs', 'cjs', 'vue', 'svelte',
  'astro', 'css', 'scss', 'less', 'sass', 'html', 'htm', 'svg', 'sh', 'bash', 'zsh', 'fish', 'ps1', 'bat',
  'cmd', 'vim', 'el', 's', 'asm', 'rst', 'adoc', 'tex', 'org', 'diff', 'patch', 'po', 'pot', 'tmx', 'resx',
  'reg',
];

/** Base names (lower case) of extension-less or dot files that open as text. */
export const TEXT_FILE_NAMES: readonly string[] = [
  'makefile', 'dockerfile', 'license', 'licence', 'readme', 'changelog', 'authors', 'notice', 'procfile',
  'gemfile', 'rakefile', 'vagrantfile', '.gitignore', '.gitattributes', '.gitconfig', '.editorconfig',
  '.npmrc', '.prettierrc', '.eslintrc', '.bashrc', '.zshrc', '.profile', '.env',
];

const markdownExtensions = new Set(MARKDOWN_EXTENSIONS);
const textExtensions = new Set(TEXT_EXTENSIONS);
const textFileNames = new Set(TEXT_FILE_NAMES);

/**
 * The lower-cased text after the last dot of the base name, or "" when there is none; a base
 * name whose only dot is its first character (".gitignore") has no extension.
 */
export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** True for "md", "markdown", "mdown" and "mkd" files, in any letter case. */
export function isMarkdownPath(path: string): boolean {
  return markdownExtensions.has(extensionOf(path));
}

/** True for a document edited as plain text: one with a path that is not a Markdown path. Untitled is Markdown. */
export function isPlainTextDocument(path: string | null): boolean {
  return path !== null && !isMarkdownPath(path);
}

/** True for a path that links and the file tree may open as a text document. */
export function isOpenableTextPath(path: string): boolean {
  if (textExtensions.has(extensionOf(path))) return true;
  const name = baseName(path).toLowerCase();
  return textFileNames.has(name) || name.startsWith('.env');
}
