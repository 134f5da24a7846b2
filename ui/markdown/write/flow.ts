// The block structure of the written document. Containers are walked with
// an explicit stack (nesting has no limit), and every line goes out through
// the prefixes of the containers it stands in: "> " for a quote, an item's
// marker on its first line and its indent on the others. Blocks are
// separated by one blank line, except inside a tight list item, where only
// blocks that would run together with what is above them get one.
import type { Node as PMNode } from 'prosemirror-model';
import { markdownSchema as schema } from '../schema';
import { safe } from './escape';
import { inlineContent, writePhrasing, type Inline, type PhrasingContext } from './inline';
import { tableText } from './table';
import { interruptsParagraphText } from './lineStarts';
import { htmlRawEnd } from '../chunks';

/** The marker spellings the model does not record. */
export interface MarkdownStyle {
  bullet: '-' | '*' | '+';
  emphasis: '*';
  strong: '*';
  /** The delimiter after the numbers of ordered lists ("." when absent). */
  ordered?: '.' | ')';
}

const n = schema.nodes;

/** A container whose prefix every line inside it gets. */
type Prefix =
  | { kind: 'quote' }
  | { kind: 'item'; marker: string; indent: string; aligned: boolean; lines: number };

/** How a block counts for the separators around it. */
type Kind =
  | 'paragraph'
  | 'heading'
  | 'code'
  | 'thematicBreak'
  | 'table'
  | 'raw'
  | 'math'
  | 'bracketMath'
  | 'blockquote'
  | 'quoteCallout'
  | 'fenceCallout'
  | 'details'
  | 'list';

function kindOf(node: PMNode): Kind | null {
  switch (node.type) {
    case n.paragraph:
      return 'paragraph';
    case n.heading:
      return 'heading';
    case n.codeBlock:
      return 'code';
    case n.horizontalRule:
      return 'thematicBreak';
    case n.table:
      return 'table';
    case n.rawBlock:
      return 'raw';
    case n.mathBlock:
      return node.attrs.style === 'bracket' ? 'bracketMath' : 'math';
    case n.blockquote:
      return 'blockquote';
    case n.callout:
      return node.attrs.syntax === 'quote' ? 'quoteCallout' : 'fenceCallout';
    case n.detailsBlock:
      return 'details';
    case n.list:
      return 'list';
    default:
      return null;
  }
}

/** A list item that is written: an aligned item with nothing but empty paragraphs is not. */
function writtenItem(item: PMNode): boolean {
  if (item.attrs.aligned !== true || holdsList(item)) return true;
  let empty = true;
  item.forEach((child) => (empty &&= child.type === n.paragraph && child.content.size === 0));
  return !empty;
}

function holdsList(item: PMNode): boolean {
  let found = false;
  item.forEach((child) => (found ||= child.type === n.list));
  return found;
}

/** The children a container writes. */
function writtenChildren(node: PMNode): PMNode[] {
  const out: PMNode[] = [];
  if (node.type === n.list) node.forEach((item) => writtenItem(item) && out.push(item));
  else node.forEach((child) => kindOf(child) !== null && out.push(child));
  return out;
}

// ------------------------------------------------------------ separators

const ENDS_ITSELF = new Set<Kind>(['heading', 'code', 'thematicBreak', 'fenceCallout', 'math']);
const INTERRUPTS_PARAGRAPH = new Set<Kind>(['heading', 'code', 'blockquote', 'thematicBreak', 'quoteCallout', 'fenceCallout', 'details', 'math']);

/** Whether a block written right under a paragraph starts a block of its own. */
function interruptsParagraph(node: PMNode): boolean {
  const kind = kindOf(node);
  if (kind === 'raw') return interruptsParagraphText(String(node.attrs.value));
  if (INTERRUPTS_PARAGRAPH.has(kind!)) return true;
  if (kind === 'list') {
    const first = writtenChildren(node)[0];
    const nonEmpty = first !== undefined && first.childCount > 0 && !(first.attrs.aligned === true && !holdsList(first));
    return nonEmpty && (node.attrs.kind !== 'ordered' || listStart(node) === 1);
  }
  return false;
}

