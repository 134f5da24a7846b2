/**
 * The source editor: the document's Markdown (or plain text) in a code editor. The component
 * owns one editor view for its lifetime; props are pushed into it in place, and it never
 * re-renders itself, so typing costs the editor's own work plus one change report.
 *
 * Remount it (a new React key) to start with a fresh undo history, as on loading a document.
 */

import { Compartment, EditorSelection, EditorState, Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { redo as redoCommand, selectAll as selectAllCommand, undo as undoCommand } from '@codemirror/commands';
import { forwardRef, memo, useImperativeHandle, useLayoutEffect, useRef, type ForwardedRef } from 'react';

import { rightPressGuard } from '../editor/rightPress';
import type { SourceCaret, SourcePosition, Span } from './lineMap';
import { highlightRange, lineMarks, mergeHits, setLineMarks, type OffsetRange } from './sourceMarks';
import { contentAttributes, markdownSupport, sourceExtensions, type SourceCompartments } from './sourceSetup';
import { caretReport, LineBreaks, normalizeInsertedText, offsetOfPosition } from './sourceText';

/** A range of offsets in the text as given (the reported text). */
export interface TextRange {
  from: number;
  to: number;
}

/** A request to move the caret; a new object asks again, even for the same place. */
export type RevealRequest = SourcePosition;

export interface SourceEditorProps {
  /** The text to show. Set from outside, it replaces the content only when it differs, without a change report. */
  value: string;
  /**
   * Plain text: no Markdown support. Switched in place. Texts longer than
   * `LARGE_DOCUMENT_CHARS` are edited without it too (see there).
   */
  plainText: boolean;
  /** Moves the caret there (editor lines), centred; a new object each time. */
  revealAt?: RevealRequest | null;
  /** Focus the editor on `revealAt` (source mode, not mixed mode). */
  focusOnReveal?: boolean;
  /** Lines (1-based, inclusive) painted "source-highlight": the mirrored rich selection. */
  highlight?: Span | null;
  /** Find hits in offsets of the text as given, painted "source-find" by line. */
  findHits?: readonly TextRange[];
  /** Index of the current hit in `findHits` ("source-find is-active"), or null. */
  findActive?: number | null;
  /** Selects this range (offsets of the text as given) and scrolls it into view; a new object each time. */
  revealRange?: TextRange | null;
  /** The full text after every edit (its lines broken as the text given broke them; new breaks in its usual one). */
  onChange(text: string): void;
  /** The caret after every edit or selection change (and after a value set from outside). */
  onCaretChange?(caret: SourceCaret): void;
  onFocus?(event: FocusEvent): void;
  /** `event.relatedTarget` tells where the focus went. */
  onBlur?(event: FocusEvent): void;
  /** Message lookup; the editor's accessible name is "source.aria". */
  t(key: string, vars?: Record<string, unknown>): string;
  className?: string;
}

/** The operations the shell calls on a mounted source editor. */
export interface SourceEditorHandle {
  /** The caret when its line is in view, else the first visible line at column 1 (editor lines). */
  switchPosition(): SourcePosition | null;
  /** The scrolling element (for scroll sync and scroll offsets). */
  scrollElement(): HTMLElement | null;
  /** Start and end of the main selection in offsets of the text as given. */
  selectionRange(): { start: number; end: number } | null;
  /** First and last editor line of the main selection (for the mixed-mode mirror). */
  selectionLines(): Span | null;
  focus(): void;
  selectAll(): void;
  /** Replaces the selection with `text`, caret after it, recorded as a paste. */
  insertText(text: string): void;
  /** Replaces ranges (offsets of the text as given, in order, not overlapping) in one undo step. */
  replaceRanges(changes: readonly { from: number; to: number; insert: string }[]): void;
  undo(): void;
  redo(): void;
  /** The fractional editor line at the top of the view, measured on the laid-out lines (soft wrap included). */
  topLine(): number;
  /** The scroll offset that puts fractional editor line `line` at the top of the view. */
  scrollTopForLine(line: number): number;
}

/**
 * Above this many characters the editor runs without Markdown support. The Markdown parser
 * re-reads the whole block list on every edit, which for a text of a megabyte or more costs tens
 * of milliseconds per keystroke; plain editing stays within a frame at any size. Judged when the
 * text is set from outside, so that typing never switches it.
 */
export const LARGE_DOCUMENT_CHARS = 1_000_000;

function wantsMarkdown(plainText: boolean, length: number): boolean {
  return !plainText && length <= LARGE_DOCUMENT_CHARS;
}

/** Marks a transaction that sets the value from outside: no change report. */
const fromOutside = Transaction.userEvent.of('set.value');

interface Live {
  view: EditorView;
  /** How the reported text breaks its lines. */
  breaks: LineBreaks;
  /** The last text reported or accepted as value: the same string coming back needs no comparison. */
  lastText: string;
  compartments: SourceCompartments;
  plainText: boolean;
  /** Markdown support is on. */
  markdown: boolean;
  label: string;
  marks: PushedMarks;
}

/** The document's top inside the scrolled content (the content's top padding, as laid out). */
function documentOffset(view: EditorView): number {
  const scroller = view.scrollDOM;
  return view.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

function visibleLineSpan(view: EditorView): { first: number; last: number } {
  const scroller = view.scrollDOM;
  const top = scroller.scrollTop - documentOffset(view);
  const bottom = top + scroller.clientHeight;
  const doc = view.state.doc;
  const first = doc.lineAt(view.lineBlockAtHeight(Math.max(0, top)).from).number;
  const last = doc.lineAt(view.lineBlockAtHeight(Math.max(0, bottom)).to).number;
  return { first, last: Math.max(first, last) };
}

/** The marks as last pushed, to skip pushing the same (for example a fresh empty hit list) again. */
interface PushedMarks {
  highlight: Span | null;
  hits: readonly TextRange[];
  active: number | null;
}

const NO_HITS: readonly TextRange[] = [];

/** Pushes the highlight and the find hits into the editor, converting hit offsets to editor offsets. */
function pushMarks(live: Live, marks: PushedMarks): void {
  const { view, breaks } = live;
  const doc = view.state.doc;
  const hits = marks.hits.map<OffsetRange>((hit) => ({
    from: breaks.toEditor(doc, hit.from),
    to: breaks.toEditor(doc, hit.to),
  }));
  view.dispatch({ effects: setLineMarks.of({ highlight: highlightRange(doc, marks.highlight), hits: mergeHits(hits, marks.active) }) });
  live.marks = marks;
}

/** Switches Markdown support on or off in place when the kind or the size of the text asks for it. */
function updateLanguage(live: Live): void {
  const markdown = wantsMarkdown(live.plainText, live.view.state.doc.length);
  if (markdown === live.markdown) return;
  live.markdown = markdown;
  live.view.dispatch({ effects: live.compartments.language.reconfigure(markdown ? markdownSupport() : []) });
}

function sameMarks(a: PushedMarks, b: PushedMarks): boolean {
  const sameHighlight = a.highlight === b.highlight || (!!a.highlight && !!b.highlight && a.highlight.first === b.highlight.first && a.highlight.last === b.highlight.last);
  const sameHits = a.hits === b.hits || (a.hits.length === 0 && b.hits.length === 0);
  return sameHighlight && sameHits && (a.active === b.active || a.hits.length === 0);
}

function SourceEditorImpl(props: SourceEditorProps, ref: ForwardedRef<SourceEditorHandle>) {
  const hostRef = useRef<HTMLDivElement>(null);
  const liveRef = useRef<Live | null>(null);
  // Callbacks are read at event time, so new function identities never reconfigure the editor.
  const propsRef = useRef(props);
  propsRef.current = props;

  useLayoutEffect(() => {
    const parent = hostRef.current!;
    const initial = LineBreaks.of(propsRef.current.value);
    const compartments: SourceCompartments = { language: new Compartment(), attributes: new Compartment() };
    const label = propsRef.current.t('source.aria');
    const markdown = wantsMarkdown(propsRef.current.plainText, initial.text.length);
    let live: Live;

    const reportUpdates = EditorView.updateListener.of((update) => {
      if (update.docChanged) {
        let text = live.lastText;
        let edited = false;
        for (const tr of update.transactions) {
          // A value set from outside is already `lastText`; only edits move it on.
          if (!tr.docChanged || tr.isUserEvent('set.value')) continue;
          ({ text, breaks: live.breaks } = live.breaks.apply(text, tr.changes, tr.startState.doc));
          edited = true;
        }
        if (edited) {
          live.lastText = text;
          propsRef.current.onChange(text);
        }
      }
      if (update.docChanged || update.selectionSet) {
        propsRef.current.onCaretChange?.(caretReport(update.state.doc, update.state.selection.main.head));
      }
    });
    // A right-button press keeps the selection: the context menu acts on it.
    const rightPress = rightPressGuard<EditorSelection>({
      read: () => ({ doc: live.view.state.doc, selection: live.view.state.selection }),
      same: (a, b) => a.eq(b),
      restore: (selection) => live.view.dispatch({ selection, userEvent: 'select' }),
    });
    const keepSelectionOnRightPress = EditorView.domEventHandlers({
      mousedown: (event) => rightPress.press(event),
      contextmenu() {
        rightPress.contextMenu();
        return false;
      },
    });

    const view = new EditorView({
      parent,
      state: EditorState.create({
        doc: initial.text,
        extensions: sourceExtensions({
          markdown,
          label,
          compartments,
          extra: [lineMarks(), reportUpdates, keepSelectionOnRightPress],
        }),
      }),
    });
    live = {
      view,
      breaks: initial.breaks,
      lastText: propsRef.current.value,
      compartments,
      plainText: propsRef.current.plainText,
      markdown,
      label,
      marks: { highlight: null, hits: NO_HITS, active: null },
    };
    liveRef.current = live;

    const onFocus = (event: FocusEvent) => propsRef.current.onFocus?.(event);
    const onBlur = (event: FocusEvent) => propsRef.current.onBlur?.(event);
    view.contentDOM.addEventListener('focus', onFocus);
    view.contentDOM.addEventListener('blur', onBlur);
    propsRef.current.onCaretChange?.(caretReport(view.state.doc, view.state.selection.main.head));

    return () => {
      view.contentDOM.removeEventListener('focus', onFocus);
      view.contentDOM.removeEventListener('blur', onBlur);
      view.destroy();
      liveRef.current = null;
    };
  }, []);

  // The value from outside: replace only what differs, keeping the caret and the undo history usable.
  useLayoutEffect(() => {
    const live = liveRef.current!;
    if (props.value === live.lastText) return;
    live.lastText = props.value;
    const { text, breaks } = LineBreaks.of(props.value);
    live.breaks = breaks;
    const { view } = live;
    const doc = view.state.doc;
    const current = doc.toString();
    if (current === text) return;
    let start = 0;
    const shorter = Math.min(current.length, text.length);
    while (start < shorter && current.charCodeAt(start) === text.charCodeAt(start)) start += 1;
    let end = 0;
    while (end < shorter - start && current.charCodeAt(current.length - 1 - end) === text.charCodeAt(text.length - 1 - end)) end += 1;
    view.dispatch({
      changes: { from: start, to: current.length - end, insert: text.slice(start, text.length - end) },
      annotations: [fromOutside, Transaction.addToHistory.of(false)],
    });
    updateLanguage(live);
    // Marks were given against the new text; mapping them through the replacement is not enough.
    if (live.marks.highlight || live.marks.hits.length > 0) pushMarks(live, live.marks);
  }, [props.value]);

  useLayoutEffect(() => {
    const live = liveRef.current!;
    if (props.plainText === live.plainText) return;
    live.plainText = props.plainText;
    updateLanguage(live);
  }, [props.plainText]);

  const label = props.t('source.aria');
  useLayoutEffect(() => {
    const live = liveRef.current!;
    if (label === live.label) return;
    live.label = label;
    live.view.dispatch({ effects: live.compartments.attributes.reconfigure(contentAttributes(label)) });
  }, [label]);

  // Whole-line marks; hit offsets are converted when the hits change, not on every keystroke.
  const { highlight = null, findHits = NO_HITS, findActive = null } = props;
  useLayoutEffect(() => {
    const live = liveRef.current!;
    const marks: PushedMarks = { highlight, hits: findHits, active: findActive };
    if (!sameMarks(marks, live.marks)) pushMarks(live, marks);
  }, [highlight, findHits, findActive]);

  useLayoutEffect(() => {
    const reveal = props.revealAt;
    if (!reveal) return;
    const { view } = liveRef.current!;
    const pos = offsetOfPosition(view.state.doc, reveal);
    view.dispatch({
      selection: EditorSelection.cursor(pos),
      effects: EditorView.scrollIntoView(pos, { y: 'center' }),
      userEvent: 'select.reveal',
    });
    if (propsRef.current.focusOnReveal) view.focus();
  }, [props.revealAt]);

  useLayoutEffect(() => {
    const range = props.revealRange;
    if (!range) return;
    const { view, breaks } = liveRef.current!;
    const doc = view.state.doc;
    const anchor = breaks.toEditor(doc, range.from);
    const head = breaks.toEditor(doc, range.to);
    view.dispatch({
      selection: EditorSelection.range(anchor, head),
      effects: EditorView.scrollIntoView(EditorSelection.range(anchor, head), { y: 'nearest' }),
      userEvent: 'select.reveal',
    });
  }, [props.revealRange]);

  useImperativeHandle(
    ref,
    (): SourceEditorHandle => {
      const view = () => liveRef.current?.view ?? null;
      return {
        switchPosition() {
          const v = view();
          if (!v) return null;
          const span = visibleLineSpan(v);
          const caret = caretReport(v.state.doc, v.state.selection.main.head);
          if (caret.line >= span.first && caret.line <= span.last) return { line: caret.line, column: caret.column };
          return { line: span.first, column: 1 };
        },
        scrollElement: () => view()?.scrollDOM ?? null,
        selectionRange() {
          const live = liveRef.current;
          if (!live) return null;
          const { from, to } = live.view.state.selection.main;
          const doc = live.view.state.doc;
          return { start: live.breaks.toGiven(doc, from), end: live.breaks.toGiven(doc, to) };
        },
        selectionLines() {
          const v = view();
          if (!v) return null;
          const { from, to } = v.state.selection.main;
          return { first: v.state.doc.lineAt(from).number, last: v.state.doc.lineAt(to).number };
        },
        focus: () => view()?.focus(),
        selectAll() {
          const v = view();
          if (v) selectAllCommand(v);
        },
        insertText(text) {
          const v = view();
          if (!v) return;
          v.dispatch(v.state.replaceSelection(normalizeInsertedText(text)), { userEvent: 'input.paste', scrollIntoView: true });
        },
        replaceRanges(changes) {
          const live = liveRef.current;
          if (!live || changes.length === 0) return;
          const doc = live.view.state.doc;
          live.view.dispatch({
            changes: changes.map((change) => ({
              from: live.breaks.toEditor(doc, change.from),
              to: live.breaks.toEditor(doc, change.to),
              insert: normalizeInsertedText(change.insert),
            })),
            userEvent: 'input.replace',
          });
        },
        undo() {
          const v = view();
          if (v) undoCommand(v);
        },
        redo() {
          const v = view();
          if (v) redoCommand(v);
        },
        topLine() {
          const v = view();
          if (!v) return 1;
          const top = v.scrollDOM.scrollTop - documentOffset(v);
          if (top <= 0) return 1;
          const block = v.lineBlockAtHeight(top);
          const number = v.state.doc.lineAt(block.from).number;
          return number + (block.height > 0 ? Math.min(1, Math.max(0, (top - block.top) / block.height)) : 0);
        },
        scrollTopForLine(line) {
          const v = view();
          if (!v) return 0;
          const doc = v.state.doc;
          const number = Math.max(1, Math.min(doc.lines, Math.floor(line)));
          const fraction = Math.max(0, Math.min(1, line - number));
          const block = v.lineBlockAt(doc.line(number).from);
          return Math.max(0, documentOffset(v) + block.top + fraction * block.height);
        },
      };
    },
    [],
  );

  return <div ref={hostRef} className={props.className ?? 'source-editor'} />;
}

/** The source editor component (see `SourceEditorProps` and `SourceEditorHandle`). */
export const SourceEditor = memo(forwardRef(SourceEditorImpl));
