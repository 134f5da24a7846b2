/**
 * The two-sided difference view, on the code editor's merge extension (loaded with this module,
 * on first use). Unified: one editor with the current text and the target's deleted lines
 * between; split: the target read-only on the left, the current text on the right. Each change
 * carries its ordinal at its first current line and, while the current side is editable, a
 * use-left button that puts the target's lines in place of the change.
 */

import { indentWithTab, history, defaultKeymap, historyKeymap } from '@codemirror/commands';
import { getChunks, goToNextChunk, goToPreviousChunk, MergeView, rejectChunk, unifiedMergeView, type Chunk } from '@codemirror/merge';
import { EditorState, RangeSetBuilder, type Extension, type Text } from '@codemirror/state';
import { Decoration, EditorView, keymap, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';

import { visibleShare, type ChunkLines } from './compareRules';

const DIFF_CONFIG = { scanLimit: 500 };

export type DiffLayout = 'unified' | 'split';

export interface DiffViewProps {
  layout: DiffLayout;
  target: string;
  current: string;
  editable: boolean;
  label(key: string, vars?: Record<string, string | number>): string;
  /** The current side's text, its changes and both sides' line counts, after every edit (and once at the start). */
  onChange(current: string, chunks: readonly ChunkLines[], lines: { target: number; current: number }): void;
  /** The visible part of the scrolling content, as fractions of its height, whenever it moves. */
  onViewport(visible: { top: number; height: number }): void;
}

export interface DiffViewHandle {
  text(): string;
  next(): void;
  previous(): void;
  /** Moves to change `index` (0-based) and scrolls it to the middle. */
  goTo(index: number): void;
}

/** The lines a chunk spans on one side (0 when it is empty there). */
function linesOf(doc: Text, from: number, to: number, end: number): number {
  return to > from ? doc.lineAt(end).number - doc.lineAt(from).number + 1 : 0;
}

/** The 1-based line of `pos` (a chunk may start at the very end of a side). */
const lineOf = (doc: Text, pos: number) => doc.lineAt(Math.min(pos, doc.length)).number;

export function chunkLines(chunks: readonly Chunk[], a: Text, b: Text): ChunkLines[] {
  return chunks.map((chunk) => ({
    removed: linesOf(a, chunk.fromA, chunk.toA, chunk.endA),
    added: linesOf(b, chunk.fromB, chunk.toB, chunk.endB),
    targetLine: lineOf(a, chunk.fromA),
    currentLine: lineOf(b, chunk.fromB),
  }));
}

class AnchorWidget extends WidgetType {
  constructor(
    readonly ordinal: number,
    readonly title: string,
    readonly useLeft: { hint: string; run: () => void } | null,
  ) {
    super();
  }

  override eq(other: AnchorWidget): boolean {
    return other.ordinal === this.ordinal && other.title === this.title && !!other.useLeft === !!this.useLeft;
  }

  toDOM(): HTMLElement {
    const box = document.createElement('span');
    box.className = 'diff-anchor';
    const ordinal = document.createElement('span');
    ordinal.className = 'diff-ordinal';
    ordinal.textContent = String(this.ordinal);
    ordinal.title = this.title;
    box.append(ordinal);
    if (this.useLeft) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'diff-use-left';
      button.textContent = '⟲';
      button.title = this.useLeft.hint;
      button.setAttribute('aria-label', this.useLeft.hint);
      const run = this.useLeft.run;
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => run());
      box.append(button);
    }
    return box;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}

/** The ordinal anchors (and the use-left buttons of the unified layout) of the current side. */
function anchors(label: DiffViewProps['label'], withButtons: boolean): Extension {
  const build = (view: EditorView): DecorationSet => {
    const chunks = getChunks(view.state)?.chunks ?? [];
    const builder = new RangeSetBuilder<Decoration>();
    chunks.forEach((chunk, i) => {
      const at = view.state.doc.lineAt(Math.min(chunk.fromB, view.state.doc.length)).from;
      const useLeft = withButtons ? { hint: label('diff.useLeftHint'), run: () => useLeftOf(view, i) } : null;
      builder.add(at, at, Decoration.widget({ widget: new AnchorWidget(i + 1, label('diff.ordinal', { n: i + 1 }), useLeft), side: -1 }));
    });
    return builder.finish();
  };
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = build(view);
      }
      update(update: ViewUpdate) {
        this.decorations = build(update.view);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

/** Puts the target's lines in place of change `index` of the unified view, caret after them. */
function useLeftOf(view: EditorView, index: number): void {
  const chunk = getChunks(view.state)?.chunks[index];
  if (!chunk) return;
  rejectChunk(view, chunk.fromB);
  const end = Math.min(chunk.fromB + (chunk.toA - chunk.fromA), view.state.doc.length);
  view.dispatch({ selection: { anchor: end }, scrollIntoView: true });
}

function currentSideExtensions(editable: boolean): Extension[] {
  return [
    EditorView.lineWrapping,
    EditorState.readOnly.of(!editable),
    EditorView.editable.of(editable),
    ...(editable ? [history(), keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab])] : []),
  ];
}

