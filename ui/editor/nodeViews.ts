// Editor rendering of markdownSchema: the schema has no DOM rules, so every
// node and mark is drawn by a view here. The rich blocks (code, formulas,
// images, HTML blocks) have views of their own in ./blocks, tables in ./table.
import type { Node as PMNode, Mark } from 'prosemirror-model';
import type { EditorView, NodeView, MarkView, NodeViewConstructor, MarkViewConstructor } from 'prosemirror-view';
import { rawPreviewOf, type RawPreview } from '../markdown/schema';
import { sanitizeHtml } from '../markdown/sanitize';
import { applyLinkTarget, type Translate } from './linkTarget';
import { calloutIcon, calloutDisplayName } from './calloutIcons';
import {
  codeBlockView,
  htmlBlockView,
  imageView,
  mathBlockView,
  mathInlineView,
  standaloneBlockServices,
  type BlockServices,
  type BlockViewOptions,
} from './blocks/index';
import { element, viewOwnsMutation } from './blocks/viewKit';
import { tableView } from './table/tableView';

export interface ViewOptions {
  /** Message lookup ("task.toggle", "preview.rawHint", …). */
  t: Translate;
  /** Renderer, highlighter and loaders of the rich blocks (standalone ones when absent). */
  blocks?: BlockServices;
  /** Subscribes to "render every preview again" (theme, engines, model switch). */
  onPreviewRefresh?(listener: () => void): () => void;
}

/** The class of the editable root element. */
export const EDITOR_CLASS = 'md-editor';

type GetPos = () => number | undefined;

/** A view whose content sits directly in its element; rebuilt when `same` says the node changed shape. */
function simpleView(
  make: (node: PMNode) => { dom: HTMLElement; contentDOM?: HTMLElement | null },
  same: (a: PMNode, b: PMNode) => boolean = () => true,
): NodeViewConstructor {
  return (initial) => {
    let current = initial;
    const { dom, contentDOM } = make(initial);
    const view: NodeView = {
      dom,
      contentDOM: contentDOM ?? undefined,
      update(node) {
        if (node.type !== current.type || !same(current, node)) return false;
        current = node;
        return true;
      },
      ignoreMutation: viewOwnsMutation(dom, contentDOM),
    };
    return view;
  };
}

const clampLevel = (level: unknown) => Math.min(6, Math.max(1, Math.floor(Number(level)) || 1));

function headingView(): NodeViewConstructor {
  return simpleView(
    (node) => {
      const dom = element(`h${clampLevel(node.attrs.level)}` as 'h1', 'md-heading');
      return { dom, contentDOM: dom };
    },
    (a, b) => clampLevel(a.attrs.level) === clampLevel(b.attrs.level),
  );
}

function calloutTitle(node: PMNode): string {
  if (node.attrs.title) return String(node.attrs.title);
  return calloutDisplayName(String(node.attrs.name || 'note'));
}

function calloutView(): NodeViewConstructor {
  return simpleView(
    (node) => {
      const name = String(node.attrs.name || 'info');
      if (node.attrs.syntax !== 'quote') {
        const dom = element('div', `md-callout md-callout-${name}`);
        return { dom, contentDOM: dom };
      }
      const dom = element('div', `md-callout md-callout-quote md-callout-${name}`);
      const head = element('div', 'md-callout-head');
      head.contentEditable = 'false';
      const icon = element('span', 'md-callout-icon');
      icon.innerHTML = calloutIcon(name);
      const title = element('span', 'md-callout-title');
      title.textContent = calloutTitle(node);
      head.append(icon, title);
      const fold = node.attrs.fold;
      if (fold === 'open' || fold === 'closed') {
        const toggle = element('span', 'md-callout-toggle');
        const show = () => (toggle.textContent = dom.classList.contains('is-collapsed') ? '▸' : '▾');
        if (fold === 'closed') dom.classList.add('is-collapsed');
        show();
        head.append(toggle);
        // Folding is a view state: the document and its Markdown stay as they are.
        head.addEventListener('mousedown', (event) => {
          event.preventDefault();
          dom.classList.toggle('is-collapsed');
          show();
        });
      }
      const body = element('div', 'md-callout-body');
      dom.append(head, body);
      return { dom, contentDOM: body };
    },
    (a, b) =>
      a.attrs.syntax === b.attrs.syntax &&
      a.attrs.name === b.attrs.name &&
      a.attrs.title === b.attrs.title &&
      a.attrs.fold === b.attrs.fold,
  );
}

