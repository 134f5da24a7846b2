/**
 * The block drag handle: while the pointer is over the editable rich view, a handle ("⠿") stands
 * left of the top-level block under it; dragging the handle shows a drop line between blocks and
 * releasing it moves the block there as one undoable step. Blocks are found among the displayed
 * ones only (a long document shows a window of them), by their boxes, with a binary search; they
 * are the top-level blocks of the sections module (a long document holds them in sections).
 */

import { Plugin, Selection, type Command, type EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { blockElement, shownBlocks } from './blockWindow';
import { topBlock, topBlockCount, topBlockPos } from './sections';

export const HANDLE_CLASS = 'block-drag-handle';
export const DROP_LINE_CLASS = 'block-drop-line';
export const EDITOR_DRAGGING_CLASS = 'is-block-dragging';

/** How long the handle stays after the pointer left the editor, so that it can reach the handle. */
const HIDE_DELAY_MS = 160;
/** The handle's place against its block: below the block's top, left of its left edge, and the least distance from the host's left edge. */
const HANDLE_DROP = 2;
const HANDLE_INSET = 26;
const HANDLE_MIN_LEFT = 2;

/**
 * Moves top-level block `index` to `boundary` (before block `boundary`; the block count means the
 * end): the block is deleted, then inserted at the boundary's mapped position, and the caret goes
 * to its start. Refused when the block would stay where it is (its own index or the next).
 */
export function moveTopBlock(index: number, boundary: number): Command {
  return (state, dispatch) => {
    const doc = state.doc;
    const count = topBlockCount(doc);
    if (index < 0 || index >= count || boundary < 0 || boundary > count || boundary === index || boundary === index + 1) return false;
    if (dispatch) {
      const node = topBlock(doc, index);
      const from = topBlockPos(doc, index);
      // The end of the last block rather than the content's end: the boundary must lie where blocks are.
      const target = boundary < count ? topBlockPos(doc, boundary) : topBlockPos(doc, count - 1) + topBlock(doc, count - 1).nodeSize;
      // A block alone in its section takes the section with it (an emptied one would get a new block).
      const $from = doc.resolve(from);
      const alone = $from.depth > 0 && $from.parent.childCount === 1;
      const tr = alone ? state.tr.delete($from.before(), $from.after()) : state.tr.delete(from, from + node.nodeSize);
      const at = tr.mapping.map(target);
      tr.insert(at, node);
      tr.setSelection(Selection.near(tr.doc.resolve(at + 1)));
      dispatch(tr);
    }
    return true;
  };
}

/** The first index in `from`..`to` for which `test` holds (it holds for every index after one that passes), or `to`. */
function firstWhere(from: number, to: number, test: (index: number) => boolean): number {
  let low = from;
  let high = to;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (test(mid)) high = mid;
    else low = mid + 1;
  }
  return low;
}

interface Box {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

/** The displayed top-level blocks of `view`, with their boxes read on demand. */
function displayedBlocks(view: EditorView) {
  const count = topBlockCount(view.state.doc);
  const range = shownBlocks(view.state) ?? { from: 0, to: count };
  const box = (index: number): Box | null => {
    const rect = blockElement(view, index)?.getBoundingClientRect();
    return rect && rect.height + rect.width > 0 ? { top: rect.top, bottom: rect.bottom, left: rect.left, width: rect.width } : null;
  };
  return { from: range.from, to: Math.min(range.to, count), count, box };
}

/**
 * The top-level block at client offset `y`: the one whose box holds it; between two, the nearer;
 * above the first displayed block, that one; below the last, that one. Null when none is displayed.
 */
export function blockAtY(view: EditorView, y: number): number | null {
  const { from, to, box } = displayedBlocks(view);
  if (from >= to) return null;
  const below = firstWhere(from, to, (i) => (box(i)?.bottom ?? Infinity) > y);
  if (below === to) return to - 1;
  const at = box(below);
  if (below === from || !at || at.top <= y) return below;
  const above = box(below - 1);
  return above && y - above.bottom < at.top - y ? below - 1 : below;
}

/** The drop boundary for client offset `y`: the first block whose vertical middle lies below it, or the end. */
export function dropBoundaryAtY(view: EditorView, y: number): number {
  const { from, to, count, box } = displayedBlocks(view);
  const first = firstWhere(from, to, (i) => {
    const b = box(i);
    return !b || (b.top + b.bottom) / 2 > y;
  });
  return first === to && to === count ? count : first;
}

/** The handle, the drop line and the pointer work of one editor. */
class BlockHandleView {
  private readonly handle = document.createElement('div');
  private readonly dropLine = document.createElement('div');
  private readonly host: HTMLElement | null;
  /** The block the handle stands at, or null while it is hidden. */
  private block: number | null = null;
  private drag: { index: number; boundary: number | null; pointer: number } | null = null;
  private hideTimer: ReturnType<typeof setTimeout> | null = null;
  private frame = 0;
  private lastY = 0;

  constructor(private readonly view: EditorView) {
    this.host = view.dom.parentElement;
    this.handle.className = HANDLE_CLASS;
    this.handle.textContent = '⠿';
    this.handle.setAttribute('aria-hidden', 'true');
    this.handle.draggable = false;
    this.dropLine.className = DROP_LINE_CLASS;
    this.dropLine.setAttribute('aria-hidden', 'true');
    this.host?.append(this.handle, this.dropLine);
    view.dom.addEventListener('mousemove', this.onEditorMove);
    view.dom.addEventListener('mouseenter', this.cancelHide);
    view.dom.addEventListener('mouseleave', this.hideSoon);
    this.handle.addEventListener('mouseenter', this.cancelHide);
    this.handle.addEventListener('mouseleave', this.hideSoon);
    this.handle.addEventListener('pointerdown', this.onPress);
    this.handle.addEventListener('pointermove', this.onDragMove);
    this.handle.addEventListener('pointerup', this.onRelease);
    this.handle.addEventListener('pointercancel', this.cancelDrag);
    this.handle.addEventListener('lostpointercapture', this.cancelDrag);
    window.addEventListener('scroll', this.onScroll, true);
    window.addEventListener('resize', this.hide);
    window.addEventListener('keydown', this.onKey, true);
  }

