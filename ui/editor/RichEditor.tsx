/**
 * The rich editor: a ProseMirror view over `markdownSchema` with the document's node and mark
 * views. The component owns one view for its lifetime and never re-renders it from React; the
 * shell remounts it (a new key) to load another document and reaches it through the handle.
 */

import 'prosemirror-view/style/prosemirror.css';
import 'prosemirror-gapcursor/style/gapcursor.css';

import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, Selection, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { undo as undoCommand, redo as redoCommand } from 'prosemirror-history';
import { selectAll as selectAllCommand } from 'prosemirror-commands';
import { forwardRef, memo, useImperativeHandle, useLayoutEffect, useRef, type ForwardedRef } from 'react';

import {
  writeBody,
  markdownSchema,
  parseBody,
  fitsRichView,
  styleFromSource,
  type MarkdownStyle,
  type SerialisationBaseline,
} from '../markdown/index';
import { measureCaretAnchor, measureCaretInBlock } from './caretAnchor';
import type { CaretAnchor, Span } from './positions';
import { findAnchorHeading } from './anchors';
import { BlockWindow, blockAtY, blockBox, blockElement, isBlockShown, scrollingAncestor, showBlocksAround, windowedNodeViews } from './blockWindow';
import { blockLinePosition } from './caretPlacement';
import { clipboardSerializer, clipboardText, parseClipboardText } from './clipboard';
import type { Translate } from './linkTarget';
import { setMirror } from './mirrorPlugin';
import { markdownViewProps } from './nodeViews';
import { captureModelSnapshots, richBlockPlugins, standaloneBlockServices, type BlockServices } from './blocks/index';
import { richEditorPlugins, type RichPluginOptions } from './richPlugins';
import { replaceChangedBlocks } from './changedBlocks';
import { keepingPaneTop, restTransaction } from './restOfDocument';
import { FlatDocuments, toFlatPos, toViewDocument, toViewPos, topBlock, topBlockAt, topBlockCount, topBlockPos } from './sections';

/** "edit" is editable; "browse" is read-only (the host element carries "is-browse"). */
export type RichMode = 'edit' | 'browse';

export interface RichEditorProps {
  /** The document shown at mount; remount the component to show another. */
  doc: PMNode;
  /**
   * `doc` holds the first blocks of a longer document, whose rest comes through `fillIn`: until
   * then the editor is read-only. Read at mount.
   */
  waitsForRest?: boolean;
  mode: RichMode;
  t: Translate;
  /** Extra plugins of later features (formatting keys, find, syntax reveal). Read at mount. */
  plugins?: RichPluginOptions;
  /** After every document change; `fromSetText` marks changes made by `setText`. Never serialises. */
  onDocChange?(change: { fromSetText: boolean }): void;
  /** After every selection or document change. */
  onSelectionChange?(): void;
  onFocus?(event: FocusEvent): void;
  /** `event.relatedTarget` tells where the focus went. */
  onBlur?(event: FocusEvent): void;
  /** A followed link: Ctrl/Cmd and a click in "edit", a plain click in "browse". */
  onOpenLink?(href: string): void;
  /** Renderer, highlighter and loaders of the rich blocks, shared by the window's editors. Read at mount. */
  blocks?: BlockServices;
  /** Every change renders the previews again (theme, fence languages, the model switch). */
  previewEpoch?: number;
  className?: string;
}

/** The operations the shell calls on a mounted rich editor. */
export interface RichEditorHandle {
  /** The view itself, for later features that need more than the operations below. */
  view(): EditorView | null;
  getDocument(): PMNode | null;
  /**
   * Replaces the document with `markdown` parsed on the calling thread; false (old content kept)
   * when it cannot be parsed. The shell parses off the main thread and calls `setDocument`.
   */
  setText(markdown: string): boolean;
  /** Replaces the document with `next`, rewriting only the top-level blocks that differ. */
  setDocument(next: PMNode): void;
  /**
   * Takes in the whole document of which the editor was mounted with the first blocks
   * (`waitsForRest`), keeping the caret and what the pane shows, and becomes editable; not an
   * edit. False when the editor was not waiting (a new document was set meanwhile).
   */
  fillIn(whole: PMNode): boolean;
  /** The document as Markdown, unchanged blocks copied from the baseline, in the style of `styleSource`. */
  getMarkdownText(baseline: SerialisationBaseline, styleSource: string): string;
  /** Commits input the view has not read yet (an unfinished composition and the like). */
  flushPendingInput(): void;
  /** Where the caret sits, measured in the DOM, or null. */
  getCaretAnchor(): CaretAnchor | null;
  /** First and last top-level block that intersect the scrolling pane, or null. */
  visibleBlocks(): Span | null;
  /** First and last top-level block touched by the selection. */
  selectionBlocks(): Span | null;
  blockElement(index: number): HTMLElement | null;
  /** Where block `index` sits in the scrolling pane's content (estimated for a block not displayed). */
  blockBox(index: number): { top: number; height: number } | null;
  /** Decorates blocks as mirrored by the source selection; null clears. */
  setMirrorBlocks(blocks: Span | null): void;
  revealBlock(index: number): void;
  revealBlockLine(blockIndex: number, lineInBlock: number, columnInBlock: number, lineText: string, focus: boolean): void;
  /** Scrolls to the heading of an anchor; false when none matches. */
  revealAnchor(href: string): boolean;
  /** The nearest scrolling ancestor. */
  scrollElement(): HTMLElement | null;
  /** True once the user or a reveal put the caret into the editor since it was mounted. */
  caretPlaced(): boolean;
  focus(): void;
  undo(): void;
  redo(): void;
  selectAll(): void;
  paste(text: string): void;
  /** PNG pictures of the 3D models on screen, by source (for exports); empty when none could be taken. */
  captureModelSnapshots(): Promise<Map<string, string>>;
}