/**
 * Blank lines between two blocks of a list item. In a tight list they stay
 * together where the parser reads them back as the same blocks; anything
 * that could run on (a paragraph's lazy continuation, a paragraph that
 * cannot be interrupted) gets a blank line.
 */
function blanksInItem(left: PMNode, right: PMNode, spread: boolean | null): number {
  if (spread !== false) return 1;
  const l = kindOf(left);
  if (l !== null && ENDS_ITSELF.has(l)) return 0;
  if (l === 'paragraph') return interruptsParagraph(right) ? 0 : 1;
  // After a list, what interrupts a paragraph ends the list (a list next to it takes another marker).
  if (l === 'list') return right.type === n.list || (right.type !== n.paragraph && interruptsParagraph(right)) ? 0 : 1;
  if (l === 'blockquote' || l === 'quoteCallout') return right.type !== n.paragraph && interruptsParagraph(right) ? 0 : 1;
  return 1;
}

/** The marker a list records (a bullet, or the delimiter after an ordered list's numbers), when it fits its kind. */
export function ownMarker(list: PMNode): string | null {
  const marker = list.attrs.marker;
  if (list.attrs.kind === 'ordered') return marker === '.' || marker === ')' ? marker : null;
  return marker === '-' || marker === '*' || marker === '+' ? marker : null;
}

function listStart(list: PMNode): number {
  const start = Number(list.attrs.start);
  return Number.isFinite(start) && start >= 0 ? start : 1;
}

const DIRECTIVE_FENCE = /^ {0,3}(:{3,})([^:]?)/;

/**
 * Whether raw text runs on to the end of its container: a directive
 * without its closing fence, or HTML of a kind that ends only at its end
 * marker (a comment, say) without one. Blank lines written after it inside
 * a list item would become its content.
 */
function leftOpen(value: string): boolean {
  const first = value.slice(0, value.indexOf('\n') + 1 || value.length);
  const end = htmlRawEnd(first);
  if (end) return !end.test(value.replace(/^ {0,3}/, '').slice(2));
  if (!DIRECTIVE_FENCE.test(first)) return false;
  const open: number[] = [];
  for (const line of value.split('\n')) {
    const m = DIRECTIVE_FENCE.exec(line);
    if (!m) continue;
    if (m[2] === '' && /^ {0,3}:+[ \t]*$/.test(line)) {
      if (open.length && m[1].length >= open[open.length - 1]) open.pop();
    } else if (/[A-Za-z]/.test(m[2])) open.push(m[1].length);
  }
  return open.length > 0;
}

/** Whether a list's last item ends in raw text left open (through the last items of lists in it). */
function endsOpen(list: PMNode): boolean {
  let node: PMNode | null = list;
  while (node && node.type === n.list) {
    const item: PMNode | null = node.lastChild;
    node = item?.lastChild ?? null;
  }
  return node !== null && node.type === n.rawBlock && leftOpen(String(node.attrs.value));
}

function listSpread(list: PMNode): boolean | null {
  return typeof list.attrs.spread === 'boolean' ? list.attrs.spread : null;
}

// ------------------------------------------------------------ leaves

function longestStreak(value: string, character: string): number {
  let longest = 0;
  let run = 0;
  for (let i = 0; i < value.length; i++) {
    if (value[i] === character) longest = Math.max(longest, ++run);
    else run = 0;
  }
  return longest;
}

function codeText(node: PMNode): string {
  const value = node.textContent;
  const fence = '`'.repeat(Math.max(longestStreak(value, '`') + 1, 3));
  let head = fence;
  const lang = node.attrs.lang;
  if (lang) {
    head += safe(String(lang), ['codeFenced', 'codeFencedLangGraveAccent'], head, ' ', ['`']);
    const meta = node.attrs.meta;
    if (meta) head += ' ' + safe(String(meta), ['codeFenced', 'codeFencedMetaGraveAccent'], head + ' ', '\n', ['`']);
  }
  return head + '\n' + (value ? value + '\n' : '') + fence;
}