function detailsView(): NodeViewConstructor {
  return simpleView(
    (node) => {
      const dom = element('details', 'md-details');
      dom.open = node.attrs.open === true;
      const summary = element('summary', 'md-details-summary');
      summary.contentEditable = 'false';
      // Opening and closing is the element's state only, never the `open` attribute.
      summary.addEventListener('mousedown', (event) => event.preventDefault());
      summary.addEventListener('click', (event) => {
        event.preventDefault();
        dom.open = !dom.open;
      });
      const html = sanitizeHtml(String(node.attrs.summary), 'inline');
      if (html !== null) summary.innerHTML = html;
      else summary.textContent = String(node.attrs.summary);
      const body = element('div', 'md-details-body');
      dom.append(summary, body);
      return { dom, contentDOM: body };
    },
    (a, b) => a.attrs.summary === b.attrs.summary && a.attrs.open === b.attrs.open,
  );
}

function listView(): NodeViewConstructor {
  return simpleView(
    (node) => {
      const ordered = node.attrs.kind === 'ordered';
      const dom = element(ordered ? 'ol' : 'ul', 'md-list');
      if (ordered) dom.setAttribute('start', String(Number(node.attrs.start) || 1));
      return { dom, contentDOM: dom };
    },
    (a, b) => a.attrs.kind === b.attrs.kind && a.attrs.start === b.attrs.start,
  );
}

function listItemView(options: ViewOptions): NodeViewConstructor {
  return (initial, view: EditorView, getPos: GetPos) => {
    let current = initial;
    const dom = element('li', 'md-listItem');
    const content = element('div', 'md-list-content');
    let box: HTMLInputElement | null = null;
    const render = (node: PMNode) => {
      const task = typeof node.attrs.checked === 'boolean';
      dom.classList.toggle('md-listItem-task', task);
      dom.classList.toggle('md-listItem-aligned', node.attrs.aligned === true);
      if (task && !box) {
        box = element('input', 'md-task');
        box.type = 'checkbox';
        box.contentEditable = 'false';
        box.setAttribute('aria-label', options.t('task.toggle'));
        box.title = options.t('task.toggle');
        box.addEventListener('mousedown', (event) => event.preventDefault());
        box.addEventListener('click', (event) => {
          event.preventDefault();
          const pos = getPos();
          if (pos === undefined || !view.editable) return;
          view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...current.attrs, checked: current.attrs.checked !== true }));
        });
        dom.prepend(box);
      } else if (!task && box) {
        box.remove();
        box = null;
      }
      if (box) {
        box.checked = node.attrs.checked === true;
        box.disabled = !view.editable;
      }
    };
    dom.append(content);
    render(initial);
    return {
      dom,
      contentDOM: content,
      update(node) {
        if (node.type !== current.type) return false;
        current = node;
        render(node);
        return true;
      },
      stopEvent: (event) => event.target === box,
      ignoreMutation: viewOwnsMutation(dom, content),
    };
  };
}

function cellView(tag: 'td' | 'th', className: string): NodeViewConstructor {
  return simpleView(
    (node) => {
      const dom = element(tag, className);
      if (['left', 'center', 'right'].includes(node.attrs.align)) dom.style.textAlign = node.attrs.align;
      return { dom, contentDOM: dom };
    },
    (a, b) => a.attrs.align === b.attrs.align,
  );
}

const sameAttrs = (a: PMNode, b: PMNode) => a.sameMarkup(b);

/** The raw view of Markdown kept as source, chosen by its preview kind. */
function rawView(block: boolean, options: ViewOptions): NodeViewConstructor {
  const { t } = options;
  return simpleView((node) => {
    const value = String(node.attrs.value);
    const preview: RawPreview | null = rawPreviewOf(node.attrs.preview);
    const plain = () => {
      const dom = element(block ? 'div' : 'span', 'md-raw');
      dom.textContent = value;
      dom.title = t('preview.rawHint');
      return dom;
    };
    let dom: HTMLElement;
    switch (preview?.kind) {
      case 'link': {
        dom = element('a', 'md-raw md-raw-link');
        dom.textContent = preview.text || preview.href;
        applyLinkTarget(dom, preview.href, preview.title, t);
        break;
      }
      case 'footnote': {
        dom = element('sup', 'md-raw md-footnote-ref');
        dom.textContent = `[${preview.number ?? preview.label}]`;
        dom.title = t('preview.footnote', { label: preview.label });
        break;
      }
      case 'footnote-definition': {
        dom = element('div', 'md-raw md-footnote');
        const mark = element('sup', '');
        mark.textContent = String(preview.number ?? preview.label);
        const text = element('span', '');
        text.textContent = preview.text;
        dom.append(mark, text);
        break;
      }
      case 'html': {
        const html = sanitizeHtml(preview.html, 'inline');
        if (html === null) {
          dom = plain();
          break;
        }
        dom = element('span', 'md-html-inline');
        dom.innerHTML = html;
        dom.title = t('preview.htmlHint');
        break;
      }
      default:
        dom = plain();
    }
    dom.contentEditable = 'false';
    return { dom };
  }, sameAttrs);
}

