/**
 * Syntax reveal: the Markdown delimiters of the inline construct at the caret are drawn as
 * widgets ("md-source-delim") at its two ends, and edit like source text. At a run's edge the
 * caret first crosses the delimiter (the boundary state: the caret stays, only its side of the
 * delimiter changes); deleting a delimiter dissolves the construct into the literal text it came
 * from; text typed at an edge continues the run's formatting unless the delimiter was crossed.
 * Keys are ignored during input-method composition; text composed at an edge keeps the formatting.
 */

import type { Mark, Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';

import { activeConstruct, constructMark, delimitersOf, edgeMarks, type InlineConstruct, type MarkName } from './construct';

export const DELIM_CLASS = 'md-source-delim';

/** The caret sits outside the opening ("outerOpen") or closing ("outerClose") delimiter of a construct. */
export interface Boundary {
  side: 'outerOpen' | 'outerClose';
  from: number;
  to: number;
  kind: InlineConstruct['kind'];
  markName?: MarkName;
}

export const revealKey = new PluginKey<Boundary | null>('reveal');

/** The boundary state of `state` (null when the caret is not outside a crossed delimiter). */
export function boundaryOf(state: EditorState): Boundary | null {
  return revealKey.getState(state) ?? null;
}

const sameConstruct = (a: InlineConstruct, b: Boundary) => a.kind === b.kind && a.markName === b.markName && a.from === b.from && a.to === b.to;

/** The boundary carried over `tr`: kept only while the caret stays at the recorded outer edge of the same construct. */
function nextBoundary(tr: Transaction, value: Boundary | null, state: EditorState): Boundary | null {
  const meta = tr.getMeta(revealKey) as Boundary | null | undefined;
  if (meta !== undefined) return meta;
  if (!value || (!tr.docChanged && !tr.selectionSet)) return value;
  const mapped = { ...value, from: tr.mapping.map(value.from, 1), to: tr.mapping.map(value.to, -1) };
  const construct = activeConstruct(state.selection);
  if (!construct || !sameConstruct(construct, mapped)) return null;
  const edge = mapped.side === 'outerOpen' ? mapped.from : mapped.to;
  return state.selection.empty && state.selection.head === edge ? mapped : null;
}

// ---------------------------------------------------------------------------------------------
// Commands

/**
 * A step that sets the boundary state, and the stored marks with it: text typed outside a crossed
 * delimiter is plain, text typed inside continues the run.
 */
function setBoundary(state: EditorState, boundary: Boundary | null): Transaction {
  const tr = state.tr.setMeta(revealKey, boundary).setMeta('addToHistory', false);
  const construct = activeConstruct(state.selection);
  if (boundary) tr.setStoredMarks(state.selection.$head.marks());
  else if (construct && construct.kind !== 'math' && construct.side !== 'inside') tr.setStoredMarks([...edgeMarks(state.doc, construct)]);
  return tr;
}

const boundaryFor = (construct: InlineConstruct, side: Boundary['side']): Boundary => ({
  side,
  from: construct.from,
  to: construct.to,
  kind: construct.kind,
  markName: construct.markName,
});

/** ArrowLeft (−1) or ArrowRight (+1) at a run's edge: the caret crosses the delimiter without moving in the text. */
export function crossDelimiter(dir: -1 | 1): Command {
  return (state, dispatch) => {
    if (!state.selection.empty) return false;
    const boundary = boundaryOf(state);
    if (boundary) {
      if (boundary.side !== (dir > 0 ? 'outerOpen' : 'outerClose')) return false;
      dispatch?.(setBoundary(state, null));
      return true;
    }
    const construct = activeConstruct(state.selection);
    if (!construct || construct.kind === 'math' || construct.side !== (dir > 0 ? 'after' : 'before')) return false;
    dispatch?.(setBoundary(state, boundaryFor(construct, dir > 0 ? 'outerClose' : 'outerOpen')));
    return true;
  };
}

const without = (marks: readonly Mark[], mark: Mark['type']) => marks.filter((m) => m.type !== mark);

/** Removes the construct's mark from its run and writes the other delimiter into the text literally. */
function dissolveRun(state: EditorState, construct: InlineConstruct, deleted: 'open' | 'close'): Transaction {
  const type = constructMark(construct)!;
  const [open, close] = delimitersOf(state.doc, construct);
  const first = state.doc.resolve(construct.from).nodeAfter!;
  const last = state.doc.resolve(construct.to).nodeBefore!;
  const tr = state.tr.removeMark(construct.from, construct.to, type);
  if (deleted === 'close') {
    tr.insert(construct.from, state.schema.text(open, without(first.marks, type)));
    tr.setSelection(TextSelection.create(tr.doc, construct.to + open.length));
  } else {
    tr.insert(construct.to, state.schema.text(close, without(last.marks, type)));
    tr.setSelection(TextSelection.create(tr.doc, construct.from));
  }
  return tr.setMeta(revealKey, null);
}

/** Replaces an inline formula by its source text without the deleted delimiter; the text keeps the node's marks. */
function dissolveMath(state: EditorState, construct: InlineConstruct, deleted: 'open' | 'close'): Transaction {
  const node: PMNode = state.doc.nodeAt(construct.from)!;
  const [open, close] = delimitersOf(state.doc, construct);
  const value = String(node.attrs.value);
  const text = deleted === 'close' ? open + value : value + close;
  const tr = state.tr.replaceWith(construct.from, construct.to, state.schema.text(text, node.marks));
  const caret = deleted === 'close' ? construct.from + text.length : construct.from;
  return tr.setSelection(TextSelection.create(tr.doc, caret)).setMeta(revealKey, null);
}

/**
 * Backspace (−1) or Delete (+1) on a shown delimiter: Backspace outside a crossed closing one or
 * at the start inside a run deletes that delimiter, Delete outside a crossed opening one or at the
 * end inside a run likewise; on a formula, Backspace after it (or on it) deletes its closing
 * delimiter and Delete before it (or on it) its opening one.
 */
export function deleteDelimiter(dir: -1 | 1): Command {
  return (state, dispatch) => {
    const construct = activeConstruct(state.selection);
    if (!construct) return false;
    if (construct.kind === 'math') {
      if (construct.side !== 'inside' && construct.side !== (dir < 0 ? 'after' : 'before')) return false;
      dispatch?.(dissolveMath(state, construct, dir < 0 ? 'close' : 'open').scrollIntoView());
      return true;
    }
    const boundary = boundaryOf(state);
    let deleted: 'open' | 'close' | null = null;
    if (boundary) {
      if (dir < 0 && boundary.side === 'outerClose') deleted = 'close';
      if (dir > 0 && boundary.side === 'outerOpen') deleted = 'open';
    } else if (construct.side === (dir < 0 ? 'before' : 'after')) {
      deleted = dir < 0 ? 'open' : 'close';
    }
    if (!deleted) return false;
    dispatch?.(dissolveRun(state, construct, deleted).scrollIntoView());
    return true;
  };
}

/** The keys on shown delimiters, by key name. */
export const REVEAL_KEYS: Readonly<Record<string, Command>> = {
  ArrowLeft: crossDelimiter(-1),
  ArrowRight: crossDelimiter(1),
  Backspace: deleteDelimiter(-1),
  Delete: deleteDelimiter(1),
};

/** True for a key press this plug-in may act on: no modifier, no composition, an editable view. */
function plainKey(view: EditorView, event: KeyboardEvent): boolean {
  if (!view.editable || view.composing || event.isComposing || event.keyCode === 229) return false;
  return !(event.ctrlKey || event.metaKey || event.altKey || event.shiftKey);
}

// ---------------------------------------------------------------------------------------------
// Typing at an edge

/** The marks text typed at the caret takes when it sits at a run's edge without a crossed delimiter, or null. */
export function edgeTypingMarks(state: EditorState): readonly Mark[] | null {
  if (boundaryOf(state)) return null;
  const construct = activeConstruct(state.selection);
  if (!construct || construct.kind === 'math' || construct.side === 'inside') return null;
  return edgeMarks(state.doc, construct);
}

const sameMarks = (a: readonly Mark[], b: readonly Mark[]) => a.length === b.length && a.every((mark, i) => mark.eq(b[i]!));

/**
 * After a change or a caret move, the stored marks at a run's edge become the run's, so typed text
 * continues it (marks are not inclusive: the editor would type plain text there). Marks stored on
 * purpose (a format key with an empty selection) are left alone.
 */
function storeEdgeMarks(transactions: readonly Transaction[], state: EditorState): Transaction | null {
  if (!transactions.some((tr) => tr.docChanged || tr.selectionSet) || transactions.some((tr) => tr.storedMarksSet)) return null;
  // A step during a composition would make the editor set the DOM selection, which ends it.
  if (transactions.some((tr) => tr.getMeta('composition') !== undefined)) return null;
  if (!(state.selection instanceof TextSelection)) return null;
  const marks = edgeTypingMarks(state);
  if (!marks || sameMarks(marks, state.storedMarks ?? state.selection.$head.marks())) return null;
  return state.tr.setStoredMarks([...marks]);
}

/** A composition that began at a run's edge: where, how long the document was, the run's marks and the stored marks before. */
interface EdgeComposition {
  pos: number;
  size: number;
  marks: readonly Mark[];
  previous: readonly Mark[] | null;
  /** Set by the composition's end; until then no step may touch the stored marks (that would end it). */
  ended: boolean;
}

/** When the document grew by exactly the composed text at the edge, that text gets the run's marks; the old stored marks return. */
function finishComposition(view: EditorView, started: EdgeComposition): void {
  const { state } = view;
  const grew = state.doc.content.size - started.size;
  const end = started.pos + grew;
  const tr = state.tr;
  if (grew > 0 && end <= state.doc.content.size) {
    const $pos = state.doc.resolve(started.pos);
    if ($pos.parent.inlineContent && end <= $pos.end() && state.doc.textBetween(started.pos, end).length === grew) {
      for (const mark of started.marks) if (!state.doc.rangeHasMark(started.pos, end, mark)) tr.addMark(started.pos, end, mark);
    }
  }
  tr.setStoredMarks(started.previous ? [...started.previous] : null);
  view.dispatch(tr);
}

// ---------------------------------------------------------------------------------------------
// Decorations

function delimiterWidget(text: string) {
  return () => {
    const span = document.createElement('span');
    span.className = DELIM_CLASS;
    span.contentEditable = 'false';
    span.textContent = text;
    return span;
  };
}

/**
 * The two delimiter widgets. A widget drawn before the caret at its position has a negative side:
 * the caret at a run's start is drawn after the opening delimiter (inside) unless it was crossed,
 * the caret at its end before the closing one unless that was crossed; a formula's caret is always
 * outside its delimiters.
 */
export function revealDecorations(state: EditorState): DecorationSet {
  const construct = activeConstruct(state.selection);
  if (!construct) return DecorationSet.empty;
  const [open, close] = delimitersOf(state.doc, construct);
  const boundary = boundaryOf(state);
  const math = construct.kind === 'math';
  const openSide = math || boundary?.side === 'outerOpen' ? 1 : -1;
  const closeSide = math || boundary?.side === 'outerClose' ? -1 : 1;
  const widget = (pos: number, text: string, side: number, edge: 'open' | 'close') =>
    Decoration.widget(pos, delimiterWidget(text), { side, key: `delim:${edge}:${side}:${text}`, delim: text, ignoreSelection: true });
  return DecorationSet.create(state.doc, [widget(construct.from, open, openSide, 'open'), widget(construct.to, close, closeSide, 'close')]);
}

export function revealPlugin(): Plugin<Boundary | null> {
  let composing: EdgeComposition | null = null;
  const finish = (view: EditorView) => {
    const started = composing;
    if (!started?.ended || view.composing) return;
    composing = null;
    finishComposition(view, started);
  };
  return new Plugin<Boundary | null>({
    key: revealKey,
    state: {
      init: () => null,
      apply: (tr, value, _old, state) => nextBoundary(tr, value, state),
    },
    appendTransaction: (transactions, _old, state) => storeEdgeMarks(transactions, state),
    view: () => ({
      update(view) {
        // Not from inside the editor's update: the composed text is marked in a step of its own.
        if (composing?.ended && !view.composing) setTimeout(() => finish(view), 0);
      },
    }),
    props: {
      decorations: revealDecorations,
      handleKeyDown(view, event) {
        if (!plainKey(view, event)) return false;
        const command = REVEAL_KEYS[event.key];
        return command ? command(view.state, view.dispatch, view) : false;
      },
      handleDOMEvents: {
        mousedown(view) {
          // A press puts the caret where it lands: no crossed delimiter survives it.
          if (boundaryOf(view.state)) view.dispatch(setBoundary(view.state, null));
          return false;
        },
        compositionstart(view) {
          const marks = view.editable ? edgeTypingMarks(view.state) : null;
          if (!marks) return false;
          const previous = view.state.storedMarks;
          // The editor wraps the composition in the stored marks; they must be the run's before it starts.
          if (!sameMarks(marks, previous ?? [])) view.dispatch(view.state.tr.setStoredMarks([...marks]));
          composing = { pos: view.state.selection.head, size: view.state.doc.content.size, marks, previous, ended: false };
          return false;
        },
        compositionend(view) {
          if (!composing) return false;
          composing.ended = true;
          // The editor reads the composed text a moment after the event.
          setTimeout(() => finish(view), 50);
          return false;
        },
      },
    },
  });
}