/** Block math: "\[…\]", or a dollar fence longer than any dollar run inside. */
export function blockMathText(value: string, style: string): string {
  if (style === 'bracket') return '\\[' + value + '\\]';
  let longest = 0;
  for (const run of value.match(/\$+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = '$'.repeat(Math.max(2, longest + 1));
  return fence + '\n' + (value ? value + '\n' : '') + fence;
}

/** The text of inline content as the heading rules see it (text, code, raw and math values, image descriptions). */
function hasText(children: readonly Inline[]): boolean {
  return children.some((child) => {
    switch (child.type) {
      case 'text':
      case 'inlineCode':
      case 'raw':
      case 'math':
        return child.value !== '';
      case 'image':
        return child.alt !== '';
      case 'break':
        return false;
      default:
        return hasText(child.children);
    }
  });
}

function hasLineBreak(children: readonly Inline[]): boolean {
  return children.some((child) => {
    if (child.type === 'break') return true;
    if ('value' in child) return /[\r\n]/.test(child.value);
    return 'children' in child && hasLineBreak(child.children);
  });
}

// ------------------------------------------------------------ the writer

/** A container being written: its children and the next one to write. */
interface Open {
  node: PMNode;
  children: PMNode[];
  next: number;
  /** Prefixes pushed by this container (popped when it closes). */
  prefixes: number;
  /** Text written when it closes. */
  close: string | null;
  /** For a list: the marker and the number of the next item. */
  list?: { bullet: string; ordered: boolean; number: number; spread: boolean | null };
  /** The marker of the list written last among the children, while nothing else followed it. */
  lastList?: string;
  /** For an item: the looseness of its list. */
  itemSpread?: boolean | null;
}

/** A block whose lines are written after "> ". */
function isQuote(node: PMNode): boolean {
  const kind = kindOf(node);
  return kind === 'blockquote' || kind === 'quoteCallout';
}

class FlowWriter {
  private readonly lines: string[] = [];
  private readonly prefixes: Prefix[] = [];
  /** The prefix of a non-blank line once every container has had its first line; null to recompute. */
  private steady: string | null = '';
  private readonly phrasing: PhrasingContext;

  constructor(private readonly style: MarkdownStyle) {
    this.phrasing = { stack: [], emphasis: style.emphasis, strong: style.strong };
  }

  // -------------------------------------------------------- lines

  private line(text: string): void {
    if (text && this.steady !== null) {
      this.lines.push(this.steady + text);
      return;
    }
    let s = text;
    for (let i = this.prefixes.length - 1; i >= 0; i--) {
      const prefix = this.prefixes[i];
      if (prefix.kind === 'quote') s = s ? '> ' + s : '>';
      else if (prefix.lines++ === 0 && !prefix.aligned) {
        s = s ? prefix.marker + ' ' + s : prefix.marker;
        this.steady = null;
      } else s = s ? prefix.indent + s : '';
    }
    this.lines.push(s);
    if (this.steady === null) this.steady = this.steadyPrefix();
  }

  /** The prefix of every non-blank line from now on, or null while an item waits for its first line. */
  private steadyPrefix(): string | null {
    let s = '';
    for (const prefix of this.prefixes) {
      if (prefix.kind === 'quote') s += '> ';
      else if (prefix.lines === 0 && !prefix.aligned) return null;
      else s += prefix.indent;
    }
    return s;
  }

  private text(value: string): void {
    let start = 0;
    for (let at = value.indexOf('\n'); at >= 0; at = value.indexOf('\n', start)) {
      this.line(value.slice(start, at));
      start = at + 1;
    }
    this.line(value.slice(start));
  }

  private blanks(count: number): void {
    for (let i = 0; i < count; i++) this.line('');
  }

  private push(prefix: Prefix): void {
    this.prefixes.push(prefix);
    this.steady = this.steadyPrefix();
  }

  private pop(count: number): void {
    this.prefixes.length -= count;
    this.steady = this.steadyPrefix();
  }

  // -------------------------------------------------------- leaves

  private inline(node: PMNode, stack: string[], before: string, after: string): string {
    this.phrasing.stack = stack;
    return writePhrasing(inlineContent(node), this.phrasing, before, after);
  }

  private paragraphText(node: PMNode, parent: PMNode | null): string {
    // An aligned item that holds a list is written as an ordinary item, without task state.
    const plainItem = parent?.attrs.aligned === true && holdsList(parent);
    const checked = parent?.type === n.listItem && parent.firstChild === node && !plainItem ? parent.attrs.checked : null;
    if (typeof checked !== 'boolean') return this.inline(node, ['paragraph', 'phrasing'], '\n', '\n');
    // A check box needs content after it: a blank, as a reference, when there is none.
    this.phrasing.stack = ['paragraph', 'phrasing'];
    const content = inlineContent(node);
    const text = writePhrasing(content.length ? content : [{ type: 'text', value: ' ' }], this.phrasing, '\n', '\n');
    return (checked ? '[x] ' : '[ ] ') + text;
  }

  private headingText(node: PMNode): string {
    const rank = Math.max(Math.min(6, Number(node.attrs.level) || 1), 1);
    const content = inlineContent(node);
    this.phrasing.stack = [];
    if (rank < 3 && hasText(content) && hasLineBreak(content)) {
      // A line break cannot stand in an ATX heading: the setext form holds it.
      this.phrasing.stack = ['headingSetext', 'phrasing'];
      const value = writePhrasing(content, this.phrasing, '\n', '\n');
      const lastLine = value.length - (Math.max(value.lastIndexOf('\r'), value.lastIndexOf('\n')) + 1);
      return value + '\n' + (rank === 1 ? '=' : '-').repeat(lastLine);
    }
    const sequence = '#'.repeat(rank);
    this.phrasing.stack = ['headingAtx', 'phrasing'];
    let value = writePhrasing(content, this.phrasing, '# ', '\n');
    const head = value.charCodeAt(0);
    if (head === 9 || head === 32) value = '&#x' + head.toString(16).toUpperCase() + ';' + value.slice(1);
    return value ? sequence + ' ' + value : sequence;
  }

  private leafText(node: PMNode, parent: PMNode | null): string {
    switch (node.type) {
      case n.paragraph:
        return this.paragraphText(node, parent);
      case n.heading:
        return this.headingText(node);
      case n.codeBlock:
        return codeText(node);
      case n.horizontalRule:
        return '***';
      case n.table:
        return tableText(node, this.phrasing);
      case n.rawBlock:
        return String(node.attrs.value);
      case n.mathBlock:
        return blockMathText(String(node.attrs.value), node.attrs.style);
      default:
        return '';
    }
  }

  // -------------------------------------------------------- containers

  /** Opens a container: its first lines and prefixes; null when it is written at once (a leaf, or empty). */
  private open(node: PMNode, parent: Open): Open | null {
    // A textblock's children are inline: only containers write children of their own.
    const children = node.isTextblock || node.isLeaf ? [] : writtenChildren(node);
    const entry: Open = { node, children, next: 0, prefixes: 0, close: null };
    switch (node.type) {
      case n.blockquote:
        this.push({ kind: 'quote' });
        entry.prefixes = 1;
        return entry;
      case n.callout:
        if (node.attrs.syntax === 'quote') {
          this.text('> ' + (node.attrs.open || '[!NOTE]'));
          if (this.writesNothing(children, node)) return null;
          this.push({ kind: 'quote' });
          entry.prefixes = 1;
          // A marker line that was a paragraph of its own stays one.
          if (node.attrs.separate === true) this.blanks(1);
          return entry;
        }
        this.text(node.attrs.open || ':::info');
        entry.close = String(node.attrs.close || ':::');
        if (this.writesNothing(children, node)) {
          this.text(entry.close);
          return null;
        }
        return entry;
      case n.detailsBlock:
        this.text(node.attrs.head || '<details>');
        this.blanks(1);
        entry.close = String(node.attrs.close || '</details>');
        if (this.writesNothing(children, node)) {
          this.text(entry.close);
          return null;
        }
        return entry;
      case n.list:
        entry.list = this.listState(node, children, parent.lastList);
        return entry;
      case n.listItem: {
        const list = parent.list!;
        const aligned = node.attrs.aligned === true && !holdsList(node);
        const marker = list.ordered ? list.number + list.bullet : list.bullet;
        if (!aligned) list.number++;
        this.push({ kind: 'item', marker, indent: ' '.repeat(marker.length + 1), aligned, lines: 0 });
        entry.prefixes = 1;
        entry.itemSpread = list.spread;
        return entry;
      }
      default:
        this.text(this.leafText(node, parent.node));
        return null;
    }
  }

  /** Whether the content of a callout or details block writes nothing at all (none, or one block written as nothing). */
  private writesNothing(children: PMNode[], parent: PMNode): boolean {
    if (children.length === 0) return true;
    if (children.length > 1) return false;
    const only = children[0];
    return (only.type === n.paragraph || only.type === n.rawBlock) && this.leafText(only, parent) === '';
  }

  /**
   * A list takes its own marker (the style's for a list that has none), or
   * another one right after a list with that marker, which it would join.
   */
  private listState(node: PMNode, items: PMNode[], previous: string | undefined): NonNullable<Open['list']> {
    const ordered = node.attrs.kind === 'ordered';
    let bullet: string = ownMarker(node) ?? (ordered ? (this.style.ordered ?? '.') : this.style.bullet);
    const other = ordered ? (bullet === '.' ? ')' : '.') : bullet === '*' ? '-' : '*';
    let different = previous === bullet;
    // "- ***" or "* ***" would read as one thematic break.
    if (!ordered && bullet === '*' && items.some((item) => item.firstChild?.type === n.horizontalRule)) different = true;
    if (different) bullet = other;
    return { bullet, ordered, number: listStart(node), spread: listSpread(node) };
  }

  private close(entry: Open): void {
    this.pop(entry.prefixes);
    if (entry.node.type === n.detailsBlock) this.blanks(1);
    if (entry.close !== null) this.text(entry.close);
  }

  /** Blank lines between two children of a container. */
  private between(parent: Open, left: PMNode, right: PMNode): number {
    if (parent.list) return parent.list.spread === false ? 0 : 1;
    // A blank line would go into what its last item left open, and make the list loose; the line
    // right under it ends the item as long as it is not indented.
    if (left.type === n.list && endsOpen(left) && !/^[ \t]/.test(this.leafText(right, parent.node))) return 0;
    // In a quote, a blank line between a tight list and a quote or list that starts right under it
    // makes the parser read the list as loose.
    if (isQuote(parent.node) && left.type === n.list && listSpread(left) === false && (isQuote(right) || right.type === n.list) && interruptsParagraph(right)) {
      return 0;
    }
    if (parent.node.type === n.listItem) return blanksInItem(left, right, parent.itemSpread ?? null);
    return 1;
  }

  write(doc: PMNode): string {
    const root: Open = { node: doc, children: writtenChildren(doc), next: 0, prefixes: 0, close: null };
    if (root.children.length === 0) return '';
    const stack: Open[] = [root];
    while (stack.length) {
      const top = stack[stack.length - 1];
      if (top.next < top.children.length) {
        const child = top.children[top.next];
        if (top.next > 0) this.blanks(this.between(top, top.children[top.next - 1], child));
        top.next++;
        const opened = this.open(child, top);
        if (opened) stack.push(opened);
        else top.lastList = undefined;
        continue;
      }
      stack.pop();
      if (top === root) break;
      this.close(top);
      stack[stack.length - 1].lastList = top.list?.bullet;
    }
    const text = this.lines.join('\n');
    return text === '' || text.endsWith('\n') || text.endsWith('\r') ? text : text + '\n';
  }
}

/** Writes a document as Markdown (the full serialisation). */
export function writeDocument(doc: PMNode, style: MarkdownStyle): string {
  return new FlowWriter(style).write(doc);
}
