// Escaping text for the writer: which characters would start or end a
// construct where they stand, as a table of rules (the common Markdown
// writer's rules for CommonMark, GFM and math, plus our own for fenced
// callouts), and the escape of each one: a backslash before ASCII
// punctuation, a character reference for anything else, percent-encoding in
// autolinks. A rule applies in a scope (the constructs the writer is inside),
// to a character, with what must come before it (at the start of a line, or
// a pattern) and after it. The rules of a scope are compiled once, by
// character, into sticky expressions tried only where such a character is.
import { classify } from '../fastInline';

/** The constructs the writer is inside, innermost last. */
export type Scope = readonly string[];

interface Rule {
  character: string;
  /** Only at the start of a line (after blanks). */
  atBreak?: boolean;
  before?: string;
  after?: string;
  inConstruct?: string | readonly string[];
  notInConstruct?: readonly string[];
}

// Constructs in phrasing that cannot hold attention, links or code.
const FULL_PHRASING_SPANS = ['autolink', 'destinationLiteral', 'destinationRaw', 'reference', 'titleQuote', 'titleApostrophe'];
const FENCE_INFO = ['codeFencedLangGraveAccent', 'codeFencedLangTilde'];
const FENCE_INFO_META = [...FENCE_INFO, 'codeFencedMetaGraveAccent', 'codeFencedMetaTilde'];
const NOT_IN_LINK = ['autolink', 'link', 'image', 'label'];

