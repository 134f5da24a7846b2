// A small inline scanner for the common case: text, escapes, hard breaks,
// code spans, dollar math, emphasis, strong, strikethrough, inline links,
// images, URL autolinks, bare URLs in their plainest form, plain HTML tags
// and character references. It builds the very mdast (positions included) that
// micromark and mdast-util-from-markdown build, and gives up (returns null)
// on anything it does not follow exactly: HTML other than plain
// tags on one line, images with more
// than text in their description, reference links, footnotes, other
// literal autolinks (www., e-mail), and unusual spacing.
import type { PhrasingContent, Text } from 'mdast';
// The decoders micromark itself uses, so references read the same here.
import { decodeNamedCharacterReference } from 'decode-named-character-reference';
import { decodeNumericCharacterReference } from 'micromark-util-decode-numeric-character-reference';
import type { Points } from './fastPoints';

/** One line of inline content: `from` after the line's prefix, `to` at its end (before the line break). */
export interface InlineLine {
  from: number;
  to: number;
}

interface TextItem {
  k: 'text';
  from: number;
  to: number;
  value: string;
}
interface NodeItem {
  k: 'node';
  node: PhrasingContent;
}
/** An emphasis ("*", "_") or strikethrough ("~") run; `from`/`to` shrink as the run is used. */
interface SeqItem {
  k: 'seq';
  ch: number;
  from: number;
  to: number;
  open: boolean;
  close: boolean;
}
interface LabelItem {
  k: 'label';
  from: number;
  active: boolean;
  image: boolean;
}
interface BreakItem {
  k: 'break';
  from: number;
  to: number;
}
/** A resolved emphasis, strong or strikethrough around other items. */
interface GroupItem {
  k: 'group';
  type: 'emphasis' | 'strong' | 'delete';
  from: number;
  to: number;
  children: Item[];
}
type Item = TextItem | NodeItem | SeqItem | LabelItem | GroupItem | BreakItem;

class Bail extends Error {}
const BAIL = new Bail();

const BACKSLASH = 92;
const GRAVE = 96;
const DOLLAR = 36;
const STAR = 42;
const UNDERSCORE = 95;
const TILDE = 126;
const LEFT_BRACKET = 91;
const RIGHT_BRACKET = 93;
const LESS = 60;
const BANG = 33;
const AMP = 38;
const SPACE = 32;
const LEFT_PAREN = 40;
const RIGHT_PAREN = 41;
const QUOTE = 34;
const NEWLINE = 10;

