/**
 * Live Markdown input of the rich editor: typed block markers, task boxes, inline constructs and
 * closing delimiters turn into rich content as they are typed, and Enter completes fences, rules,
 * math blocks and pipe tables. Nothing runs inside code blocks or while an input method composes.
 * Each conversion is one transaction that includes the typed character, so one undo step takes
 * it back. Inline constructs are recognised by the Markdown engine itself.
 */

import { Fragment, type Mark, type Node as PMNode, type NodeType } from 'prosemirror-model';
import { Plugin, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { formattingExcludes, markdownSchema, markdownToDoc, markdownToInline } from '../markdown/index';
import { wrapRange } from './commands/lists';
import { topBlock, topBlockAt, topBlockPos, topDepth } from './sections';

const { paragraph, heading, blockquote, codeBlock, horizontalRule, listItem, list, image } = markdownSchema.nodes as Record<string, NodeType>;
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
  if (!range) return false;
  tr.wrap(range, [{ type }]);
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

/** Inline nodes of `text` when it is exactly one construct (trailing plain text allowed for autolinks), else null. */
function parseConstruct(text: string): PMNode[] | null {
  let nodes = markdownToInline(text);
  if (nodes.length === 0) {
    // Some constructs (an image tag) read as a block when they stand alone.
    const inline = markdownToInline('x ' + text);
    if (inline[0]?.isText && inline[0].text!.startsWith('x ')) {
      const rest = inline[0].text!.slice(2);
      nodes = rest ? [markdownSchema.text(rest, inline[0].marks), ...inline.slice(1)] : inline.slice(1);
    }
  }
  const first = nodes[0];
  if (!first) return null;
  if (!first.isText) return nodes.length === 1 && (first.type === image || first.type.name === 'mathInline' || first.type.name === 'rawInline') ? nodes : null;
  const linkMark = link!.isInSet(first.marks);
  if (linkMark) {
    const linked = nodes.filter((node) => node.marks.some((mark) => mark.eq(linkMark)));
    const rest = nodes.slice(linked.length);
    // An autolink may leave trailing punctuation plain; an inline link must be the whole text.
    if (rest.every((node) => node.isText && node.marks.length === 0)) return nodes;
    return null;
  }
  if (nodes.length === 1 && first.marks.length === 1 && first.marks[0]!.type.name === 'underline' && /^<u>/i.test(text)) return nodes;
  return null;
}

function inlineConstructOnSpace(state: EditorState, from: number, to: number): Transaction | null {
  if (from !== to) return null;
  const $from = state.doc.resolve(from);
  if (!$from.parent.isTextblock || $from.parent.type.spec.code) return null;
  const before = textBefore(state, from);
  if (!CONSTRUCT_HINT.test(before)) return null;
  const floor = Math.max(0, before.length - CONSTRUCT_REACH);
  let tried = 0;
  for (let start = before.length - 1; start >= floor && tried < CONSTRUCT_TRIES; start--) {
    if (start > 0 && !/\s/.test(before[start - 1]!)) continue;
    tried++;
    const candidate = before.slice(start);
    if (candidate.includes('\ufffc') || /^\s/.test(candidate)) continue;
    const nodes = parseConstruct(candidate);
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

/** The live rules on typed text; never while an input method composes. */
export function markdownInputRules(): Plugin {
  return new Plugin({
    props: {
      handleTextInput(view: EditorView, from: number, to: number, text: string) {
        if (view.composing || !view.editable) return false;
        const tr = typedTextRule(view.state, from, to, text);
        if (!tr) return false;
        view.dispatch(tr);
        return true;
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
    let doc: PMNode;
    try {
      doc = markdownToDoc(lines.join('\n'));
    } catch {
      continue;
    }
    const block = doc.childCount === 1 ? doc.firstChild! : null;
    if (!block) continue;
    if (isMath && block.type.name === 'mathBlock') return { node: block, lines: k };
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
