/**
 * The HTML block view: a raw block whose HTML passes the sanitiser is shown rebuilt (images
 * through the image loader, 3D models behind the model switch with their tool bar); a press
 * opens the source box. HTML the sanitiser now refuses shows its source as a raw block.
 */

import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView, NodeView, NodeViewConstructor } from 'prosemirror-view';

import { readImageTag, sanitizeHtml } from '../../markdown/sanitize';
import { rawPreviewOf, type RawPreview } from '../../markdown/schema';
import { isWebSource } from './imagePaths';
import { modelPicture, type ModelElement, type PictureOptions } from './modelPicture';
import { rewriteModelSources } from './modelSources';
import type { ModelActions } from './services';
import { SourceBoxSlot } from './sourceBox';
import { element, isPlainLeftPress, type BlockViewOptions } from './viewKit';

type GetPos = () => number | undefined;

let modelElement: Promise<unknown> | null = null;
/** Loads the model element once (it registers itself as "model-viewer"). */
function loadModelElement(): Promise<unknown> {
  modelElement ??= import('@google/model-viewer').catch((error: unknown) => {
    modelElement = null;
    throw error;
  });
  return modelElement;
}

const ICON = (body: string) =>
  `<svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

/** How long "To Image" waits for a loaded model's first frame before it reports that it has none. */
const FIRST_FRAME_WAIT_MS = 5000;

type ToolAction = 'relative' | 'absolute' | 'inline' | 'save' | 'image';

const TOOLS: readonly (readonly [ToolAction, string, string] | 'separator')[] = [
  ['relative', 'model.toRelative', ICON('<path d="M3 13V9a3 3 0 0 1 3-3h7"/><path d="M10 3l3 3-3 3"/>')],
  ['absolute', 'model.toAbsolute', ICON('<path d="M3 3v10h10"/><path d="M6 10l7-7"/><path d="M8 3h5v5"/>')],
  ['inline', 'model.toInline', ICON('<rect x="2.5" y="3" width="11" height="10" rx="1.5"/><path d="M5.5 6.5l2 1.5-2 1.5"/><path d="M9 10h2"/>')],
  'separator',
  ['save', 'model.saveModel', ICON('<path d="M8 2.5v8"/><path d="M4.8 7.5L8 10.7l3.2-3.2"/><path d="M3 13.5h10"/>')],
  ['image', 'model.toImage', ICON('<rect x="2" y="3" width="12" height="10" rx="1.5"/><circle cx="6" cy="6.5" r="1.2"/><path d="M14 11l-3.5-3.5L4 13"/>')],
];

/**
 * PNG data URLs of the models shown under `root`, by their source as written (the first of
 * several with one source). A model that is not loaded, has not drawn or gives no picture is
 * left out.
 */
export async function captureModelSnapshots(root: ParentNode, options: PictureOptions = {}): Promise<Map<string, string>> {
  const shots = new Map<string, string>();
  for (const model of root.querySelectorAll<ModelElement>('model-viewer[data-model-src]')) {
    const src = model.dataset.modelSrc ?? '';
    if (!src || shots.has(src) || !model.getAttribute('src')) continue;
    try {
      const url = await modelPicture(model, options);
      if (url) shots.set(src, url);
    } catch {
      // left out: the exporter counts it as missing
    }
  }
  return shots;
}

/** The preview a raw block's new HTML gets, or null when the text is not safely renderable. */
export function htmlBlockPreview(text: string, allowModelViewer: boolean): RawPreview | null {
  const image = readImageTag(text);
  if (image) return { kind: 'image', ...image };
  const html = sanitizeHtml(text, 'block', { allowModelViewer });
  return html === null ? null : { kind: 'html', html };
}

export function htmlBlockView(options: BlockViewOptions): NodeViewConstructor {
  const { t, services } = options;
  return (initial, view: EditorView, getPos: GetPos): NodeView => {
    let node = initial;
    let renders = 0;
    const dom = element('div', 'md-html-block');
    dom.contentEditable = 'false';
    const slot = new SourceBoxSlot(dom, () => view.focus());
    const body = element('div', 'md-html-body');
    dom.append(body);

    const writeValue = (value: string, preview: RawPreview) => {
      const pos = getPos();
      if (pos === undefined) return;
      view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, value, preview }));
    };

    const render = () => {
      const mine = ++renders;
      const value = String(node.attrs.value);
      const html = sanitizeHtml(value, 'block', { allowModelViewer: services.modelViewer() });
      dom.classList.remove('md-has-model', 'md-raw');
      if (html === null) {
        dom.className = 'md-raw md-rawBlock-fallback';
        body.textContent = value;
        dom.title = t('preview.rawHint');
        return;
      }
      dom.className = 'md-html-block';
      dom.title = t('preview.htmlHint');
      // Built inert, so that nothing loads from a source that is still to be resolved.
      const template = document.createElement('template');
      template.innerHTML = html;
      const fragment = template.content;
      for (const img of fragment.querySelectorAll('img')) {
        const src = img.getAttribute('src') ?? '';
        img.dataset.src = src;
        img.referrerPolicy = 'no-referrer';
        if (!src || isWebSource(src)) continue;
        img.removeAttribute('src');
        void services.imageUrl(src).then((url) => mine === renders && (img.src = url));
      }
      const models = [...fragment.querySelectorAll('model-viewer')] as ModelElement[];
      for (const model of models) {
        const src = model.getAttribute('src') ?? '';
        model.removeAttribute('src');
        model.dataset.modelSrc = src;
        const frame = element('div', 'md-model-frame');
        // "drawn" from the model's first frame on, "failed" when it cannot be shown.
        model.addEventListener('load', () => (frame.dataset.state = 'drawn'));
        model.addEventListener('error', () => (frame.dataset.state = 'failed'));
        model.replaceWith(frame);
        frame.append(model, modelToolbar(model, src));
        void services.modelUrl(src).then((url) => {
          if (mine !== renders) return;
          if (url) model.setAttribute('src', url);
          else frame.dataset.state = 'failed';
        });
      }
      body.replaceChildren(fragment);
      if (models.length) {
        dom.classList.add('md-has-model');
        void loadModelElement().catch(() => undefined);
      }
    };

    const modelToolbar = (model: ModelElement, src: string) => {
      const bar = element('div', 'md-model-toolbar');
      bar.setAttribute('role', 'toolbar');
      bar.contentEditable = 'false';
      for (const tool of TOOLS) {
        if (tool === 'separator') {
          bar.append(element('span', 'md-model-tool-sep'));
          continue;
        }
        const [action, key, icon] = tool;
        const button = element('button', 'md-model-tool');
        button.type = 'button';
        button.title = t(key);
        button.setAttribute('aria-label', t(key));
        button.dataset.action = action;
        button.innerHTML = icon;
        button.addEventListener('mousedown', (event) => event.preventDefault());
        // A picture exists from the model's first frame on: until the model has loaded and drawn
        // ("load" comes after that), there is nothing to take.
        if (action === 'image') {
          button.disabled = true;
          model.addEventListener('load', () => (button.disabled = false));
        }
        button.addEventListener('click', () => void runTool(services.modelActions, action, model, src));
        bar.append(button);
      }
      return bar;
    };

    const runTool = async (actions: ModelActions | null, action: ToolAction, model: ModelElement, src: string) => {
      if (!actions) return;
      try {
        if (action === 'save') await actions.save(src);
        else if (action === 'image') await actions.snapshot(src, await modelPicture(model, { waitMs: FIRST_FRAME_WAIT_MS }));
        else {
          const next = await actions.convert(src, action);
          if (next === null || next === src) return;
          const value = rewriteModelSources(String(node.attrs.value), src, next);
          const preview = htmlBlockPreview(value, services.modelViewer());
          if (preview) writeValue(value, preview);
        }
      } catch {
        // The actions report their own failures; a failed conversion changes nothing.
      }
    };

    const openBox = () =>
      slot.open({
        multiline: true,
        className: 'md-html-source',
        label: t('html.editSource'),
        value: String(node.attrs.value),
        rows: [2, 12],
        apply: (text) => {
          const value = text.replace(/\s+$/, '');
          const preview = value.trim() ? htmlBlockPreview(value, services.modelViewer()) : null;
          if (!preview) return t('html.invalidSource');
          slot.close();
          if (value !== node.attrs.value) writeValue(value, preview);
          return true;
        },
      });

    const inToolOrModel = (target: EventTarget | null) =>
      target instanceof Element && target.closest('.md-model-toolbar, model-viewer, .md-model-frame') !== null;

    dom.addEventListener('mousedown', (event) => {
      if (slot.isOpen || !view.editable || !isPlainLeftPress(event) || inToolOrModel(event.target)) return;
      event.preventDefault();
      openBox();
    });
    const stopRefresh = options.onPreviewRefresh(render);
    render();

    return {
      dom,
      update(next) {
        if (next.type !== node.type || rawPreviewOf(next.attrs.preview)?.kind !== 'html') return false;
        const changed = !sameSource(next, node);
        node = next;
        if (changed && !slot.isOpen) render();
        return true;
      },
      stopEvent: (event) =>
        slot.contains(event.target) || inToolOrModel(event.target) || (event.type === 'mousedown' && view.editable),
      ignoreMutation: () => true,
      destroy() {
        renders++;
        stopRefresh();
      },
    };
  };
}

const sameSource = (a: PMNode, b: PMNode) => a.attrs.value === b.attrs.value;
