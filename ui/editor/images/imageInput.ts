/**
 * New images in the rich editor: pasted or dropped image files are stored (by the shell: beside
 * the document, or as data when it cannot be) and inserted as image nodes where they were pasted
 * or dropped. Storing is asynchronous, so the place is tracked through every edit made meanwhile.
 */

import { Fragment, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { markdownSchema } from '../../markdown/index';
import { altTextOf } from './imageBytes';

export interface ImageInputServices {
  /** Stores a new image and answers the source to insert (a relative path, or a data URL). */
  storeImage(file: File): Promise<string>;
  /** The system clipboard's image as a file, for pastes the web view could not read; null when none. */
  readClipboardImage(): Promise<File | null>;
}

interface Range {
  from: number;
  to: number;
}

type Meta = { add: number; range: Range } | { remove: number };

const key = new PluginKey<Map<number, Range>>('imageInput');
let nextId = 1;

/** The image files among clipboard or drag data. */
export function imageFilesOf(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files = Array.from(data.files ?? []);
  if (files.length === 0) {
    for (const item of Array.from(data.items ?? [])) {
      const file = item.kind === 'file' ? item.getAsFile() : null;
      if (file) files.push(file);
    }
  }
  return files.filter((file) => file.type.startsWith('image/'));
}

/** True when a paste event carries nothing at all: the web view could not read the system clipboard. */
const carriesNothing = (data: DataTransfer | null) =>
  !!data && data.files.length === 0 && data.items.length === 0 && data.types.length === 0;

function track(view: EditorView, range: Range): number {
  const id = nextId++;
  view.dispatch(view.state.tr.setMeta(key, { add: id, range } satisfies Meta).setMeta('addToHistory', false));
  return id;
}

function take(view: EditorView, id: number): Range | null {
  const range = key.getState(view.state)?.get(id) ?? null;
  view.dispatch(view.state.tr.setMeta(key, { remove: id } satisfies Meta).setMeta('addToHistory', false));
  return range;
}

/** Image nodes for `sources`, one blank between two. */
function imageNodes(images: readonly { src: string; alt: string }[]): PMNode[] {
  const nodes: PMNode[] = [];
  for (const [i, image] of images.entries()) {
    if (i > 0) nodes.push(markdownSchema.text(' '));
    nodes.push(markdownSchema.nodes.image.create({ src: image.src, alt: image.alt, title: null }));
  }
  return nodes;
}

/**
 * Inserts images with the given sources over `range` (the selection when null) in one step and
 * scrolls them into view; answers the number inserted (0 when the editor went away).
 */
export function insertImages(view: EditorView, images: readonly { src: string; alt: string }[], range: Range | null = null): number {
  if (images.length === 0) return 0;
  const { from, to } = range ?? view.state.selection;
  const tr = view.state.tr.replaceWith(from, to, Fragment.from(imageNodes(images)));
  const after = tr.mapping.map(to);
  tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after, tr.doc.content.size)), 1)).scrollIntoView();
  view.dispatch(tr);
  return images.length;
}

/**
 * Stores `files` one after the other and inserts them over `range` (the selection when null), at
 * the place the range moved to through the edits made while they were stored.
 */
export async function insertImageFiles(view: EditorView, services: ImageInputServices, files: readonly File[], range: Range | null = null): Promise<number> {
  if (files.length === 0 || view.isDestroyed) return 0;
  const id = track(view, range ?? { from: view.state.selection.from, to: view.state.selection.to });
  const images: { src: string; alt: string }[] = [];
  try {
    for (const file of files) images.push({ src: await services.storeImage(file), alt: altTextOf(file.name) });
  } catch {
    images.length = 0;
  }
  if (view.isDestroyed) return 0;
  const at = take(view, id);
  return at && view.editable ? insertImages(view, images, at) : 0;
}

/** The drop position of a pointer event, or null outside the document. */
export function dropPosition(view: EditorView, x: number, y: number): number | null {
  return view.posAtCoords({ left: x, top: y })?.pos ?? null;
}

/** The paste and drop handling of image files; before the editor's other paste handling. */
export function imageInputPlugin(services: ImageInputServices): Plugin {
  const handled = new WeakSet<Event>();
  return new Plugin<Map<number, Range>>({
    key,
    state: {
      init: () => new Map(),
      apply(tr, ranges: Map<number, Range>, _old: EditorState) {
        const meta = tr.getMeta(key) as Meta | undefined;
        if (!tr.docChanged && !meta) return ranges;
        const next = new Map<number, Range>();
        for (const [id, range] of ranges) next.set(id, { from: tr.mapping.map(range.from, -1), to: tr.mapping.map(range.to, 1) });
        if (meta && 'add' in meta) next.set(meta.add, meta.range);
        if (meta && 'remove' in meta) next.delete(meta.remove);
        return next;
      },
    },
    props: {
      handlePaste(view, event) {
        if (!view.editable || handled.has(event)) return false;
        const data = event.clipboardData;
        const files = imageFilesOf(data);
        if (files.length > 0) {
          handled.add(event);
          event.preventDefault();
          void insertImageFiles(view, services, files);
          return true;
        }
        if (!carriesNothing(data)) return false;
        handled.add(event);
        const range = { from: view.state.selection.from, to: view.state.selection.to };
        void services.readClipboardImage().then((file) => (file ? insertImageFiles(view, services, [file], range) : 0));
        return true;
      },
      handleDrop(view, event, _slice, moved) {
        if (moved || !view.editable) return false;
        const files = imageFilesOf(event.dataTransfer);
        if (files.length === 0) return false;
        event.preventDefault();
        const pos = dropPosition(view, event.clientX, event.clientY) ?? view.state.selection.from;
        void insertImageFiles(view, services, files, { from: pos, to: pos });
        return true;
      },
    },
  });
}