function RichEditorImpl(props: RichEditorProps, ref: ForwardedRef<RichEditorHandle>) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const settingText = useRef(false);
  const caretPlaced = useRef(false);
  const waiting = useRef(props.waitsForRest === true);
  const styleCache = useRef<{ source: string; style: MarkdownStyle } | null>(null);
  // A mode switch, the save after it and an export ask for the same text of the same document.
  const lastText = useRef<{ doc: PMNode; baseline: SerialisationBaseline; styleSource: string; text: string } | null>(null);
  const blockWindow = useRef(new BlockWindow()).current;
  const flats = useRef(new FlatDocuments()).current;
  const previewListeners = useRef(new Set<() => void>()).current;

  useLayoutEffect(() => {
    const host = hostRef.current!;
    const t: Translate = (key, vars) => propsRef.current.t(key, vars);
    const blocks = propsRef.current.blocks ?? standaloneBlockServices(t);
    const onPreviewRefresh = (listener: () => void) => {
      previewListeners.add(listener);
      return () => void previewListeners.delete(listener);
    };
    const viewProps = markdownViewProps({ t, blocks, onPreviewRefresh });
    const blockPlugins = richBlockPlugins(blocks, { t, openLink: (href) => propsRef.current.onOpenLink?.(href) });
    const { markViews, attributes } = viewProps;
    const nodeViews = windowedNodeViews(viewProps.nodeViews, blockWindow);
    const editable = () => propsRef.current.mode === 'edit' && !waiting.current;
    const view: EditorView = new EditorView(host, {
      state: EditorState.create({
        doc: toViewDocument(propsRef.current.doc),
        schema: markdownSchema,
        plugins: [...richEditorPlugins(propsRef.current.plugins, { window: blockWindow }), ...blockPlugins],
      }),
      nodeViews,
      markViews,
      attributes: { ...attributes, spellcheck: 'false' },
      editable,
      clipboardSerializer,
      clipboardTextSerializer: (slice) => clipboardText(slice),
      clipboardTextParser: (text, $context) => parseClipboardText(text, $context),
      handleDOMEvents: {
        mousedown(v, event) {
          if (event.button === 0) caretPlaced.current = true;
          return clickBelowLastBlock(v, event, editable());
        },
        click(_v, event) {
          const anchor = (event.target as Element | null)?.closest?.('a');
          if (!anchor || !host.contains(anchor)) return false;
          // A link never navigates the page; the shell decides what it opens.
          event.preventDefault();
          if (editable() && !(event.ctrlKey || event.metaKey)) return false;
          const href = anchor.getAttribute('data-md-href') ?? anchor.getAttribute('href');
          if (href) propsRef.current.onOpenLink?.(href);
          return true;
        },
        focus(_v, event) {
          caretPlaced.current = true;
          propsRef.current.onFocus?.(event);
          return false;
        },
        blur(_v, event) {
          propsRef.current.onBlur?.(event);
          return false;
        },
      },
      dispatchTransaction(tr) {
        // Nothing changes the first blocks while the rest is on its way (a save must find them as read).
        if (waiting.current && tr.docChanged) return;
        view.updateState(view.state.apply(tr));
        if (tr.docChanged) propsRef.current.onDocChange?.({ fromSetText: settingText.current });
        if (tr.docChanged || tr.selectionSet) propsRef.current.onSelectionChange?.();
      },
    });
    viewRef.current = view;
    return () => {
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  useLayoutEffect(() => {
    viewRef.current?.setProps({});
  }, [props.mode]);

  const firstEpoch = useRef(props.previewEpoch);
  useLayoutEffect(() => {
    if (props.previewEpoch === firstEpoch.current) return;
    firstEpoch.current = props.previewEpoch;
    for (const listener of [...previewListeners]) listener();
  }, [props.previewEpoch]);

  useImperativeHandle(
    ref,
    (): RichEditorHandle => {
      const current = () => viewRef.current;
      const flatDoc = (view: EditorView) => flats.flat(view.state.doc);
      const styleOf = (source: string) => {
        if (styleCache.current?.source !== source) styleCache.current = { source, style: styleFromSource(source) };
        return styleCache.current.style;
      };
      const moveCaret = (view: EditorView, pos: number, focus: boolean) => {
        const $pos = view.state.doc.resolve(Math.max(0, Math.min(pos, view.state.doc.content.size)));
        const selection = $pos.parent.inlineContent ? TextSelection.create(view.state.doc, $pos.pos) : Selection.near($pos);
        view.dispatch(view.state.tr.setSelection(selection).scrollIntoView().setMeta('addToHistory', false));
        caretPlaced.current = true;
        if (focus) view.focus();
        revealCaret(view);
      };
      return {
        view: current,
        getDocument: () => {
          const view = current();
          return view ? flatDoc(view) : null;
        },
        setText(markdown) {
          if (!current()) return false;
          let next: PMNode;
          try {
            next = parseBody(markdown).doc;
          } catch {
            return false;
          }
          if (!fitsRichView(next)) return false;
          this.setDocument(next);
          return true;
        },
        setDocument(next) {
          const view = current();
          if (!view) return;
          if (waiting.current) {
            // A whole document set meanwhile is what the rest would have completed.
            waiting.current = false;
            view.setProps({});
          }
          const tr = replaceChangedBlocks(view.state, flatDoc(view), next);
          if (!tr) return;
          settingText.current = true;
          try {
            view.dispatch(tr);
          } finally {
            settingText.current = false;
          }
        },
        fillIn(whole) {
          const view = current();
          if (!view || !waiting.current) return false;
          const tr = restTransaction(view, flatDoc(view), whole) ?? replaceChangedBlocks(view.state, flatDoc(view), whole);
          waiting.current = false;
          keepingPaneTop(view, () => {
            settingText.current = true;
            try {
              if (tr) view.dispatch(tr);
            } finally {
              settingText.current = false;
            }
            view.setProps({});
          });
          return true;
        },
        getMarkdownText(baseline, styleSource) {
          const view = current();
          if (!view) return baseline.body;
          const doc = flatDoc(view);
          const last = lastText.current;
          if (last && last.doc === doc && last.baseline === baseline && last.styleSource === styleSource) return last.text;
          const { text } = writeBody(doc, baseline, styleOf(styleSource));
          lastText.current = { doc, baseline, styleSource, text };
          return text;
        },
        flushPendingInput() {
          const observer = (current() as unknown as { domObserver?: { flush?: () => void } } | null)?.domObserver;
          observer?.flush?.();
        },
        getCaretAnchor() {
          const view = current();
          if (!view) return null;
          try {
            const { head } = view.state.selection;
            const { node, offset } = view.domAtPos(head);
            const index = topBlockAt(view.state.doc, head);
            // The caret's block is its ancestor among the editor's or its section's children;
            // measuring in it alone keeps the cost per block.
            const block = blockElement(view, index);
            if (block?.contains(node)) return measureCaretInBlock(block, index, node, offset);
            return measureCaretAnchor(view.dom, node, offset);
          } catch {
            return null;
          }
        },
        visibleBlocks() {
          const view = current();
          if (!view) return null;
          const scroller = scrollingAncestor(view.dom);
          if (!scroller || topBlockCount(view.state.doc) === 0) return null;
          const box = scroller.getBoundingClientRect();
          const first = blockAtY(view, box.top);
          const last = blockAtY(view, box.bottom - 1);
          // The block at the top may end in the gap above the pane.
          const firstBox = blockElement(view, first)?.getBoundingClientRect();
          const start = firstBox && firstBox.bottom <= box.top && first < last ? first + 1 : first;
          return last < start ? null : { first: start, last };
        },
        selectionBlocks() {
          const view = current();
          if (!view) return null;
          const { from, to, empty } = view.state.selection;
          const doc = view.state.doc;
          const first = topBlockAt(doc, from);
          const last = empty ? first : topBlockAt(doc, Math.max(from, to - 1));
          return { first, last };
        },
        blockElement(index) {
          const view = current();
          const element = view && blockElement(view, index);
          return element && !element.classList.contains('md-hidden-block') ? element : null;
        },
        blockBox(index) {
          const view = current();
          const scroller = view && scrollingAncestor(view.dom);
          return view && scroller ? blockBox(view, blockWindow.heights, index, scroller) : null;
        },
        setMirrorBlocks(blocks) {
          const view = current();
          if (view) view.dispatch(setMirror(view.state.tr, blocks));
        },
        revealBlock(index) {
          const view = current();
          const show = view && showBlocksAround(view.state, index);
          if (show) view.dispatch(show);
          this.blockElement(index)?.scrollIntoView({ block: 'start' });
        },
        revealBlockLine(blockIndex, lineInBlock, columnInBlock, lineText, focus) {
          const view = current();
          if (!view) return;
          const doc = view.state.doc;
          const index = Math.max(0, Math.min(blockIndex, topBlockCount(doc) - 1));
          const pos = topBlockPos(doc, index);
          moveCaret(view, blockLinePosition(topBlock(doc, index), pos, lineInBlock, columnInBlock, lineText), focus);
        },
        revealAnchor(href) {
          const view = current();
          if (!view) return false;
          const pos = findAnchorHeading(view.state.doc, href);
          if (pos === null) return false;
          moveCaret(view, pos + 1, false);
          const dom = view.nodeDOM(pos);
          if (dom instanceof HTMLElement) dom.scrollIntoView({ block: 'start' });
          return true;
        },
        scrollElement() {
          const view = current();
          return view ? scrollingAncestor(view.dom) : null;
        },
        caretPlaced: () => caretPlaced.current,
        focus() {
          current()?.focus();
        },
        async captureModelSnapshots() {
          const view = current();
          return view ? captureModelSnapshots(view.dom) : new Map();
        },
        undo() {
          const view = current();
          if (view) undoCommand(view.state, view.dispatch);
        },
        redo() {
          const view = current();
          if (view) redoCommand(view.state, view.dispatch);
        },
        selectAll() {
          const view = current();
          if (view) selectAllCommand(view.state, view.dispatch);
        },
        paste(text) {
          const view = current();
          if (view && view.editable) view.pasteText(text);
        },
      };
    },
    [],
  );

  const className = ['rich-editor', props.mode === 'browse' ? 'is-browse' : '', props.className ?? ''].filter(Boolean).join(' ');
  return <div ref={hostRef} className={className} />;
}

/**
 * Scrolls the caret into the pane. The editor scrolls to its selection only while the DOM
 * selection is its own, which it is not when the caret is placed from another pane.
 */
function revealCaret(view: EditorView): void {
  const scroller = scrollingAncestor(view.dom);
  if (!scroller || scroller.clientHeight === 0) return;
  let caret: { top: number; bottom: number };
  try {
    caret = view.coordsAtPos(view.state.selection.head);
  } catch {
    return;
  }
  const box = scroller.getBoundingClientRect();
  if (caret.top >= box.top && caret.bottom <= box.bottom) return;
  scroller.scrollTop += caret.top - box.top - box.height / 3;
}

/**
 * A press below the last block in "edit" mode puts the caret into an empty last paragraph,
 * appending one when the document does not end with one.
 */
function clickBelowLastBlock(view: EditorView, event: MouseEvent, editable: boolean): boolean {
  if (!editable || event.button !== 0 || event.target !== view.dom) return false;
  const { doc } = view.state;
  const count = topBlockCount(doc);
  // Below a hidden last block is not below the document: the press fell between shown blocks.
  if (!isBlockShown(view.state, count - 1)) return false;
  const last = blockElement(view, count - 1);
  if (last && event.clientY <= last.getBoundingClientRect().bottom) return false;
  event.preventDefault();
  const lastNode = topBlock(doc, count - 1);
  // The end of the last block's parent (its section, in a long document).
  const end = toViewPos(doc, toFlatPos(doc, doc.content.size), -1);
  let tr = view.state.tr;
  let caret: number;
  if (lastNode.type === markdownSchema.nodes.paragraph && lastNode.content.size === 0) {
    caret = end - 1;
  } else {
    tr = tr.insert(end, markdownSchema.nodes.paragraph.create());
    caret = end + 1;
  }
  tr.setSelection(TextSelection.create(tr.doc, caret)).scrollIntoView();
  view.dispatch(tr);
  view.focus();
  return true;
}

/** The rich editor component (see `RichEditorProps` and `RichEditorHandle`). */
export const RichEditor = memo(forwardRef(RichEditorImpl));
