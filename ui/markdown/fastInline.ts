// A small inline scanner for the common case: text, escapes, hard breaks,
// code spans, dollar math, emphasis, strong, strikethrough, inline links,
// images, URL autolinks, bare URLs, "www." addresses and e-mail addresses
// in their plainest form, plain HTML tags, character references, and (where
// every label defined is known) shortcut, collapsed and full references and
// footnote uses. It builds the very mdast (positions included) that
// micromark and mdast-util-from-markdown build, and gives up (returns null)
// on anything it does not follow exactly: HTML other than plain tags on one
// line, images with more than text in their description, image references,
// labels that are not their own text, literal autolinks in other forms, and
// unusual spacing. Every step is linear: openers wait on stacks, and what a
// search found unfit is not searched again.
import type { PhrasingContent, Text } from 'mdast';
// The decoders micromark itself uses, so references read the same here.
import { decodeNamedCharacterReference } from 'decode-named-character-reference';
import { decodeNumericCharacterReference } from 'micromark-util-decode-numeric-character-reference';
import { normalizeIdentifier } from 'micromark-util-normalize-identifier';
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
const CARET = 94;

/** The labels a chunk's definitions and those of the rest of its body make (normalised). */
export interface KnownLabels {
  links: ReadonlySet<string>;
  footnotes: ReadonlySet<string>;
}

/** Label text that is its own source: one line, no brackets, escapes or references, not a footnote's, not too long. */
const PLAIN_LABEL = /^(?!\^)[^[\]\\&\r\n]{0,999}$/;