function blockViewOptions(options: ViewOptions): BlockViewOptions {
  return {
    t: options.t,
    services: options.blocks ?? standaloneBlockServices(options.t),
    onPreviewRefresh: options.onPreviewRefresh ?? (() => () => undefined),
  };
}

/** Raw nodes by preview kind: image chips and HTML blocks have views of their own. */
function rawByPreviewKind(block: boolean, options: ViewOptions, blocks: BlockViewOptions): NodeViewConstructor {
  const raw = rawView(block, options);
  const image = imageView(blocks);
  const html = htmlBlockView(blocks);
  return (node, view, getPos, decorations, inner) => {
    const kind = rawPreviewOf(node.attrs.preview)?.kind;
    if (kind === 'image') return image(node, view, getPos, decorations, inner);
    if (kind === 'html' && block) return html(node, view, getPos, decorations, inner);
    return raw(node, view, getPos, decorations, inner);
  };
}

/** The node views of every markdownSchema node. */
export function markdownNodeViews(options: ViewOptions): Record<string, NodeViewConstructor> {
  const contentIn = (tag: keyof HTMLElementTagNameMap, className: string) =>
    simpleView(() => {
      const dom = element(tag, className);
      return { dom, contentDOM: dom };
    });
  const leaf = (tag: keyof HTMLElementTagNameMap, className: string) => simpleView(() => ({ dom: element(tag, className) }));
  const blocks = blockViewOptions(options);
  return {
    paragraph: contentIn('p', 'md-paragraph'),
    heading: headingView(),
    blockquote: contentIn('blockquote', 'md-blockquote'),
    callout: calloutView(),
    detailsBlock: detailsView(),
    list: listView(),
    listItem: listItemView(options),
    codeBlock: codeBlockView(blocks),
    horizontalRule: leaf('hr', 'md-horizontalRule'),
    hardBreak: leaf('br', 'md-hardBreak'),
    image: imageView(blocks),
    table: tableView(options.t),
    tableRow: contentIn('tr', 'md-tableRow'),
    tableCell: cellView('td', 'md-tableCell'),
    tableHeader: cellView('th', 'md-tableHeader'),
    rawBlock: rawByPreviewKind(true, options, blocks),
    rawInline: rawByPreviewKind(false, options, blocks),
    mathBlock: mathBlockView(blocks),
    mathInline: mathInlineView(blocks),
  };
}

/** The mark views of every markdownSchema mark. */
export function markdownMarkViews(options: ViewOptions): Record<string, MarkViewConstructor> {
  const tagged = (tag: keyof HTMLElementTagNameMap): MarkViewConstructor => () => {
    const dom = document.createElement(tag);
    return { dom } satisfies MarkView;
  };
  return {
    font: (mark: Mark) => {
      const dom = document.createElement('span');
      if (mark.attrs.style) dom.setAttribute('style', String(mark.attrs.style));
      return { dom };
    },
    em: tagged('em'),
    strong: tagged('strong'),
    code: tagged('code'),
    strike: tagged('s'),
    underline: tagged('u'),
    link: (mark: Mark) => {
      const dom = document.createElement('a');
      applyLinkTarget(dom, String(mark.attrs.href), mark.attrs.title ?? null, options.t);
      return { dom };
    },
  };
}

/** Editor props that render markdownSchema documents: node views, mark views and the root class. */
export function markdownViewProps(options: ViewOptions) {
  return {
    nodeViews: markdownNodeViews(options),
    markViews: markdownMarkViews(options),
    attributes: { class: EDITOR_CLASS },
  };
}
