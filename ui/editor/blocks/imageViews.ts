/**
 * Image views: `image` nodes and raw image chips (reference images and HTML img tags kept as
 * raw source). The picture loads through the image loader; a press in an editable editor opens
 * the source box, whose text is read back by the rules of each kind.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { TextSelection, type Transaction } from 'prosemirror-state';
import type { EditorView, NodeView, NodeViewConstructor } from 'prosemirror-view';

import { readImageTag } from '../../markdown/sanitize';
import { rawPreviewOf } from '../../markdown/schema';
import { imageMarkdown, readInlineImage, readReferenceImage, referenceLabel } from './imageText';
import { SourceBoxSlot } from './sourceBox';
import { element, isPlainLeftPress, type BlockViewOptions } from './viewKit';

type GetPos = () => number | undefined;

interface Shown {
  src: string;
  alt: string;
  title: string | null;
}

function shownImage(node: PMNode): Shown {
  if (node.type.name === 'image') {
    return { src: String(node.attrs.src), alt: String(node.attrs.alt), title: node.attrs.title ? String(node.attrs.title) : null };
  }
  const preview = rawPreviewOf(node.attrs.preview);
  if (preview?.kind === 'image') return { src: preview.src, alt: preview.alt, title: preview.title };
  return { src: '', alt: '', title: null };
}

/** The transaction a chip's submitted text makes, null when refused, or 'same' when unchanged. */
function applyChipText(node: PMNode, pos: number, text: string, tr: Transaction): Transaction | null | 'same' {
  const schema = tr.doc.type.schema;
  if (text === String(node.attrs.value).trim()) return 'same';
  const inline = readInlineImage(text);
  if (inline) {
    const image = schema.nodes.image.create({ src: inline.src, alt: inline.alt, title: inline.title }, null, node.marks);
    const replacement = node.type.name === 'rawBlock' ? schema.nodes.paragraph.create(null, image) : image;
    return tr.replaceWith(pos, pos + node.nodeSize, replacement);
  }
  const tag = readImageTag(text);
  if (tag) return tr.setNodeMarkup(pos, undefined, { ...node.attrs, value: text, preview: { kind: 'image', ...tag } });
  const reference = readReferenceImage(text);
  const current = readReferenceImage(String(node.attrs.value));
  const preview = rawPreviewOf(node.attrs.preview);
  if (reference && current && preview?.kind === 'image' && referenceLabel(reference) === referenceLabel(current)) {
    return tr.setNodeMarkup(pos, undefined, { ...node.attrs, value: text, preview: { ...preview, alt: reference.alt } });
  }
  return null;
}

/** The transaction an image node's submitted text makes, null when refused, or 'same' when unchanged. */
function applyImageText(node: PMNode, pos: number, text: string, tr: Transaction): Transaction | null | 'same' {
  const read = readInlineImage(text);
  if (!read) return null;
  const { src, alt, title } = node.attrs;
  if (read.src === src && read.alt === alt && (read.title ?? null) === (title ?? null)) return 'same';
  return tr.setNodeMarkup(pos, undefined, { ...node.attrs, src: read.src, alt: read.alt, title: read.title });
}

export function imageView(options: BlockViewOptions): NodeViewConstructor {
  const { t, services } = options;
  return (initial, view: EditorView, getPos: GetPos): NodeView => {
    let node = initial;
    const chip = node.type.name !== 'image';
    const dom = element('span', chip ? `md-image-wrap md-raw-image-wrap md-${node.type.name}` : 'md-image-wrap');
    dom.contentEditable = 'false';
    const img = element('img', chip ? 'md-raw md-raw-image' : 'md-image');
    img.referrerPolicy = 'no-referrer';
    img.draggable = false;
    const fallback = element('span', 'md-image-fallback');
    dom.append(img, fallback);
    let shownSrc: string | null = null;
    let loads = 0;
    const slot = new SourceBoxSlot(dom, () => view.focus());

    img.addEventListener('error', () => dom.classList.add('is-broken'));
    img.addEventListener('load', () => dom.classList.remove('is-broken'));

    const render = () => {
      const shown = shownImage(node);
      img.alt = shown.alt;
      if (shown.title) img.title = shown.title;
      else img.removeAttribute('title');
      img.dataset.src = shown.src;
      fallback.textContent = shown.alt || shown.src;
      if (shown.src === shownSrc) return;
      shownSrc = shown.src;
      const mine = ++loads;
      dom.classList.remove('is-broken');
      if (!shown.src) {
        img.removeAttribute('src');
        dom.classList.add('is-broken');
        return;
      }
      // A result for an older source is ignored.
      void services.imageUrl(shown.src).then((url) => {
        if (mine === loads) img.src = url;
      });
    };

    const apply = (text: string, by: 'enter' | 'blur'): true | string => {
      const trimmed = text.trim();
      const refused = () => (readReferenceImage(trimmed) ? t('image.invalidReference') : t('image.invalidSource'));
      if (!trimmed) return refused();
      const pos = getPos();
      if (pos === undefined) {
        slot.close();
        return true;
      }
      const tr = chip ? applyChipText(node, pos, trimmed, view.state.tr) : applyImageText(node, pos, trimmed, view.state.tr);
      if (tr === null) return refused();
      slot.close();
      if (tr === 'same') return true;
      if (by === 'enter') {
        const after = tr.mapping.map(pos + node.nodeSize);
        tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after, tr.doc.content.size)), 1));
      }
      view.dispatch(tr);
      if (by === 'enter') view.focus();
      return true;
    };

    const openBox = () => {
      const shown = shownImage(node);
      slot.open({
        multiline: false,
        className: 'md-image-source',
        label: t('image.editSource'),
        value: chip ? String(node.attrs.value) : imageMarkdown(shown.src, shown.alt, shown.title),
        widthChars: [12, 80],
        apply,
      });
    };

    dom.addEventListener('mousedown', (event) => {
      if (slot.isOpen || !view.editable || !isPlainLeftPress(event)) return;
      event.preventDefault();
      openBox();
    });
    render();

    return {
      dom,
      update(next) {
        if (next.type !== node.type) return false;
        // A chip whose preview stopped being an image is drawn by another view.
        if (chip && rawPreviewOf(next.attrs.preview)?.kind !== 'image') return false;
        node = next;
        render();
        return true;
      },
      stopEvent: (event) => slot.contains(event.target) || (event.type === 'mousedown' && view.editable),
      ignoreMutation: () => true,
    };
  };
}