/** The longest footnote label micromark reads. */
const FOOTNOTE_LABEL_MAX = 999;
/** Characters that end a plain footnote label here: blanks, brackets, and escapes and references, which micromark decodes. */
const FOOTNOTE_LABEL_STOP = new Uint8Array(128);
for (const c of ' \t\n\r[]\\&') FOOTNOTE_LABEL_STOP[c.charCodeAt(0)] = 1;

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
const W = 119;
const AT = 64;
/** A "www." address as plain as URL_LITERAL's. */
const WWW_LITERAL = /^www\.[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*(?:\/(?:[A-Za-z0-9\-/=#%+.]*[A-Za-z0-9/])?)?(?=[.,:;!?"'*_~)]*(?: |$))/;
/** The domain of an e-mail address: a dot goes on only before a letter or digit. */
const EMAIL_DOMAIN = /^[A-Za-z0-9_-]+(?:\.[A-Za-z0-9][A-Za-z0-9_-]*)*/;

/** Characters of the part of an e-mail address before its "@". */
function isAtext(c: number): boolean {
  return c === 43 || c === 45 || c === 46 || c === 95 || (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}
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

/** The runs of one character on a line by length, each searched forward once. */
class LineRuns {
  private readonly starts = new Map<number, number[]>();
  private readonly next = new Map<number, number>();

  constructor(source: string, from: number, end: number, c: number) {
    for (let i = from; i < end; i++) {
      if (source.charCodeAt(i) !== c) continue;
      let j = i;
      while (j < end && source.charCodeAt(j) === c) j++;
      let list = this.starts.get(j - i);
      if (!list) this.starts.set(j - i, (list = []));
      list.push(i);
      i = j - 1;
    }
  }

  /** The start of the first run of exactly `size` at or after `pos`, or -1 (positions asked for only grow). */
  after(pos: number, size: number): number {
    const list = this.starts.get(size);
    if (!list) return -1;
    let at = this.next.get(size) ?? 0;
    while (at < list.length && list[at] < pos) at++;
    this.next.set(size, at);
    return at < list.length ? list[at] : -1;
  }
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
  /** Indices in `items` of the labels still open, innermost last. */
  private labels: number[] = [];
  /** Labels below this depth of `labels` are inactive (a link formed after them). */
  private activeFrom = 0;
  private lineRuns = new Map<number, LineRuns>();
  private lastLines = new Map<number, number>();

  constructor(
    private readonly source: string,
    private readonly lines: InlineLine[],
    private readonly points: Points,
    private readonly nested: boolean,
    /** No label is defined anywhere: a label without a resource is text. */
    private readonly noDefinitions: boolean,
    /** Every label defined, when all of them are known (null otherwise). */
    private readonly known: KnownLabels | null,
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
      // An "h" may start a URL, a "w" a "www." link, only on lines that have one.
      const lineText = source.slice(pos, end);
      const urls = lineText.includes('http');
      const wwws = lineText.includes('www.');
      while (pos < end) {
        // Plain text up to the next character that may start something.
        let stop = pos;
        while (stop < end) {
          const c = source.charCodeAt(stop);
          if ((c < 128 && SPECIAL[c]) || (urls && c === H && source.charCodeAt(stop + 1) === 116) || (wwws && c === W && source.startsWith('www.', stop))) break;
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
    for (const at of this.labels) this.demoteLabel(at);
    this.labels.length = 0;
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
    if (this.labels.length) return -1;
    const m = URL_LITERAL.exec(this.source.slice(pos, end));
    return m ? pos + m[0].length : -1;
  }

  /**
   * A bare "www." address in its plainest form (as a literal autolink, with
   * "http://" before it in its URL) after a blank or at a line start;
   * anything else about it is left to micromark.
   */
  private www(pos: number, end: number): number {
    const previous = this.previous(pos);
    if (!(previous < 0 || previous === NEWLINE || previous === SPACE) || this.labels.length) throw BAIL;
    const m = WWW_LITERAL.exec(this.source.slice(pos, end));
    if (!m) throw BAIL;
    const text = m[0];
    const position = this.points.span(pos, pos + text.length);
    this.items.push({ k: 'node', node: { type: 'link', title: null, url: 'http://' + text, children: [{ type: 'text', value: text, position }], position: this.points.span(pos, pos + text.length) } });
    return pos + text.length;
  }

  /**
   * An e-mail address around the "@" at `pos` (as a literal autolink): the
   * address characters before it, which the text so far ends in, after a
   * blank or at a line start, and a domain with a dot that ends in a
   * letter. Anything else about an "@" is left to micromark.
   */
  private email(pos: number, end: number, k: number): number {
    const { source, items } = this;
    let from = pos;
    while (from > this.lines[k].from && isAtext(source.charCodeAt(from - 1))) from--;
    const last = items[items.length - 1];
    const local = source.slice(from, pos);
    if (!local || this.labels.length || !last || last.k !== 'text' || last.to !== pos || last.from > from || !last.value.endsWith(local)) throw BAIL;
    if (from > this.lines[k].from && source.charCodeAt(from - 1) !== SPACE) throw BAIL;
    const domain = EMAIL_DOMAIN.exec(source.slice(pos + 1, end));
    if (!domain || !domain[0].includes('.') || !/[A-Za-z]$/.test(domain[0])) throw BAIL;
    const to = pos + 1 + domain[0].length;
    last.value = last.value.slice(0, last.value.length - local.length);
    last.to = from;
    if (last.from === last.to) items.pop();
    const text = source.slice(from, to);
    const position = this.points.span(from, to);
    items.push({ k: 'node', node: { type: 'link', title: null, url: 'mailto:' + text, children: [{ type: 'text', value: text, position }], position: this.points.span(from, to) } });
    return to;
  }

  /** Handles the special character at `pos`; returns the position after what it consumed. */
  private special(pos: number, end: number, k: number): number {
    const { source } = this;
    const c = source.charCodeAt(pos);
    if (c === W) return this.www(pos, end);
    if (c === AT) return this.email(pos, end, k);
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
        if (source.charCodeAt(pos + 1) === CARET) return this.footnoteCall(pos, end);
        this.openLabel(pos, false);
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
          if (source.charCodeAt(pos + 2) === CARET) throw BAIL;
          this.openLabel(pos, true);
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
    const close = this.runsOnLine(c, end).after(runEnd, size);
    if (close < 0) {
      // A closing run on a later line would make a span across lines.
      if (this.lastLineWith(c) > this.line) throw BAIL;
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

  /** The runs of `c` on the current line (computed once per line and character). */
  private runsOnLine(c: number, end: number): LineRuns {
    const key = this.line * 128 + c;
    let runs = this.lineRuns.get(key);
    if (!runs) {
      runs = new LineRuns(this.source, this.lines[this.line].from, end, c);
      this.lineRuns.set(key, runs);
    }
    return runs;
  }

  /** The last line that holds `c`, or -1. */
  private lastLineWith(c: number): number {
    let last = this.lastLines.get(c);
    if (last === undefined) {
      const ch = String.fromCharCode(c);
      last = -1;
      for (let k = this.lines.length - 1; k >= 0 && last < 0; k--) if (this.source.slice(this.lines[k].from, this.lines[k].to).includes(ch)) last = k;
      this.lastLines.set(c, last);
    }
    return last;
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
    const { items, source, labels } = this;
    if (!labels.length) {
      this.addText(pos, pos + 1, ']');
      return pos + 1;
    }
    if (labels.length <= this.activeFrom) throw BAIL;
    const at = labels[labels.length - 1];
    const label = items[at] as LabelItem;
    const resource = readResource(source, pos + 1, end);
    if (!resource) {
      const next = source.charCodeAt(pos + 1);
      if (next === LEFT_PAREN && !noResource(source, pos + 1, end, this.line === this.lines.length - 1)) throw BAIL;
      // A label followed by no resource is a reference where its text (or the
      // label in brackets after it) names a definition; otherwise micromark
      // leaves it as text and no later "]" closes it.
      if (!this.noDefinitions) {
        const links = this.known?.links;
        if (!links) throw BAIL;
        const text = source.slice(label.from + (label.image ? 2 : 1), pos);
        if (next === LEFT_BRACKET) {
          const after = referenceLabel(source, pos + 1, end);
          if (after.label !== null && links.has(normalizeIdentifier(after.label))) return this.reference(at, after.label, after.end, 'full');
          if (!PLAIN_LABEL.test(text)) throw BAIL;
          // "[text][]" names its text; "[text][other]" with "other" undefined is text.
          if (after.label === null && links.has(normalizeIdentifier(text))) return this.reference(at, text, after.end, 'collapsed');
        } else {
          if (!PLAIN_LABEL.test(text)) throw BAIL;
          if (links.has(normalizeIdentifier(text))) return this.reference(at, text, pos + 1, 'shortcut');
        }
      }
      labels.pop();
      this.demoteLabel(at);
      this.addText(pos, pos + 1, ']');
      return pos + 1;
    }
    labels.pop();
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
    const children = this.linkContent(inner);
    items.push({ k: 'node', node: { type: 'link', title: resource.title, url: resource.url, children, position: this.points.span(label.from, resource.end) } });
    return resource.end;
  }

  /** The content of a link being formed; every label still open is inactive from now on (no link in a link). */
  private linkContent(inner: Item[]): PhrasingContent[] {
    for (const item of inner) if (item.k === 'node' && (item.node.type === 'link' || item.node.type === 'linkReference')) throw BAIL;
    this.activeFrom = this.labels.length;
    resolveInside(inner);
    return toPhrasing(inner, this.points);
  }

  /**
   * "[text]", "[text][]" or "[text][name]" that names a link definition
   * (`name` its label, `end` after its last "]"): a reference. An image
   * reference is left to micromark.
   */
  private reference(at: number, name: string, end: number, referenceType: 'shortcut' | 'collapsed' | 'full'): number {
    const { items, labels } = this;
    const label = items[at] as LabelItem;
    if (label.image) throw BAIL;
    labels.pop();
    const inner = items.splice(at);
    inner.shift();
    const children = this.linkContent(inner);
    const identifier = normalizeIdentifier(name).toLowerCase();
    items.push({
      k: 'node',
      node: { type: 'linkReference', children, position: this.points.span(label.from, end), label: name, identifier, referenceType } as PhrasingContent,
    });
    return end;
  }

  /**
   * "[^label]" naming a defined footnote, outside any link label: a
   * footnote reference. Anything else about "[^" is left to micromark.
   */
  private footnoteCall(pos: number, end: number): number {
    const { source } = this;
    const footnotes = this.known?.footnotes;
    if (!footnotes || this.labels.length) throw BAIL;
    let i = pos + 2;
    while (i < end && i - pos - 2 <= FOOTNOTE_LABEL_MAX && !FOOTNOTE_LABEL_STOP[source.charCodeAt(i)]) i++;
    if (source.charCodeAt(i) !== RIGHT_BRACKET || i === pos + 2) throw BAIL;
    const label = source.slice(pos + 2, i);
    const next = source.charCodeAt(i + 1);
    if (!footnotes.has(normalizeIdentifier(label)) || next === LEFT_PAREN || next === LEFT_BRACKET) throw BAIL;
    this.items.push({
      k: 'node',
      node: { type: 'footnoteReference', identifier: normalizeIdentifier(label).toLowerCase(), label, position: this.points.span(pos, i + 1) },
    });
    return i + 1;
  }

  private openLabel(from: number, image: boolean): void {
    this.labels.push(this.items.length);
    this.items.push({ k: 'label', from, image });
  }

  /** The label at `index` of `items` as the text it was written with. */
  private demoteLabel(index: number): void {
    const item = this.items[index] as LabelItem;
    const width = item.image ? 2 : 1;
    this.items[index] = { k: 'text', from: item.from, to: item.from + width, value: item.image ? '![' : '[' };
  }
}

/** The longest reference label micromark reads. */
const REFERENCE_LABEL_MAX = 999;

/**
 * The label in brackets at `pos` after a link's text: null for "[]" (a
 * collapsed reference), else its text as written, with `end` after its "]".
 * A label that is not its own text on this line (brackets, escapes,
 * references, controls) is left to micromark.
 */
function referenceLabel(source: string, pos: number, end: number): { label: string | null; end: number } {
  let i = pos + 1;
  while (i < end && i - pos - 1 <= REFERENCE_LABEL_MAX) {
    const c = source.charCodeAt(i);
    if (c === RIGHT_BRACKET) return { label: i === pos + 1 ? null : source.slice(pos + 1, i), end: i + 1 };
    if (c === LEFT_BRACKET || c === BACKSLASH || c === AMP || c < SPACE) break;
    i++;
  }
  throw BAIL;
}

/** How deep parentheses may nest in a link destination (micromark's limit). */
const DESTINATION_BALANCE_MAX = 32;

/**
 * Whether the "(" at `pos` surely starts no resource: its raw destination
 * nests parentheses too deep, or meets a blank or the line's end inside
 * them, or the content ends right after it. Anything else (a title, an
 * angle-bracket destination, a blank that a line break may follow) is not sure.
 */
function noResource(source: string, pos: number, end: number, lastLine: boolean): boolean {
  let i = pos + 1;
  while (i < end && (source.charCodeAt(i) === SPACE || source.charCodeAt(i) === 9)) i++;
  if (i >= end) return lastLine;
  if (source.charCodeAt(i) === LESS || source.charCodeAt(i) === RIGHT_PAREN) return false;
  let depth = 0;
  for (; i < end; i++) {
    const c = source.charCodeAt(i);
    if (c === BACKSLASH && i + 1 < end && ASCII_PUNCTUATION.test(source[i + 1])) i++;
    else if (c === LEFT_PAREN) {
      if (++depth > DESTINATION_BALANCE_MAX) return true;
    } else if (c === RIGHT_PAREN) {
      if (depth === 0) return false;
      depth--;
    } else if (c <= SPACE || c === 127) return depth > 0;
  }
  // The line ends (a blank or a line break follows): inside parentheses that fails.
  return depth > 0;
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
  // With runs of one kind only, the order cannot matter.
  if (!items.some(isAttention) || !items.some(isStrike)) {
    resolveAttention(items);
    resolveStrike(items);
    return;
  }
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

/**
 * Pairs runs the way micromark's resolver does (each closer with the
 * nearest opener that may take it), in one pass: what is resolved so far
 * is a stack, and a closer takes what stands above its opener as the
 * group's content. `floor` keeps a search from going again over openers
 * that a closer of the same kind found unfit (they change only when used).
 */
function pairRuns(items: Item[], isCloser: (item: Item) => item is SeqItem, pairWith: PairRule): Item[] {
  const out: Item[] = [];
  /** Positions in `out` of the runs that may open, innermost last. */
  const openers: number[] = [];
  let floor: Map<number, number> | null = null;
  for (const item of items) {
    if (!isCloser(item)) {
      out.push(item);
      continue;
    }
    const closer = item;
    while (closer.close && closer.to > closer.from) {
      const kind = pairWith.kind(closer);
      let found = -1;
      for (let o = openers.length - 1; o >= (floor?.get(kind) ?? 0); o--) {
        if (pairWith.fits(out[openers[o]] as SeqItem, closer)) {
          found = o;
          break;
        }
      }
      if (found < 0) {
        (floor ??= new Map()).set(kind, openers.length);
        break;
      }
      const at = openers[found];
      const inner = out.splice(at + 1);
      openers.length = found + 1;
      resolveInside(inner);
      const opener = out[at] as SeqItem;
      const group = pairWith.group(opener, closer, inner);
      if (opener.to === opener.from) {
        out.pop();
        openers.pop();
      }
      out.push(group);
      if (floor) for (const [key, value] of floor) if (value > found) floor.set(key, found);
    }
    if (closer.to > closer.from) {
      if (closer.open) openers.push(out.length);
      out.push(closer);
    }
  }
  return out;
}

interface PairRule {
  /** Closers of one kind find the same openers fit. */
  kind(closer: SeqItem): number;
  fits(opener: SeqItem, closer: SeqItem): boolean;
  /** The group the pair makes; uses up what it takes of both runs. */
  group(opener: SeqItem, closer: SeqItem, inner: Item[]): GroupItem;
}

const isAttention = (item: Item): item is SeqItem => item.k === 'seq' && item.ch !== TILDE;
const isStrike = (item: Item): item is SeqItem => item.k === 'seq' && item.ch === TILDE;

const ATTENTION: PairRule = {
  kind: (closer) => closer.ch * 8 + (closer.open ? 4 : 0) + ((closer.to - closer.from) % 3),
  fits(opener, closer) {
    if (opener.ch !== closer.ch) return false;
    const openSize = opener.to - opener.from;
    const closeSize = closer.to - closer.from;
    // The rule of three.
    return !((opener.close || closer.open) && closeSize % 3 && !((openSize + closeSize) % 3));
  },
  group(opener, closer, inner) {
    const use = opener.to - opener.from > 1 && closer.to - closer.from > 1 ? 2 : 1;
    const group: GroupItem = { k: 'group', type: use > 1 ? 'strong' : 'emphasis', from: opener.to - use, to: closer.from + use, children: inner };
    opener.to -= use;
    closer.from += use;
    return group;
  },
};

const STRIKE: PairRule = {
  kind: (closer) => closer.to - closer.from,
  fits: (opener, closer) => opener.ch === TILDE && opener.to - opener.from === closer.to - closer.from,
  group(opener, closer, inner) {
    const group: GroupItem = { k: 'group', type: 'delete', from: opener.from, to: closer.to, children: inner };
    opener.to = opener.from;
    closer.from = closer.to;
    return group;
  },
};

/** Pairs the runs of one resolver in place; those left over are text. */
function resolveRuns(items: Item[], isCloser: (item: Item) => item is SeqItem, rule: PairRule, tilde: boolean): void {
  if (!items.some(isCloser)) return;
  const out = pairRuns(items, isCloser, rule);
  items.length = 0;
  for (const item of out) items.push(item);
  demote(items, tilde);
}

const resolveAttention = (items: Item[]) => resolveRuns(items, isAttention, ATTENTION, false);
const resolveStrike = (items: Item[]) => resolveRuns(items, isStrike, STRIKE, true);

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
  known: KnownLabels | null = null,
): PhrasingContent[] | null {
  try {
    const scanner = new Scanner(source, lines, points, nested, noDefinitions, known);
    const items = scanner.run();
    resolveSpans(items);
    return toPhrasing(items, points);
  } catch (error) {
    if (error === BAIL) return null;
    throw error;
  }
}
