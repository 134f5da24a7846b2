/**
 * Code-block languages: the highlighter's name for a fence language, the line-comment prefix of
 * a language, and the suggestions of the language box with their ranking.
 */

/** Fence-language aliases → the highlighter's language name (other names stay as they are). */
const HIGHLIGHT_ALIASES: Readonly<Record<string, string>> = {
  js: 'javascript', mjs: 'javascript', cjs: 'javascript', jsx: 'javascript',
  ts: 'typescript', mts: 'typescript', cts: 'typescript', tsx: 'typescript',
  py: 'python', rb: 'ruby', rs: 'rust', kt: 'kotlin', kts: 'kotlin',
  sh: 'bash', zsh: 'bash',
  'c++': 'cpp', cc: 'cpp', cxx: 'cpp', hpp: 'cpp',
  'c#': 'csharp', cs: 'csharp', objc: 'objectivec', yml: 'yaml', md: 'markdown', mdx: 'markdown',
  html: 'xml', htm: 'xml', svg: 'xml', vue: 'xml', xhtml: 'xml',
  jsonc: 'json', json5: 'json', gql: 'graphql', golang: 'go', make: 'makefile', mk: 'makefile',
  text: 'plaintext', txt: 'plaintext',
};

/**
 * The highlighter's language for a fence language: trimmed, lower-cased, a leading "language-"
 * removed, cut at the first blank, "," or "{", then mapped through the aliases.
 */
export function highlightLanguage(lang: string | null | undefined): string {
  let name = (lang ?? '').trim().toLowerCase();
  if (name.startsWith('language-')) name = name.slice('language-'.length);
  name = name.split(/[\s,{]/, 1)[0] ?? '';
  return HIGHLIGHT_ALIASES[name] ?? name;
}

const COMMENT_PREFIXES: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['//', ['javascript', 'typescript', 'c', 'cpp', 'csharp', 'java', 'kotlin', 'go', 'rust', 'swift', 'dart', 'php', 'scala', 'groovy', 'jsonc']],
  ['#', ['python', 'ruby', 'bash', 'yaml', 'toml', 'ini', 'makefile', 'dockerfile', 'powershell', 'r']],
  ['--', ['sql', 'lua', 'haskell', 'elm']],
  [';', ['clojure', 'lisp']],
  ['%', ['tex']],
];

/** The line-comment prefix of a resolved language, or null when it has none. */
export function lineCommentPrefix(language: string): string | null {
  for (const [prefix, languages] of COMMENT_PREFIXES) if (languages.includes(language)) return prefix;
  return null;
}

const PREVIEW_LANGUAGES = ['mermaid', 'echarts', 'math', 'latex', 'tex'];
const HIGHLIGHT_LANGUAGES = [
  'bash', 'c', 'clojure', 'cpp', 'csharp', 'css', 'dart', 'diff', 'dockerfile', 'elixir', 'erlang', 'go', 'graphql',
  'groovy', 'haskell', 'html', 'ini', 'java', 'javascript', 'json', 'julia', 'kotlin', 'less', 'lua', 'makefile',
  'markdown', 'matlab', 'objectivec', 'perl', 'php', 'plaintext', 'powershell', 'protobuf', 'python', 'r', 'ruby',
  'rust', 'sass', 'scala', 'scss', 'shell', 'sql', 'swift', 'toml', 'typescript', 'vbnet', 'wasm', 'xml', 'yaml',
];
const SUGGESTED_ALIASES = [
  'cc', 'cpp', 'cs', 'csharp', 'c++', 'c#', 'golang', 'htm', 'html', 'js', 'json5', 'jsx', 'kt', 'md', 'mdx', 'mjs',
  'objc', 'py', 'rb', 'rs', 'sh', 'ts', 'tsx', 'txt', 'vue', 'yml', 'zsh',
];

/** Every name the language box suggests, in locale order without duplicates. */
export const LANGUAGE_SUGGESTIONS: readonly string[] = [...new Set([...PREVIEW_LANGUAGES, ...HIGHLIGHT_LANGUAGES, ...SUGGESTED_ALIASES])].sort(
  (a, b) => a.localeCompare(b, 'en'),
);

/** Entries the suggestion list shows at most. */
export const SUGGESTION_LIMIT = 8;

function containsInOrder(name: string, letters: string): boolean {
  let at = 0;
  for (const letter of letters) {
    at = name.indexOf(letter, at);
    if (at < 0) return false;
    at++;
  }
  return true;
}

const byLengthThenName = (a: string, b: string) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0);

/**
 * The suggestions for a typed language: names starting with it, then names containing it, then
 * names containing its letters in order, each group by length and then alphabetically. An empty
 * text lists the first names.
 */
export function suggestLanguages(typed: string, names: readonly string[] = LANGUAGE_SUGGESTIONS, limit = SUGGESTION_LIMIT): string[] {
  const query = typed.trim().toLowerCase();
  if (!query) return names.slice(0, limit);
  const groups: string[][] = [[], [], []];
  for (const name of names) {
    if (name.startsWith(query)) groups[0]!.push(name);
    else if (name.includes(query)) groups[1]!.push(name);
    else if (containsInOrder(name, query)) groups[2]!.push(name);
  }
  return groups.flatMap((group) => group.sort(byLengthThenName)).slice(0, limit);
}