const RULES: Rule[] = [
  { character: '\t', after: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: '\t', before: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: '\t', inConstruct: FENCE_INFO },
  { character: '\r', inConstruct: [...FENCE_INFO_META, 'destinationLiteral', 'headingAtx'] },
  { character: '\n', inConstruct: [...FENCE_INFO_META, 'destinationLiteral', 'headingAtx'] },
  { character: '\r', before: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: '\r', after: '\\r', inConstruct: 'phrasing' },
  { character: '\n', before: '\\n', inConstruct: 'phrasing' },
  { character: '\n', after: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: ' ', after: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: ' ', before: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: ' ', inConstruct: FENCE_INFO },
  { character: '!', after: '\\[', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { character: '"', inConstruct: 'titleQuote' },
  { atBreak: true, character: '#' },
  { character: '#', inConstruct: 'headingAtx', after: '(?:[\\r\\n]|$)' },
  { character: '&', after: '[#A-Za-z]', inConstruct: [...FENCE_INFO_META, 'destinationLiteral', 'destinationRaw', 'phrasing', 'titleApostrophe', 'titleQuote'] },
  { character: "'", inConstruct: 'titleApostrophe' },
  { character: '(', inConstruct: 'destinationRaw' },
  { before: '\\]', character: '(', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { atBreak: true, before: '\\d+', character: ')' },
  { character: ')', inConstruct: 'destinationRaw' },
  { atBreak: true, character: '*', after: '(?:[ \\t\\r\\n*])' },
  { character: '*', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { atBreak: true, character: '+', after: '(?:[ \\t\\r\\n])' },
  { atBreak: true, character: '-', after: '(?:[ \\t\\r\\n-])' },
  { atBreak: true, before: '\\d+', character: '.', after: '(?:[ \\t\\r\\n]|$)' },
  { atBreak: true, character: '<', after: '[!/?A-Za-z]' },
  { character: '<', after: '[!/?A-Za-z]', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { character: '<', inConstruct: 'destinationLiteral' },
  { character: '<', before: '[( ]', inConstruct: 'destinationRaw' },
  { atBreak: true, character: '=' },
  { atBreak: true, character: '>' },
  { character: '>', inConstruct: 'destinationLiteral' },
  { atBreak: true, character: '[' },
  { character: '[', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { character: '[', inConstruct: ['label', 'reference'] },
  { character: '\\', after: '[\\r\\n]', inConstruct: 'phrasing' },
  { character: ']', inConstruct: ['label', 'reference'] },
  { atBreak: true, character: '_' },
  { character: '_', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { atBreak: true, character: '`' },
  { character: '`', inConstruct: ['codeFencedLangGraveAccent', 'codeFencedMetaGraveAccent'] },
  { character: '`', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { atBreak: true, character: '~' },
  { character: '<', inConstruct: 'autolink' },
  { character: '>', inConstruct: 'autolink' },
  { character: '\u007f', inConstruct: 'autolink' },
  // GFM literal autolinks: "a@b.c", "www.", "http:/".
  { character: '@', before: '[+\\-.\\w]', after: '[\\-.\\w]', inConstruct: 'phrasing', notInConstruct: NOT_IN_LINK },
  { character: '.', before: '[Ww]{3}', inConstruct: 'phrasing', notInConstruct: NOT_IN_LINK },
  { character: ':', before: '[PSps]', after: '\\/', inConstruct: 'phrasing', notInConstruct: NOT_IN_LINK },
  // GFM footnotes, strikethrough and tables.
  { character: '[', inConstruct: ['label', 'phrasing', 'reference'] },
  { character: '~', inConstruct: 'phrasing', notInConstruct: FULL_PHRASING_SPANS },
  { character: '\r', inConstruct: 'tableCell' },
  { character: '\n', inConstruct: 'tableCell' },
  { atBreak: true, character: '|', after: '[\\t :-]' },
  { character: '|', inConstruct: 'tableCell' },
  { atBreak: true, character: ':', after: '-' },
  { atBreak: true, character: '-', after: '[:|-]' },
  // Math, a single dollar allowed inline.
  { character: '$', inConstruct: 'phrasing' },
  { atBreak: true, character: '$', after: '\\$' },
  // ":::" at the start of a line would open or close a fenced callout.
  { atBreak: true, character: ':', after: '::' },
];
for (let code = 0; code < 33; code++) RULES.push({ character: String.fromCharCode(code), inConstruct: 'autolink' });

/** The rules that break a line's start (inline code and math replace such line breaks). */
export const AT_BREAK_RULES = RULES.filter((rule) => rule.atBreak);

interface CompiledRule {
  /** Sticky, matching the character at the position it is tried at, with its conditions around. */
  test: RegExp;
  before: boolean;
  after: boolean;
}

const compiledRules = new Map<Rule, CompiledRule>();

function compile(rule: Rule): CompiledRule {
  let compiled = compiledRules.get(rule);
  if (!compiled) {
    const before = (rule.atBreak ? '[\\r\\n][\\t ]*' : '') + (rule.before ? '(?:' + rule.before + ')' : '');
    const character = rule.character.replace(/[$()*+.?[\\\]^{|}]/, '\\$&');
    const source = (before ? '(?<=' + before + ')' : '') + character + (rule.after ? '(?=' + rule.after + ')' : '');
    compiled = { test: new RegExp(source, 'y'), before: Boolean(rule.before || rule.atBreak), after: Boolean(rule.after) };
    compiledRules.set(rule, compiled);
  }
  return compiled;
}

function listInScope(scope: Scope, list: string | readonly string[] | undefined, none: boolean): boolean {
  if (list === undefined) return none;
  if (typeof list === 'string') return scope.includes(list);
  if (list.length === 0) return none;
  return list.some((name) => scope.includes(name));
}

/** The rules of a scope, by character code. */
interface CompiledScope {
  byCode: Array<CompiledRule[] | undefined>;
  percentEncode: boolean;
}

const scopes = new Map<string, CompiledScope>();

function compiledScope(scope: Scope): CompiledScope {
  const key = scope.join(' ');
  let compiled = scopes.get(key);
  if (!compiled) {
    const byCode: Array<CompiledRule[] | undefined> = [];
    for (const rule of RULES) {
      if (!listInScope(scope, rule.inConstruct, true) || listInScope(scope, rule.notInConstruct, false)) continue;
      (byCode[rule.character.charCodeAt(0)] ??= []).push(compile(rule));
    }
    compiled = { byCode, percentEncode: scope.includes('autolink') };
    scopes.set(key, compiled);
  }
  return compiled;
}

/**
 * Whether the first character of `input` is written as it is in `scope`
 * whatever stands before it: no rule of the scope is about it (what a
 * neighbour asks of text it starts, without escaping all of it).
 */
export function startsPlain(input: string, scope: Scope): boolean {
  const code = input.charCodeAt(0);
  return code >= 128 || (code !== 92 && compiledScope(scope).byCode[code] === undefined);
}

/** A character reference for a code point ("&#x20;"). */
export function characterReference(code: number): string {
  return '&#x' + code.toString(16).toUpperCase() + ';';
}

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const BACKSLASH_BEFORE_PUNCTUATION = /\\(?=[!-/:-@[-`{-~])/g;

/** Doubles the backslashes of `value` that would escape what follows them (in `value + after`). */
function escapeBackslashes(value: string, after: string): string {
  if (value.indexOf('\\') < 0) return value;
  const whole = value + after;
  let out = '';
  let start = 0;
  BACKSLASH_BEFORE_PUNCTUATION.lastIndex = 0;
  for (let m = BACKSLASH_BEFORE_PUNCTUATION.exec(whole); m; m = BACKSLASH_BEFORE_PUNCTUATION.exec(whole)) {
    if (m.index >= value.length) break;
    out += value.slice(start, m.index) + '\\';
    start = m.index;
  }
  return out + value.slice(start);
}

const UNSAFE = 1;
const BEFORE = 2;
const AFTER = 4;

/**
 * `input` escaped for where it stands: after `before` and before `after`
 * (the text written around it), inside `scope`. Characters named in
 * `encode` become character references rather than backslash escapes.
 */
export function safe(input: string, scope: Scope, before = '', after = '', encode?: readonly string[]): string {
  const { byCode, percentEncode } = compiledScope(scope);
  const value = before + input + after;
  const offset = before.length;
  const end = value.length - after.length;
  const positions: number[] = [];
  // Per position of `value`: UNSAFE, and whether only a character before (BEFORE) or after (AFTER) makes it so.
  let infos: Uint8Array | null = null;
  for (let position = 0; position < value.length; position++) {
    const code = value.charCodeAt(position);
    const rules = code < 128 ? byCode[code] : undefined;
    if (!rules) continue;
    for (const rule of rules) {
      rule.test.lastIndex = position;
      if (!rule.test.test(value)) continue;
      infos ??= new Uint8Array(value.length + 1);
      const info = infos[position];
      if (info) infos[position] = info & ((rule.before ? BEFORE : 0) | (rule.after ? AFTER : 0) | UNSAFE);
      else {
        positions.push(position);
        infos[position] = UNSAFE | (rule.before ? BEFORE : 0) | (rule.after ? AFTER : 0);
      }
    }
  }
  if (infos === null) return escapeBackslashes(input, after);
  let result = '';
  let start = offset;
  for (let index = 0; index < positions.length; index++) {
    const position = positions[index];
    if (position < start || position >= end) continue;
    // Intraword underscores ("a_b", "a__b") form no attention: no escape.
    if (
      value.charCodeAt(position) === 95 &&
      position > 0 &&
      classify(value.charCodeAt(position - 1)) === 0 &&
      !infos[position - 1] &&
      !(position - 1 === offset && /[*_]/.test(value.charAt(offset - 1)))
    ) {
      let sequenceEnd = position + 1;
      while (sequenceEnd < end && value.charCodeAt(sequenceEnd) === 95) sequenceEnd++;
      const skip = sequenceEnd - position - 1;
      if (
        positions[index + skip] === sequenceEnd - 1 &&
        sequenceEnd < value.length &&
        classify(value.charCodeAt(sequenceEnd)) === 0 &&
        !infos[sequenceEnd] &&
        !(sequenceEnd === end - 1 && /[*_]/.test(value.charAt(end)))
      ) {
        index += skip;
        continue;
      }
    }
    // A character unsafe only because of its neighbour, which is escaped anyway, stays.
    const info = infos[position];
    const next = infos[position + 1];
    const previous = position > 0 ? infos[position - 1] : 0;
    if (
      (position + 1 < end && positions[index + 1] === position + 1 && info & AFTER && !(next & (BEFORE | AFTER))) ||
      (position - 1 >= offset && positions[index - 1] === position - 1 && info & BEFORE && !(previous & (BEFORE | AFTER)))
    ) {
      continue;
    }
    if (start !== position) {
      const slice = value.slice(start, position);
      result += percentEncode ? slice : escapeBackslashes(slice, '\\');
    }
    start = position + 1;
    const character = value.charAt(position);
    if (percentEncode) result += '%' + value.charCodeAt(position).toString(16).toUpperCase().padStart(2, '0');
    else if (ASCII_PUNCTUATION.test(character) && !encode?.includes(character)) result += '\\' + character;
    else result += characterReference(value.charCodeAt(position));
  }
  const rest = value.slice(start, end);
  return result + (percentEncode ? rest : escapeBackslashes(rest, after));
}