/** Characters at which the scanner has to stop and look (everything else is plain text). */
const SPECIAL = new Uint8Array(128);
for (const c of '\\`$*_~[]<!&@|\t\r\0') SPECIAL[c.charCodeAt(0)] = 1;

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const UNICODE_PUNCTUATION = /\p{P}|\p{S}/u;
const UNICODE_WHITESPACE = /\s/;
const LITERAL_LINK = /https?:\/\/|www\.|@/i;
const CHARACTER_REFERENCE = /^&(?:#[xX]([0-9a-fA-F]{1,6});|#([0-9]{1,7});|([A-Za-z0-9]{1,31});)/;
const H = 104;
const URL_AFTER = new Set([...' \n(*_~"\''].map((c) => c.charCodeAt(0)));
const URL_LITERAL = /^https?:\/\/[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+(?:\/(?:[A-Za-z0-9\-/=#%+.]*[A-Za-z0-9/])?)?(?=[.,:;!?"'*_~)]*(?: |$))/;
const OPEN_TAG = /^<[A-Za-z][A-Za-z0-9-]*(?: +[A-Za-z_:][A-Za-z0-9_.:-]*(?: *= *(?:[^ "'=<>`\x00-\x20\x7f]+|'[^']*'|"[^"]*"))?)* *\/?>/;
const CLOSE_TAG = /^<\/[A-Za-z][A-Za-z0-9-]* *>/;
const AUTOLINK = /^<[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\x00-\x20<>\x7f]*>/;

/** micromark's character classes: 1 whitespace (and the edges), 2 punctuation, 0 other. */
export function classify(code: number): number {
  if (code < 0 || code === 9 || code === 10 || code === 13 || code === 32) return 1;
  const ch = String.fromCharCode(code);
  if (UNICODE_WHITESPACE.test(ch)) return 1;
  return UNICODE_PUNCTUATION.test(ch) ? 2 : 0;
}

/**
 * The scanner state: the content is the lines' text joined by line breaks;
 * `lines[k]` gives where each line's content sits in `source`.
 */
class Scanner {
  items: Item[] = [];
  private line = 0;
  /** A backslash hard break ended the line: no line ending of its own follows. */
  private lineSkip = false;
  /** Content end of each line (before trailing spaces). */
  private ends: number[];

  /**
   * A code or math run found no closer. micromark then looked for one
   * across the line endings, and inside a container a line ending after that
   * comes out with the next line's prefix in its position.
   */
  private unclosedRun = false;

  constructor(
    private readonly source: string,
    private readonly lines: InlineLine[],
    private readonly points: Points,
    private readonly nested: boolean,
    /** No label is defined anywhere: a label without a resource is text. */
    private readonly noDefinitions: boolean,
  ) {
    this.ends = lines.map(({ from, to }) => {
      let end = to;
      while (end > from && source.charCodeAt(end - 1) === SPACE) end--;
      return end;
    });
  }

  /** The character before `pos` as the tokenizer sees it (a line break between lines, -1 at the start). */
  private previous(pos: number): number {
    const k = this.lineOf(pos);
    if (pos > this.lines[k].from) return this.source.charCodeAt(pos - 1);
    return k === 0 ? -1 : NEWLINE;
  }

  /** The character at `pos`, a line break at a line's end, -1 at the end of the content. */
  private at(pos: number): number {
    const k = this.lineOf(pos);
    if (pos < this.ends[k]) return this.source.charCodeAt(pos);
    if (pos < this.lines[k].to) return SPACE;
    return k === this.lines.length - 1 ? -1 : NEWLINE;
  }

  private lineOf(pos: number): number {
    let k = this.line;
    while (k > 0 && pos < this.lines[k].from) k--;
    while (k < this.lines.length - 1 && pos > this.lines[k].to) k++;
    return k;
  }

  private addText(from: number, to: number, value: string): void {
    const last = this.items[this.items.length - 1];
    if (last && last.k === 'text') {
      last.to = to;
      last.value += value;
    } else {
      this.items.push({ k: 'text', from, to, value });
    }
  }

  run(): Item[] {
    const { source, lines } = this;
    for (let k = 0; k < lines.length; k++) {
      this.line = k;
      const end = this.ends[k];
      let pos = lines[k].from;
      // An "h" may start a URL only on lines that have one.
      const urls = source.slice(pos, end).includes('http');
      while (pos < end) {
        // Plain text up to the next character that may start something.
        let stop = pos;
        while (stop < end) {
          const c = source.charCodeAt(stop);
          if ((c < 128 && SPECIAL[c]) || (urls && c === H && source.charCodeAt(stop + 1) === 116)) break;
          stop++;
        }
        if (stop > pos) {
          this.addText(pos, stop, source.slice(pos, stop));
          pos = stop;
          if (pos >= end) break;
        }
        pos = this.special(pos, end, k);
      }
      if (k < lines.length - 1) {
        if (this.lineSkip) this.lineSkip = false;
        else this.lineEnding(k);
      }
    }
    for (const item of this.items) if (item.k === 'label') this.demoteLabel(item);
    return this.items;
  }

  /** CR LF or LF after line `k`. */
  private lineEndingLength(k: number): number {
    return this.source.charCodeAt(this.lines[k].to) === 13 ? 2 : 1;
  }

  private lineEnding(k: number): void {
    const { lines, ends } = this;
    const trailing = lines[k].to - ends[k];
    if (this.nested && this.unclosedRun) throw BAIL;
    const eol = this.lineEndingLength(k);
    if (trailing >= 2) {
      this.items.push({ k: 'break', from: ends[k], to: lines[k].to + eol });
    } else {
      this.addText(lines[k].to, lines[k].to + eol, this.source.slice(lines[k].to, lines[k].to + eol));
    }
  }

  /**
   * A bare "http://" or "https://" URL in its plainest form (as a literal
   * autolink), or null. It must follow a blank, a line start or an opening
   * mark, and end in a letter, digit or "/" before at most a run of
   * trailing punctuation and a blank or the line's end.
   */
  private url(pos: number, end: number): number {
    const previous = this.previous(pos);
    if (!(previous < 0 || URL_AFTER.has(previous))) return -1;
    if (this.items.some((item) => item.k === 'label')) return -1;
    const m = URL_LITERAL.exec(this.source.slice(pos, end));
    return m ? pos + m[0].length : -1;
  }

  /** Handles the special character at `pos`; returns the position after what it consumed. */
  private special(pos: number, end: number, k: number): number {
    const { source } = this;
    const c = source.charCodeAt(pos);
    if (c === H) {
      const to = this.url(pos, end);
      if (to < 0) {
        this.addText(pos, pos + 1, 'h');
        return pos + 1;
      }
      const url = source.slice(pos, to);
      const position = this.points.span(pos, to);
      this.items.push({ k: 'node', node: { type: 'link', title: null, url, children: [{ type: 'text', value: url, position }], position: this.points.span(pos, to) } });
      return to;
    }
    switch (c) {
      case BACKSLASH: {
        if (pos + 1 < end) {
          const next = source[pos + 1];
          if (ASCII_PUNCTUATION.test(next)) {
            this.addText(pos, pos + 2, next);
            return pos + 2;
          }
          this.addText(pos, pos + 1, '\\');
          return pos + 1;
        }
        // A backslash ending a line: a hard break, unless it is the last line.
        if (k === this.lines.length - 1) {
          this.addText(pos, pos + 1, '\\');
          return pos + 1;
        }
        if (this.lines[k].to !== end || (this.nested && this.unclosedRun)) throw BAIL;
        this.items.push({ k: 'break', from: pos, to: this.lines[k].to + this.lineEndingLength(k) });
        this.lineSkip = true;
        return end;
      }
      case GRAVE:
      case DOLLAR:
        return this.span(pos, end, c);
      case STAR:
      case UNDERSCORE:
      case TILDE:
        return this.sequence(pos, end, c);
      case LEFT_BRACKET: {
        if (source.charCodeAt(pos + 1) === 94) throw BAIL; // "[^": footnotes
        this.items.push({ k: 'label', from: pos, active: true, image: false });
        return pos + 1;
      }
      case RIGHT_BRACKET:
        return this.labelEnd(pos, end);
      case LESS: {
        const rest = source.slice(pos, end);
        const m = AUTOLINK.exec(rest);
        if (!m) {
          // An open or closing tag on one line is inline HTML as written.
          const tag = OPEN_TAG.exec(rest) ?? CLOSE_TAG.exec(rest);
          if (!tag) throw BAIL;
          this.items.push({ k: 'node', node: { type: 'html', value: tag[0], position: this.points.span(pos, pos + tag[0].length) } });
          return pos + tag[0].length;
        }
        const url = m[0].slice(1, -1);
        const text: Text = { type: 'text', value: url, position: this.points.span(pos + 1, pos + m[0].length - 1) };
        this.items.push({
          k: 'node',
          node: { type: 'link', title: null, url, children: [text], position: this.points.span(pos, pos + m[0].length) },
        });
        return pos + m[0].length;
      }
      case BANG:
        if (source.charCodeAt(pos + 1) === LEFT_BRACKET) {
          if (source.charCodeAt(pos + 2) === 94) throw BAIL;
          this.items.push({ k: 'label', from: pos, active: true, image: true });
          return pos + 2;
        }
        this.addText(pos, pos + 1, '!');
        return pos + 1;
      case AMP: {
        // A character reference reads as its character; anything else after "&" is text.
        const m = CHARACTER_REFERENCE.exec(source.slice(pos, Math.min(end, pos + 40)));
        const value = !m ? false : m[3] ? decodeNamedCharacterReference(m[3]) : decodeNumericCharacterReference(m[1] ?? m[2], m[1] ? 16 : 10);
        if (value === false) {
          this.addText(pos, pos + 1, '&');
          return pos + 1;
        }
        this.addText(pos, pos + m![0].length, value);
        return pos + m![0].length;
      }
      default:
        throw BAIL; // "@", "|", tabs, CR, NUL
    }
  }

  /** A code span or dollar math: a run, then the nearest run of the same length on the same line. */
  private span(pos: number, end: number, c: number): number {
    const { source } = this;
    let runEnd = pos;
    while (runEnd < end && source.charCodeAt(runEnd) === c) runEnd++;
    const size = runEnd - pos;
    let close = -1;
    for (let i = runEnd; i < end; i++) {
      if (source.charCodeAt(i) !== c) continue;
      let j = i;
      while (j < end && source.charCodeAt(j) === c) j++;
      if (j - i === size) {
        close = i;
        break;
      }
      i = j - 1;
    }
    if (close < 0) {
      // A closing run on a later line would make a span across lines.
      for (let k = this.line + 1; k < this.lines.length; k++) {
        if (source.slice(this.lines[k].from, this.lines[k].to).includes(String.fromCharCode(c))) throw BAIL;
      }
      this.addText(pos, runEnd, source.slice(pos, runEnd));
      this.unclosedRun = true;
      return runEnd;
    }
    let value = source.slice(runEnd, close);
    // One space of padding goes on each side when both are there and something else is inside.
    if (value.charCodeAt(0) === SPACE && value.charCodeAt(value.length - 1) === SPACE && /[^ ]/.test(value)) value = value.slice(1, -1);
    const position = this.points.span(pos, close + size);
    const node: PhrasingContent =
      c === GRAVE
        ? { type: 'inlineCode', value, position }
        : ({
            type: 'inlineMath',
            value,
            data: { hName: 'code', hProperties: { className: ['language-math', 'math-inline'] }, hChildren: [{ type: 'text', value }] },
            position,
          } as PhrasingContent);
    this.items.push({ k: 'node', node });
    return close + size;
  }

  /** An emphasis or strikethrough run, with whether it may open and close. */
  private sequence(pos: number, end: number, c: number): number {
    const { source } = this;
    let runEnd = pos;
    while (runEnd < end && source.charCodeAt(runEnd) === c) runEnd++;
    const size = runEnd - pos;
    const previous = this.previous(pos);
    if (previous === BACKSLASH || previous === c) throw BAIL;
    const beforeCode = previous;
    const afterCode = this.at(runEnd);
    const before = classify(beforeCode);
    const after = classify(afterCode);
    if (c === TILDE) {
      if (size > 2) {
        this.addText(pos, runEnd, source.slice(pos, runEnd));
        return runEnd;
      }
      this.items.push({
        k: 'seq',
        ch: c,
        from: pos,
        to: runEnd,
        open: !after || (after === 2 && Boolean(before)),
        close: !before || (before === 2 && Boolean(after)),
      });
      return runEnd;
    }
    // Next to a strikethrough run (another attention marker) a run may open or close.
    const open = !after || (after === 2 && Boolean(before)) || afterCode === TILDE;
    const close = !before || (before === 2 && Boolean(after)) || beforeCode === TILDE;
    this.items.push({
      k: 'seq',
      ch: c,
      from: pos,
      to: runEnd,
      open: c === STAR ? open : open && (Boolean(before) || !close),
      close: c === STAR ? close : close && (Boolean(after) || !open),
    });
    return runEnd;
  }

  /** A "]": closes the nearest label with an inline link, or is text when no label is open. */
  private labelEnd(pos: number, end: number): number {
    const { items, source } = this;
    let at = items.length - 1;
    while (at >= 0 && items[at].k !== 'label') at--;
    if (at < 0) {
      this.addText(pos, pos + 1, ']');
      return pos + 1;
    }
    const label = items[at] as LabelItem;
    if (!label.active) throw BAIL;
    const resource = readResource(source, pos + 1, end);
    if (!resource) {
      // With nothing defined, a label not followed by "(" makes no link or
      // reference: micromark leaves it as text and no later "]" closes it.
      if (!this.noDefinitions || source.charCodeAt(pos + 1) === LEFT_PAREN) throw BAIL;
      this.demoteLabel(label);
      this.addText(pos, pos + 1, ']');
      return pos + 1;
    }
    const inner = items.splice(at);
    inner.shift();
    // In a list item, a label that opens at a line's end gets a text whose
    // end micromark puts after the next line's prefix.
    const head = inner[0];
    if (this.nested && head && head.k === 'text' && (head.value.charCodeAt(0) === NEWLINE || head.value.charCodeAt(0) === 13)) throw BAIL;
    if (label.image) {
      // Only plain text as the description: the alt text is then its text.
      resolveInside(inner);
      let alt = '';
      for (const item of inner) {
        if (item.k !== 'text') throw BAIL;
        alt += item.value;
      }
      if (LITERAL_LINK.test(alt)) throw BAIL;
      items.push({
        k: 'node',
        node: { type: 'image', title: resource.title, url: resource.url, alt, position: this.points.span(label.from, resource.end) },
      });
      return resource.end;
    }
    for (const item of inner) if (item.k === 'node' && item.node.type === 'link') throw BAIL;
    for (const item of items) if (item.k === 'label') item.active = false;
    resolveInside(inner);
    items.push({
      k: 'node',
      node: {
        type: 'link',
        title: resource.title,
        url: resource.url,
        children: toPhrasing(inner, this.points),
        position: this.points.span(label.from, resource.end),
      },
    });
    return resource.end;
  }

  private demoteLabel(item: LabelItem): void {
    const index = this.items.indexOf(item);
    const width = item.image ? 2 : 1;
    this.items[index] = { k: 'text', from: item.from, to: item.from + width, value: item.image ? '![' : '[' };
  }
}

/** "(url)" or "(url "title")" right after a "]": the simple forms only (no escapes, entities, angle brackets or parentheses). */
function readResource(source: string, pos: number, end: number): { url: string; title: string | null; end: number } | null {
  if (source.charCodeAt(pos) !== LEFT_PAREN) return null;
  let i = pos + 1;
  const urlFrom = i;
  while (i < end) {
    const c = source.charCodeAt(i);
    if (c <= SPACE || c === RIGHT_PAREN || c === LEFT_PAREN || c === LESS || c === BACKSLASH || c === AMP || c === 127) break;
    i++;
  }
  if (i === urlFrom || i >= end) return null;
  const url = source.slice(urlFrom, i);
  if (source.charCodeAt(i) === RIGHT_PAREN) return { url, title: null, end: i + 1 };
  if (source.charCodeAt(i) !== SPACE) return null;
  while (i < end && source.charCodeAt(i) === SPACE) i++;
  if (source.charCodeAt(i) !== QUOTE) return null;
  const titleFrom = ++i;
  while (i < end) {
    const c = source.charCodeAt(i);
    if (c === QUOTE || c === BACKSLASH || c === AMP) break;
    i++;
  }
  if (source.charCodeAt(i) !== QUOTE) return null;
  const title = source.slice(titleFrom, i);
  i++;
  while (i < end && source.charCodeAt(i) === SPACE) i++;
  if (source.charCodeAt(i) !== RIGHT_PAREN) return null;
  return { url, title, end: i + 1 };
}

// ------------------------------------------------------------ resolution

/**
 * Pairs emphasis and strikethrough runs as micromark's two resolvers do.
 * Which of them runs first depends on the text in micromark, so both
 * orders are tried and the scanner gives up when they disagree.
 */
function resolveSpans(items: Item[]): void {
  const a = cloneItems(items);
  resolveAttention(a);
  resolveStrike(a);
  const b = cloneItems(items);
  resolveStrike(b);
  resolveAttention(b);
  if (!sameItems(a, b)) throw BAIL;
  items.length = 0;
  for (const item of a) items.push(item);
}

function cloneItems(items: Item[]): Item[] {
  return items.map((item) => (item.k === 'seq' ? { ...item } : item));
}

function sameItems(first: Item[], second: Item[]): boolean {
  const stack: Array<[Item[], Item[]]> = [[first, second]];
  while (stack.length) {
    const [a, b] = stack.pop()!;
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) {
      const x = a[i];
      const y = b[i];
      if (x.k !== y.k) return false;
      if (x.k === 'group') {
        const g = y as GroupItem;
        if (x.type !== g.type || x.from !== g.from || x.to !== g.to) return false;
        stack.push([x.children, g.children]);
      } else if (x.k === 'seq' || x.k === 'text') {
        const t = y as SeqItem | TextItem;
        if (x.from !== t.from || x.to !== t.to) return false;
      } else if (x !== y) return false;
    }
  }
  return true;
}

/** Spans nested deeper than this are left to micromark (the resolvers here recurse). */
const MAX_SPAN_DEPTH = 32;
let spanDepth = 0;

/** Inside a formed span both resolvers run, emphasis first; leftover runs are text. */
function resolveInside(items: Item[]): void {
  if (spanDepth >= MAX_SPAN_DEPTH) throw BAIL;
  spanDepth++;
  try {
    resolveAttention(items);
    resolveStrike(items);
  } finally {
    spanDepth--;
  }
}

function resolveAttention(items: Item[]): void {
  for (let index = 0; index < items.length; index++) {
    const closer = items[index];
    if (closer.k !== 'seq' || closer.ch === TILDE || !closer.close || closer.to === closer.from) continue;
    for (let open = index - 1; open >= 0; open--) {
      const opener = items[open];
      if (opener.k !== 'seq' || opener.ch !== closer.ch || !opener.open || opener.to === opener.from) continue;
      const openSize = opener.to - opener.from;
      const closeSize = closer.to - closer.from;
      if ((opener.close || closer.open) && closeSize % 3 && !((openSize + closeSize) % 3)) continue;
      const use = openSize > 1 && closeSize > 1 ? 2 : 1;
      const inner = items.slice(open + 1, index);
      resolveInside(inner);
      const group: GroupItem = {
        k: 'group',
        type: use > 1 ? 'strong' : 'emphasis',
        from: opener.to - use,
        to: closer.from + use,
        children: inner,
      };
      opener.to -= use;
      closer.from += use;
      const replacement: Item[] = [];
      if (opener.to > opener.from) replacement.push(opener);
      replacement.push(group);
      const closerRemains = closer.to > closer.from;
      if (closerRemains) replacement.push(closer);
      items.splice(open, index - open + 1, ...replacement);
      index = open + replacement.length - (closerRemains ? 2 : 1);
      break;
    }
  }
  demote(items, false);
}

function resolveStrike(items: Item[]): void {
  for (let index = 0; index < items.length; index++) {
    const closer = items[index];
    if (closer.k !== 'seq' || closer.ch !== TILDE || !closer.close) continue;
    for (let open = index - 1; open >= 0; open--) {
      const opener = items[open];
      if (opener.k !== 'seq' || opener.ch !== TILDE || !opener.open || opener.to - opener.from !== closer.to - closer.from) continue;
      const inner = items.slice(open + 1, index);
      resolveInside(inner);
      const group: GroupItem = { k: 'group', type: 'delete', from: opener.from, to: closer.to, children: inner };
      items.splice(open, index - open + 1, group);
      index = open;
      break;
    }
  }
  demote(items, true);
}

/** Runs of the resolver's kind that found no partner become text. */
function demote(items: Item[], tilde: boolean): void {
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (item.k === 'seq' && (item.ch === TILDE) === tilde) {
      items[i] = { k: 'text', from: item.from, to: item.to, value: String.fromCharCode(item.ch).repeat(item.to - item.from) };
    }
  }
}

// ------------------------------------------------------------ mdast

function toPhrasing(items: Item[], points: Points): PhrasingContent[] {
  const out: PhrasingContent[] = [];
  let text: { from: number; to: number; value: string } | null = null;
  const flush = () => {
    if (!text) return;
    if (LITERAL_LINK.test(text.value)) throw BAIL;
    out.push({ type: 'text', value: text.value, position: points.span(text.from, text.to) });
    text = null;
  };
  for (const item of items) {
    if (item.k === 'text') {
      if (text) {
        text.to = item.to;
        text.value += item.value;
      } else text = { from: item.from, to: item.to, value: item.value };
      continue;
    }
    if (item.k === 'seq' || item.k === 'label') throw new Error('unresolved inline item');
    flush();
    if (item.k === 'group') {
      out.push({ type: item.type, children: toPhrasing(item.children, points), position: points.span(item.from, item.to) } as PhrasingContent);
    } else if (item.k === 'break') {
      out.push({ type: 'break', position: points.span(item.from, item.to) });
    } else {
      out.push(item.node);
    }
  }
  flush();
  return out;
}

/** The inline mdast of the given lines, or null when the scanner cannot be sure of it. */
export function scanInline(
  source: string,
  lines: InlineLine[],
  points: Points,
  nested: boolean,
  noDefinitions: boolean,
): PhrasingContent[] | null {
  try {
    const scanner = new Scanner(source, lines, points, nested, noDefinitions);
    const items = scanner.run();
    resolveSpans(items);
    return toPhrasing(items, points);
  } catch (error) {
    if (error === BAIL) return null;
    throw error;
  }
}