/** Moves to the next or previous change and scrolls it to the middle. */
function moveTo(view: EditorView | null, command: typeof goToNextChunk): void {
  if (!view) return;
  command({ state: view.state, dispatch: (tr) => view.dispatch(tr) });
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head, { y: 'center' }) });
  view.focus();
}

/** Puts the caret at the start of change `index` and scrolls it to the middle. */
function goToChunk(view: EditorView | null, index: number): void {
  const chunk = view && getChunks(view.state)?.chunks[index];
  if (!view || !chunk) return;
  const at = Math.min(chunk.fromB, view.state.doc.length);
  view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'center' }) });
  view.focus();
}

/** Reports the visible share of `scroller` on every scroll and layout change, at most once a frame. */
function followViewport(scroller: HTMLElement, report: (visible: { top: number; height: number }) => void): { changed(): void; stop(): void } {
  let frame = 0;
  let last: { top: number; height: number } | null = null;
  const changed = () => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      const share = visibleShare(scroller.scrollTop, scroller.scrollHeight, scroller.clientHeight);
      if (last && last.top === share.top && last.height === share.height) return;
      last = share;
      report(share);
    });
  };
  scroller.addEventListener('scroll', changed, { passive: true });
  const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(changed);
  resized?.observe(scroller);
  changed();
  return {
    changed,
    stop() {
      cancelAnimationFrame(frame);
      scroller.removeEventListener('scroll', changed);
      resized?.disconnect();
    },
  };
}

export const DiffView = forwardRef<DiffViewHandle, DiffViewProps>(function DiffView({ layout, target, current, editable, label, onChange, onViewport }, ref) {
  const host = useRef<HTMLDivElement>(null);
  const current$ = useRef<EditorView | null>(null);
  const changed = useRef(onChange);
  changed.current = onChange;
  const viewport = useRef(onViewport);
  viewport.current = onViewport;

  useImperativeHandle(ref, () => ({
    text: () => current$.current?.state.doc.toString() ?? current,
    next: () => moveTo(current$.current, goToNextChunk),
    previous: () => moveTo(current$.current, goToPreviousChunk),
    goTo: (index) => goToChunk(current$.current, index),
  }));

  useEffect(() => {
    const parent = host.current;
    if (!parent) return;
    let targetDoc: () => Text;
    let scrolling: ReturnType<typeof followViewport> | null = null;
    const report = (view: EditorView) => {
      const chunks = getChunks(view.state)?.chunks ?? [];
      const original = targetDoc();
      changed.current(view.state.doc.toString(), chunkLines(chunks, original, view.state.doc), { target: original.lines, current: view.state.doc.lines });
    };
    const listener = EditorView.updateListener.of((update) => {
      if (update.docChanged) report(update.view);
      if (update.docChanged || update.geometryChanged || update.heightChanged) scrolling?.changed();
    });
    let destroy: () => void;
    if (layout === 'unified') {
      const view = new EditorView({
        parent,
        state: EditorState.create({
          doc: current,
          extensions: [
            ...currentSideExtensions(editable),
            unifiedMergeView({ original: target, mergeControls: false, gutter: true, diffConfig: DIFF_CONFIG }),
            anchors(label, editable),
            listener,
          ],
        }),
      });
      const original = EditorState.create({ doc: target }).doc;
      targetDoc = () => original;
      current$.current = view;
      scrolling = followViewport(view.scrollDOM, (visible) => viewport.current(visible));
      destroy = () => view.destroy();
    } else {
      const merge = new MergeView({
        parent,
        a: { doc: target, extensions: [EditorView.lineWrapping, EditorState.readOnly.of(true), EditorView.editable.of(false)] },
        b: { doc: current, extensions: [...currentSideExtensions(editable), anchors(label, false), listener] },
        revertControls: editable ? 'a-to-b' : undefined,
        renderRevertControl: () => {
          const button = document.createElement('button');
          button.type = 'button';
          button.className = 'diff-use-left';
          button.textContent = '⟶';
          button.title = label('diff.useLeftHint');
          button.setAttribute('aria-label', label('diff.useLeftHint'));
          return button;
        },
        gutter: true,
        diffConfig: DIFF_CONFIG,
      });
      targetDoc = () => merge.a.state.doc;
      current$.current = merge.b;
      // Both sides scroll together inside the merge view's own box.
      scrolling = followViewport(merge.dom, (visible) => viewport.current(visible));
      destroy = () => merge.destroy();
    }
    // The merge state is set up on the first update; report once it is there.
    const first = requestAnimationFrame(() => current$.current && report(current$.current));
    return () => {
      cancelAnimationFrame(first);
      scrolling?.stop();
      current$.current = null;
      destroy();
    };
    // The view is rebuilt for a new layout, new texts or another editability; the label is read live.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [layout, target, current, editable]);

  return <div ref={host} className={`diff-view diff-${layout}`} />;
});

export default DiffView;