  update(view: EditorView, previous: EditorState): void {
    const changed = view.state.doc !== previous.doc;
    // A change under a drag (another pane's edit) makes its block index stale: the drag ends.
    if (this.drag && changed) this.endDrag();
    if (this.drag) return;
    // Typing hides it (the next pointer move shows it again): no box is read for a key.
    if (!view.editable || changed) this.hide();
  }

  destroy(): void {
    this.clearTimers();
    this.handle.remove();
    this.dropLine.remove();
    this.view.dom.removeEventListener('mousemove', this.onEditorMove);
    this.view.dom.removeEventListener('mouseenter', this.cancelHide);
    this.view.dom.removeEventListener('mouseleave', this.hideSoon);
    window.removeEventListener('scroll', this.onScroll, true);
    window.removeEventListener('resize', this.hide);
    window.removeEventListener('keydown', this.onKey, true);
  }

  private readonly onEditorMove = (event: MouseEvent) => {
    if (this.drag || !this.view.editable) return;
    this.cancelHide();
    this.lastY = event.clientY;
    if (!this.frame) {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.showAt(this.lastY);
      });
    }
  };

  /** Puts the handle at the block under client offset `y`. */
  private showAt(y: number): void {
    const index = this.host && this.view.editable ? blockAtY(this.view, y) : null;
    const box = index === null ? null : blockElement(this.view, index)?.getBoundingClientRect();
    if (index === null || !box || !this.host) return this.hide();
    const origin = this.host.getBoundingClientRect();
    this.block = index;
    this.handle.style.top = `${box.top - origin.top + HANDLE_DROP}px`;
    this.handle.style.left = `${Math.max(HANDLE_MIN_LEFT, box.left - origin.left - HANDLE_INSET)}px`;
    this.handle.classList.add('is-visible');
  }

  private readonly hide = () => {
    if (this.drag) return;
    this.clearTimers();
    this.block = null;
    this.handle.classList.remove('is-visible');
  };

  private readonly hideSoon = () => {
    if (this.drag || this.block === null) return;
    if (this.hideTimer) clearTimeout(this.hideTimer);
    this.hideTimer = setTimeout(this.hide, HIDE_DELAY_MS);
  };

  private readonly cancelHide = () => {
    if (this.hideTimer) clearTimeout(this.hideTimer);
    this.hideTimer = null;
  };

  private clearTimers(): void {
    this.cancelHide();
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  private readonly onScroll = () => {
    if (this.drag) this.showDropLine(this.lastY);
    else this.hide();
  };

  private readonly onPress = (event: PointerEvent) => {
    if (event.button !== 0 || this.block === null || !this.view.editable) return;
    event.preventDefault();
    this.cancelHide();
    this.handle.setPointerCapture(event.pointerId);
    this.drag = { index: this.block, boundary: null, pointer: event.pointerId };
    this.lastY = event.clientY;
    this.handle.classList.add('is-dragging');
    this.view.dom.classList.add(EDITOR_DRAGGING_CLASS);
  };

  private readonly onDragMove = (event: PointerEvent) => {
    if (!this.drag || event.pointerId !== this.drag.pointer) return;
    this.lastY = event.clientY;
    this.showDropLine(event.clientY);
  };

  /** The drop line at the boundary for client offset `y`; hidden where a drop would change nothing. */
  private showDropLine(y: number): void {
    const drag = this.drag;
    if (!drag || !this.host) return;
    const boundary = dropBoundaryAtY(this.view, y);
    const count = topBlockCount(this.view.state.doc);
    const moves = boundary !== drag.index && boundary !== drag.index + 1;
    const edge = boundary < count ? blockElement(this.view, boundary) : blockElement(this.view, count - 1);
    const box = edge?.getBoundingClientRect();
    drag.boundary = moves && box ? boundary : null;
    if (drag.boundary === null || !box) {
      this.dropLine.classList.remove('is-visible');
      return;
    }
    const origin = this.host.getBoundingClientRect();
    this.dropLine.style.top = `${(boundary < count ? box.top : box.bottom) - origin.top}px`;
    this.dropLine.style.left = `${box.left - origin.left}px`;
    this.dropLine.style.width = `${box.width}px`;
    this.dropLine.classList.add('is-visible');
  }

  private readonly onRelease = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointer) return;
    this.endDrag();
    if (drag.boundary !== null) {
      moveTopBlock(drag.index, drag.boundary)(this.view.state, this.view.dispatch);
      this.view.focus();
    }
    this.hide();
  };

  private readonly cancelDrag = () => {
    if (this.drag) this.endDrag();
  };

  private readonly onKey = (event: KeyboardEvent) => {
    if (!this.drag || event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    const pointer = this.drag.pointer;
    this.endDrag();
    if (this.handle.hasPointerCapture(pointer)) this.handle.releasePointerCapture(pointer);
  };

  private endDrag(): void {
    this.drag = null;
    this.handle.classList.remove('is-dragging');
    this.view.dom.classList.remove(EDITOR_DRAGGING_CLASS);
    this.dropLine.classList.remove('is-visible');
  }
}

export function blockHandlePlugin(): Plugin {
  return new Plugin({ view: (view) => new BlockHandleView(view) });
}
