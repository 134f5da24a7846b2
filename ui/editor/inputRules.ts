/**
 * Live Markdown input of the rich editor: typed block markers, task boxes, inline constructs and
 * closing delimiters turn into rich content as they are typed, and Enter completes fences, rules,
 * math blocks and pipe tables. Nothing runs inside code blocks or while an input method composes.
 * Each conversion is one transaction that includes the typed character, so one undo step takes
 * it back. Inline constructs are recognised by the Markdown engine itself.
 */

import { Fragment, type Mark, type Node as PMNode, type NodeType } from 'prosemirror-model';
import { Plugin, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { findWrapping } from 'prosemirror-transform';
import type { EditorView } from 'prosemirror-view';

import { formattingExcludes, markdownSchema, markdownToDoc, markdownToInline, rawPreviewOf } from '../markdown/index';
import { wrapRange } from './commands/lists';
import { forEachTopBlock, topBlock, topBlockAt, topBlockCount, topBlockPos, topDepth } from './sections';
import { joinUndoStep } from './undoGroups';

const { paragraph, heading, blockquote, codeBlock, horizontalRule, listItem, list, image, mathInline, mathBlock, rawInline, rawBlock } = markdownSchema.nodes as Record<
  string,
  NodeType
>;
const { strong, em, code, link } = markdownSchema.marks;

/** The text of the caret's block before the caret; leaf nodes count as one object character. */
function textBefore(state: EditorState, pos: number): string {
  const $pos = state.doc.resolve(pos);
  return $pos.parent.textBetween(0, $pos.parentOffset, undefined, '\ufffc');
}

function inCode(state: EditorState, pos: number): boolean {
  const $pos = state.doc.resolve(pos);
  return !!$pos.parent.type.spec.code || $pos.marks().some((mark) => mark.type === code);
}

// ---------------------------------------------------------------------------------------------
// Space: block markers and task boxes

/** Whether the caret's paragraph is the only content of a list item (so a new list nests there). */
function blockMarkerOnSpace(state: EditorState, from: number, to: number): Transaction | null {
  const $from = state.doc.resolve(from);
  if ($from.parent.type !== paragraph || from !== to) return null;
  const before = textBefore(state, from);
  const start = $from.start();
  const heading_ = /^(#{1,6})$/.exec(before);
  const ordered = /^(\d{1,9})\.$/.exec(before);
  let tr: Transaction | null = null;
  const cleared = () => state.tr.delete(start, from);
  if (heading_) {
    // A table cell holds paragraphs only.
    if (!$from.node(-1).canReplaceWith($from.index(-1), $from.index(-1) + 1, heading)) return null;
    tr = cleared();
    tr.setBlockType(start, start, heading, { level: heading_[1]!.length });
  } else if (before === '>') {
    tr = wrapped(cleared(), start, (t) => wrapSelectionIn(t, blockquote));
  } else if (before === '-' || before === '*' || before === '+') {
    tr = wrapped(cleared(), start, (t) => wrapSelectionInList(t, 'bullet', 1));
  } else if (ordered) {
    tr = wrapped(cleared(), start, (t) => wrapSelectionInList(t, 'ordered', Number(ordered[1])));
  }
  return tr;
}

function wrapped(tr: Transaction, caret: number, wrap: (tr: Transaction) => boolean): Transaction | null {
  tr.setSelection(TextSelection.create(tr.doc, caret));
  return wrap(tr) ? tr : null;
}

function wrapSelectionIn(tr: Transaction, type: NodeType): boolean {
  const { $from, $to } = tr.selection;
  const range = $from.blockRange($to);
  const wrapping = range && findWrapping(range, type);
  if (!range || !wrapping) return false;
  tr.wrap(range, wrapping);
  return true;
}

function wrapSelectionInList(tr: Transaction, kind: 'bullet' | 'ordered', start: number): boolean {
  const { $from, $to } = tr.selection;
  const range = $from.blockRange($to);
  if (!range || !wrapRange(tr, range, kind, null)) return false;
  if (start !== 1) {
    const $pos = tr.selection.$from;
    for (let d = $pos.depth; d > 0; d--) {
      if ($pos.node(d).type === list) {
        tr.setNodeMarkup($pos.before(d), null, { ...$pos.node(d).attrs, start });
        break;
      }
    }
  }
  return true;
}

/** "[ ]", "[x]" or "[X]" at the start of an item's first paragraph, then space: a task. */
function taskBoxOnSpace(state: EditorState, from: number, to: number): Transaction | null {
  const $from = state.doc.resolve(from);
  if (from !== to || $from.parent.type !== paragraph || $from.depth < 2) return null;
  const item = $from.node(-1);
  if (item.type !== listItem || $from.index(-1) !== 0) return null;
  const box = /^\[( |x|X)\]$/.exec(textBefore(state, from));
  if (!box) return null;
  const tr = state.tr.delete($from.start(), from);
  tr.setNodeMarkup($from.before(-1), null, { ...item.attrs, checked: box[1] !== ' ' });
  return tr;
}

// ---------------------------------------------------------------------------------------------
// Space: inline constructs

const CONSTRUCT_HINT = /[[<>$\\:@.]/;
/** How far back a construct may start. */
const CONSTRUCT_REACH = 400;
/** How many starts (after white space) are tried, nearest first. */
const CONSTRUCT_TRIES = 24;

/** Raw chips that stand for a recognised construct: image tags, reference images, links and footnotes. */
const CHIP_KINDS = new Set(['image', 'link', 'footnote']);

function isConstructChip(node: PMNode): boolean {
  const kind = rawPreviewOf(node.attrs.preview)?.kind;
  return kind !== undefined && CHIP_KINDS.has(kind);
}

/**
 * Inline nodes of `text` when it is exactly one construct (trailing plain text allowed for
 * autolinks), else null. `definitions` is Markdown appended after the text, so that reference
 * links, images and footnotes resolve against the document's own definitions.
 */
function parseConstruct(text: string, definitions = ''): PMNode[] | null {
  const tail = definitions ? '\n\n' + definitions : '';
  let nodes = markdownToInline(text + tail);
  if (nodes.length === 0) {
    // Some constructs (an image tag) read as a block when they stand alone.
    const inline = markdownToInline('x ' + text + tail);
    if (inline[0]?.isText && inline[0].text!.startsWith('x ')) {
      const rest = inline[0].text!.slice(2);
      nodes = rest ? [markdownSchema.text(rest, inline[0].marks), ...inline.slice(1)] : inline.slice(1);
    }
  }
  const first = nodes[0];
  if (!first) return null;
  if (!first.isText) {
    if (nodes.length !== 1) return null;
    return first.type === image || (first.type === mathInline && typedMath(first)) || (first.type === rawInline && isConstructChip(first)) ? nodes : null;
  }
  const at = nodes.findIndex((node) => link!.isInSet(node.marks));
  if (at >= 0) {
    const mark = link!.isInSet(nodes[at]!.marks)!;
    let end = at;
    while (end < nodes.length && mark.isInSet(nodes[end]!.marks)) end++;
    const plain = (node: PMNode) => node.isText && node.marks.length === 0;
    // An inline link is the whole text; an autolink may follow the characters the Markdown
    // parser lets open one and leave trailing punctuation plain.
    const opening = nodes.slice(0, at).every((node) => plain(node) && AUTOLINK_OPENING.test(node.text!));
    if (text.startsWith('[') ? at === 0 && end === nodes.length : opening && nodes.slice(end).every(plain)) return nodes;
    return null;
  }
  if (nodes.length === 1 && first.marks.length === 1 && first.marks[0]!.type.name === 'underline' && /^<u>/i.test(text)) return nodes;
  return null;
}

/** What may stand right before an autolink that does not follow white space. */
const AUTOLINK_OPENING = /^[(*_~]+$/;

/** Dollar math typed inline must not start or end with a blank. */
function typedMath(node: PMNode): boolean {
  const value = String(node.attrs.value);
  return node.attrs.style !== 'dollar' || (value.trim() === value && value !== '' && !value.includes('\n'));
}

/** A definition of a link label or footnote at the start of a raw block: "[label]: …" or "[^label]: …". */
const DEFINITION = /^ {0,3}\[(?:[^\]\\\n]|\\.)+\]:/;

/** The definition a raw block holds, if any; footnotes count only at the top level, where their numbers come from. */
function definitionOf(node: PMNode, topLevel: boolean): string | null {
  const value = String(node.attrs.value);
  return DEFINITION.test(value) && (topLevel || !/^ {0,3}\[\^/.test(value)) ? value : null;
}

/** Definitions inside container blocks, kept per block: an edit elsewhere leaves the block's node as it was. */
const nestedDefinitions = new WeakMap<PMNode, readonly string[]>();

function definitionsInside(block: PMNode): readonly string[] {
  let found = nestedDefinitions.get(block);
  if (found) return found;
  const list: string[] = [];
  block.descendants((node) => {
    if (node.type !== rawBlock) return !node.isTextblock;
    const definition = definitionOf(node, false);
    if (definition) list.push(definition);
    return false;
  });
  found = list;
  nestedDefinitions.set(block, found);
  return found;
}

/** The link reference and footnote definitions of `doc` as Markdown, in document order. */
function definitionsOf(doc: PMNode): string {
  const found: string[] = [];
  forEachTopBlock(doc, 0, topBlockCount(doc), (block) => {
    if (block.type === rawBlock) {
      const definition = definitionOf(block, true);
      if (definition) found.push(definition);
    } else if (!block.isTextblock && !block.isLeaf) {
      found.push(...definitionsInside(block));
    }
  });
  return found.join('\n\n');
}

function inlineConstructOnSpace(state: EditorState, from: number, to: number): Transaction | null {
  if (from !== to) return null;
  const $from = state.doc.resolve(from);
  if (!$from.parent.isTextblock || $from.parent.type.spec.code) return null;
  const before = textBefore(state, from);
  if (!CONSTRUCT_HINT.test(before)) return null;
  const floor = Math.max(0, before.length - CONSTRUCT_REACH);
  let tried = 0;
  let definitions: string | undefined;
  for (let start = before.length - 1; start >= floor && tried < CONSTRUCT_TRIES; start--) {
    if (start > 0 && !/\s/.test(before[start - 1]!)) continue;
    tried++;
    const candidate = before.slice(start);
    if (candidate.includes('\ufffc') || /^\s/.test(candidate)) continue;
    // References end in "]" and mean something only with the document's definitions.
    if (candidate.endsWith(']')) definitions ??= definitionsOf(state.doc);
    const nodes = parseConstruct(candidate, candidate.endsWith(']') ? definitions! : '');
    if (!nodes) continue;
    const absStart = $from.start() + start;
    // An address that is linked already stays as it is.
    if (state.doc.rangeHasMark(absStart, from, link!)) return null;
    const atEnd = $from.parentOffset === $from.parent.content.size;
    const marks = $from.marks().filter((mark) => mark.type !== link);
    const content = nodes.map((node) => (node.isText ? node.mark(mergeMarks(node.marks, marks)) : node));
    const tr = state.tr.replaceWith(absStart, from, content);
    let caret = absStart + Fragment.from(content).size;
    if (!atEnd) {
      tr.insertText(' ', caret);
      caret += 1;
    }
    tr.setSelection(TextSelection.create(tr.doc, caret));
    return tr;
  }
  return null;
}

function mergeMarks(own: readonly Mark[], around: readonly Mark[]): readonly Mark[] {
  let set = own;
  for (const mark of around) set = mark.addToSet(set);
  return set;
}

// ---------------------------------------------------------------------------------------------
// Closing delimiters

interface DelimiterRule {
  delimiter: string;
  mark: string;
  /** Underscore pairs open only after white space or at the block start. */
  afterSpace: boolean;
}

const DELIMITERS: readonly DelimiterRule[] = [
  { delimiter: '**', mark: 'strong', afterSpace: false },
  { delimiter: '__', mark: 'strong', afterSpace: true },
  { delimiter: '~~', mark: 'strike', afterSpace: false },
  { delimiter: '`', mark: 'code', afterSpace: false },
  { delimiter: '*', mark: 'em', afterSpace: false },
  { delimiter: '_', mark: 'em', afterSpace: true },
];

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

const DELIMITER_PATTERNS = DELIMITERS.map((rule) => {
  const d = escapeRegExp(rule.delimiter);
  const c = escapeRegExp(rule.delimiter[0]!);
  const lead = rule.afterSpace ? '(^|\\s)' : `(^|[^${c}])`;
  // Inner text: no blank at either end, no delimiter character inside, no object character.
  const inner = `([^\\s${c}\\ufffc](?:[^${c}\\ufffc]*[^\\s${c}\\ufffc])?)`;
  return { rule, pattern: new RegExp(`${lead}${d}${inner}${d}$`) };
});

function closingDelimiter(state: EditorState, from: number, to: number, text: string): Transaction | null {
  if (from !== to) return null;
  const $from = state.doc.resolve(from);
  if (!$from.parent.isTextblock || $from.parent.type.spec.code) return null;
  const before = textBefore(state, from) + text;
  for (const { rule, pattern } of DELIMITER_PATTERNS) {
    if (!text.endsWith(rule.delimiter[rule.delimiter.length - 1]!)) continue;
    const match = pattern.exec(before);
    if (!match) continue;
    const markType = markdownSchema.marks[rule.mark]!;
    const innerText = match[2]!;
    const size = rule.delimiter.length;
    const start = $from.start() + match.index + match[1]!.length;
    // Positions in the document before the typed text is inserted.
    const innerFrom = start + size;
    const innerTo = innerFrom + innerText.length;
    if (innerTo > from) continue;
    const tr = state.tr;
    // The typed character completes the closing delimiter; the part already typed is removed.
    tr.delete(innerTo, from);
    tr.addMark(innerFrom, innerTo, markType.create());
    // Formatting puts no bold or italic onto code (the schema would let them stand together).
    tr.doc.nodesBetween(innerFrom, innerTo, (node, pos) => {
      if (node.isText && node.marks.some((mark) => mark.type !== markType && formattingExcludes(mark.type, markType))) {
        tr.removeMark(Math.max(pos, innerFrom), Math.min(pos + node.nodeSize, innerTo), markType);
      }
    });
    if (markType === code) {
      tr.removeMark(innerFrom, innerTo, strong!);
      tr.removeMark(innerFrom, innerTo, em!);
    }
    tr.delete(start, innerFrom);
    tr.removeStoredMark(markType);
    return tr;
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// Heading level by "#"

function raiseHeadingLevel(state: EditorState, from: number, to: number, text: string): Transaction | null {
  if (text !== '#' || from !== to) return null;
  const $from = state.doc.resolve(from);
  if ($from.parent.type !== heading || $from.parentOffset !== 0) return null;
  const level = Number($from.parent.attrs.level);
  if (level >= 6) return null;
  return state.tr.setNodeMarkup($from.before(), null, { level: level + 1 });
}

// ---------------------------------------------------------------------------------------------
// The typed-text plugin

type TextRule = (state: EditorState, from: number, to: number, text: string) => Transaction | null;

const TEXT_RULES: readonly TextRule[] = [
  (state, from, to, text) => (text === ' ' ? blockMarkerOnSpace(state, from, to) : null),
  (state, from, to, text) => (text === ' ' ? taskBoxOnSpace(state, from, to) : null),
  (state, from, to, text) => (text === ' ' ? inlineConstructOnSpace(state, from, to) : null),
  closingDelimiter,
  raiseHeadingLevel,
];

/** The conversion typing `text` over `from`..`to` triggers, or null (code, composition and no match). */
export function typedTextRule(state: EditorState, from: number, to: number, text: string): Transaction | null {
  if (inCode(state, from) && !(text === '#' && state.doc.resolve(from).parent.type === heading)) return null;
  for (const rule of TEXT_RULES) {
    const tr = rule(state, from, to, text);
    if (tr) return tr.scrollIntoView();
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// Quotation marks from an input method

export type QuoteKind = 'double' | 'single';

const QUOTE_PAIRS: Record<QuoteKind, readonly [string, string]> = { double: ['\u201c', '\u201d'], single: ['\u2018', '\u2019'] };
const DOUBLE_QUOTES = '"\u201c\u201d';
const SINGLE_QUOTES = "'\u2018\u2019";
const TYPOGRAPHIC_QUOTES = '\u201c\u201d\u2018\u2019';

/** The pair a committed `text` asks for: the quote key's Shift state when known, else the character's own kind. */
export function quoteKindOf(text: string, shift: boolean | null): QuoteKind | null {
  if (text.length !== 1 || !(DOUBLE_QUOTES + SINGLE_QUOTES).includes(text)) return null;
  if (shift !== null) return shift ? 'double' : 'single';
  return DOUBLE_QUOTES.includes(text) ? 'double' : 'single';
}

/**
 * Replaces `from`..`to` by a pair of typographic quotes with the caret between them. With
 * `overtype`, a closing quote of the same kind right after `to` is stepped over instead, so the
 * key that closes a quotation does not open another. Null in code.
 */
export function quotePair(state: EditorState, from: number, to: number, kind: QuoteKind, overtype: boolean): Transaction | null {
  if (inCode(state, from) || !state.doc.resolve(from).parent.inlineContent) return null;
  const [open, close] = QUOTE_PAIRS[kind];
  const tr = state.tr;
  if (overtype && state.doc.textBetween(to, Math.min(to + 1, state.doc.content.size), '') === close) {
    tr.delete(from, to);
    tr.setSelection(TextSelection.create(tr.doc, from + 1));
  } else {
    tr.insertText(open + close, from, to);
    tr.setSelection(TextSelection.create(tr.doc, from + 1));
  }
  return tr.scrollIntoView();
}

/** The last key press an editor saw, as far as the quote rule needs it. */
interface LastKey {
  key: string;
  /** Pressed through an input method (key code 229). */
  ime: boolean;
  quoteKey: boolean;
  shift: boolean;
}

const lastKeys = new WeakMap<EditorView, LastKey>();

function rememberKey(view: EditorView, event: KeyboardEvent): void {
  const ime = event.keyCode === 229 || event.key === 'Process';
  lastKeys.set(view, { key: event.key, ime, quoteKey: event.code === 'Quote', shift: event.shiftKey });
}

/** What a composition committed, with the key press that led to it, until the quote rule has seen it. */
interface Commit {
  text: string;
  key: LastKey | undefined;
}

const commits = new WeakMap<EditorView, Commit>();

/** The Shift state of the quote key when `key` is that key pressed through an input method, else null. */
const quoteKeyShift = (key: LastKey | undefined) => (key?.ime && key.quoteKey ? key.shift : null);

/**
 * The pair that text arriving outside a composition asks for. It is an input method's commit
 * when it ends a composition, when the quote key was pressed through the input method, or when
 * no key press produced it and it is a typographic quote already (a commit without key events).
 * Plain typing of " and ' stays as it is.
 */
function committedQuote(view: EditorView, text: string): QuoteKind | null {
  const commit = commits.get(view);
  if (commit?.text === text) {
    commits.delete(view);
    return quoteKindOf(text, quoteKeyShift(commit.key));
  }
  const key = lastKeys.get(view);
  lastKeys.delete(view);
  if (quoteKeyShift(key) !== null) return quoteKindOf(text, quoteKeyShift(key));
  if (key && !key.ime && key.key === text) return null;
  return TYPOGRAPHIC_QUOTES.includes(text) ? quoteKindOf(text, null) : null;
}

/** After a composition committed its text before the caret: the quote pair in its place, or null. */
function quoteAfterComposition(state: EditorState, { text, key }: Commit): Transaction | null {
  const kind = quoteKindOf(text, quoteKeyShift(key));
  const { from, empty } = state.selection;
  if (!kind || !empty || from < text.length || state.doc.textBetween(from - text.length, from, '') !== text) return null;
  return quotePair(state, from - text.length, from, kind, true);
}

/** Pairs the quote a composition committed, unless the text input already did. */
function settleCommit(view: EditorView, commit: Commit | undefined = commits.get(view)): void {
  if (!commit || commits.get(view) !== commit) return;
  commits.delete(view);
  if (view.isDestroyed || view.composing || !view.editable) return;
  const tr = quoteAfterComposition(view.state, commit);
  // The commit and its pair go back in one undo step.
  if (tr) view.dispatch(joinUndoStep(tr));
}

/** The live rules on typed text; never while an input method composes. */
export function markdownInputRules(): Plugin {
  return new Plugin({
    props: {
      handleKeyDown(view, event) {
        // A key that follows a commit at once comes after the commit's pair.
        settleCommit(view);
        rememberKey(view, event);
        return false;
      },
      handleTextInput(view: EditorView, from: number, to: number, text: string) {
        if (view.composing || !view.editable) return false;
        const quote = committedQuote(view, text);
        const tr = quote ? quotePair(view.state, from, to, quote, from === to) : typedTextRule(view.state, from, to, text);
        if (!tr) return false;
        view.dispatch(tr);
        return true;
      },
      handleDOMEvents: {
        compositionend(view, event) {
          const commit = { text: (event as CompositionEvent).data, key: lastKeys.get(view) };
          lastKeys.delete(view);
          commits.set(view, commit);
          // The editor reads the composed text either while composing (then it stands before the
          // caret now) or right after the end (then it comes through the text input above).
          setTimeout(() => settleCommit(view, commit), 0);
          return false;
        },
      },
    },
  });
}

// ---------------------------------------------------------------------------------------------
// Enter

/** A paragraph of three or more backticks (and an info string) becomes a code block; "---", "***", "___" a rule. */
export const fenceOrRuleOnEnter: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.parent.type !== paragraph || $from.parentOffset !== $from.parent.content.size) return false;
  const text = $from.parent.textContent;
  const fence = /^`{3,}([^`]*)$/.exec(text);
  const rule = /^(?:-{3,}|\*{3,}|_{3,})$/.test(text.trim()) && text.trim() === text;
  if (!fence && !rule) return false;
  if (dispatch) {
    const start = $from.before();
    const end = $from.after();
    if (fence) {
      const info = fence[1]!.trim();
      const [lang, ...meta] = info.split(/\s+/);
      const node = codeBlock.create({ lang: lang || null, meta: meta.length ? meta.join(' ') : null });
      const tr = state.tr.replaceWith(start, end, node);
      tr.setSelection(TextSelection.create(tr.doc, start + 1));
      dispatch(tr.scrollIntoView());
    } else {
      const tr = state.tr.replaceWith(start, end, [horizontalRule.create(), paragraph.create()]);
      tr.setSelection(TextSelection.create(tr.doc, start + 2));
      dispatch(tr.scrollIntoView());
    }
  }
  return true;
};

const DELIMITER_ROW = /^\s*\|?\s*:?-+:?\s*(?:\|\s*:?-+:?\s*)*\|?\s*$/;

/** The run of top-level paragraphs ending at the caret's (after an empty one or the document start), as texts, with the flat index of its first. */
function paragraphRun(state: EditorState): { texts: string[]; first: number } | null {
  const { $from, empty } = state.selection;
  const doc = state.doc;
  if (!empty || $from.depth !== topDepth(doc) || $from.parent.type !== paragraph || $from.parentOffset !== $from.parent.content.size) return null;
  const texts: string[] = [];
  // Top-level blocks by flat index: in a long document the run may begin in an earlier section.
  let first = topBlockAt(doc, $from.pos);
  while (first >= 0) {
    const node = topBlock(doc, first);
    if (node.type !== paragraph || node.content.size === 0) break;
    if (!node.content.content.every((child) => child.isText)) break;
    texts.unshift(node.textContent);
    first--;
  }
  if (texts.length === 0) return null;
  return { texts, first: first + 1 };
}

/** The math block or table the last lines of a paragraph run form, with how many lines it takes. */
function blockFromLines(texts: readonly string[]): { node: PMNode; lines: number } | null {
  const n = texts.length;
  const last = texts[n - 1]!.trim();
  for (let k = 1; k <= n; k++) {
    const lines = texts.slice(n - k);
    const head = lines[0]!.trim();
    const isMath =
      (k >= 2 && ((head === '$$' && last === '$$') || (head === '\\[' && last === '\\]'))) ||
      (k === 1 && head.startsWith('\\[') && head.endsWith('\\]') && head.length > 4);
    const isTable = k >= 2 && lines[0]!.includes('|') && DELIMITER_ROW.test(lines[1]!) && lines.slice(2).every((line) => line.includes('|'));
    if (!isMath && !isTable) continue;
    // A one-line "\[…\]" reads as inline math in a paragraph; its block spelling has the delimiters on lines of their own.
    const source = k === 1 && isMath ? `\\[\n${head.slice(2, -2)}\n\\]` : lines.join('\n');
    let doc: PMNode;
    try {
      doc = markdownToDoc(source);
    } catch {
      continue;
    }
    const block = doc.childCount === 1 ? doc.firstChild! : null;
    if (!block) continue;
    if (isMath && block.type === mathBlock) return { node: block, lines: k };
    if (isTable && block.type.name === 'table' && sameCellCount(block)) return { node: block, lines: k };
  }
  return null;
}

function sameCellCount(tableNode: PMNode): boolean {
  const count = tableNode.firstChild?.childCount ?? 0;
  let same = count > 0;
  tableNode.forEach((row) => {
    if (row.childCount !== count) same = false;
  });
  return same;
}

/** Enter after the lines of a math block or pipe table typed as paragraphs: they become that block and an empty paragraph. */
export const blockFromParagraphsOnEnter: Command = (state, dispatch) => {
  const run = paragraphRun(state);
  if (!run) return false;
  const found = blockFromLines(run.texts);
  if (!found) return false;
  if (dispatch) {
    const doc = state.doc;
    const from = topBlockPos(doc, run.first + run.texts.length - found.lines);
    const to = state.selection.$from.after(topDepth(doc));
    const tr = state.tr.replaceWith(from, to, [found.node, paragraph.create()]);
    tr.setSelection(TextSelection.create(tr.doc, from + found.node.nodeSize + 1));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Enter at the end of a paragraph ending in a complete Markdown image: the image text becomes an image, then Enter goes on. */
export const imageOnEnter: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.parent.type !== paragraph || $from.parentOffset !== $from.parent.content.size) return false;
  const before = textBefore(state, $from.pos);
  const match = /!\[[^\]]*\]\([^)]*\)$/.exec(before);
  if (!match) return false;
  const nodes = parseConstruct(match[0]);
  if (!nodes || nodes.length !== 1 || nodes[0]!.type !== image) return false;
  if (dispatch) {
    const start = $from.start() + match.index;
    const tr = state.tr.replaceWith(start, $from.pos, nodes[0]!);
    const end = tr.mapping.map($from.pos);
    tr.setSelection(TextSelection.create(tr.doc, end));
    tr.split(end);
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** The Enter rules, tried in order before the list rules and the base key map. */
export const markdownEnterRules: Command = (state, dispatch, view) =>
  fenceOrRuleOnEnter(state, dispatch, view) || blockFromParagraphsOnEnter(state, dispatch, view) || imageOnEnter(state, dispatch, view);

/** Backspace at the very start of a heading lowers its level (level 1 becomes a paragraph). */
export const lowerHeadingOnBackspace: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.parent.type !== heading || $from.parentOffset !== 0) return false;
  const level = Number($from.parent.attrs.level);
  if (dispatch) {
    const tr = level <= 1 ? state.tr.setNodeMarkup($from.before(), paragraph) : state.tr.setNodeMarkup($from.before(), null, { level: level - 1 });
    dispatch(tr.scrollIntoView());
  }
  return true;
};
