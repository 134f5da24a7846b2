/**
 * Images and models of the shell's documents: new images stored beside the document as they are
 * pasted or dropped, the clean-up commands and single conversions between absolute, relative and
 * inline sources, the model widgets' actions, the context menu of images and diagrams (view,
 * copy, save, convert) and the image viewer's state. The shell creates one and hands it its
 * hooks; the editors reach it through the block services and the plugins it offers.
 */

import { bytesToBase64, base64ToBytes } from '../../host/base64';
import type { DropPosition, HostClient } from '../../host/types';
import { imageFilePath, isWebSource } from '../../editor/blocks/imagePaths';
import { copyText } from '../../editor/blocks/clipboardText';
import type { ModelActions } from '../../editor/blocks/services';
import { applyImageSources, applyModelSources, imageSourcesOf, modelSourcesOf } from '../../editor/images/documentImages';
import {
  dataUrlBase64,
  dataUrlBytes,
  dataUrlOf,
  imageMimeOf,
  proposedImageName,
  saveFormatOf,
  sourceStem,
  withExtension,
} from '../../editor/images/imageBytes';
import { dropPosition, imageInputPlugin, insertImageFiles, type ImageInputServices } from '../../editor/images/imageInput';
import type { RichEditorHandle } from '../../editor/RichEditor';
import type { RichPluginOptions } from '../../editor/richPlugins';
import type { CommandHandler } from '../commands';
import type { EditMode } from '../modes';
import { baseName, displayPath, folderOf } from '../paths';
import { LiveValue } from '../shellState';
import { convertAll, convertSource, type AssetKind, type StorageForm } from './conversions';
import { diagramPng, diagramPreviewAt, imagePng } from './pictures';

/** What the image support needs of the shell. */
export interface ImageHooks {
  host: HostClient;
  t(key: string, vars?: Record<string, unknown>): string;
  hasDocument(): boolean;
  /** The active document's path; null when untitled. */
  activePath(): string | null;
  mode(): EditMode;
  rich(): RichEditorHandle | null;
  parseFailed(): boolean;
  /** Applies pending source text of "mixed" mode; false when it could not be parsed. */
  applyPendingSource(): Promise<boolean>;
  modelViewer(): boolean;
  setStatus(key: string, vars?: Record<string, unknown>): void;
  showError(error: unknown): void;
  /** The localised sentence of a host error. */
  errorSentence(error: unknown): string;
}

/** The context menu on a document image. */
export interface ImageMenu {
  x: number;
  y: number;
  element: HTMLImageElement;
  src: string;
  alt: string;
  convertible: boolean;
}

export interface ImageMenuItem {
  key: string;
  run(): unknown;
  separatorBefore?: boolean;
}

export interface ViewedImage {
  src: string;
  alt: string;
}

const FORMS: Record<string, StorageForm> = { Absolute: 'absolute', Relative: 'relative', Inline: 'inline' };
const MODEL_TARGET_KEYS: Record<StorageForm, string> = {
  relative: 'model.targetRelative',
  absolute: 'model.targetAbsolute',
  inline: 'model.targetInline',
};
const NORMALIZED_KEYS: Record<StorageForm, string> = {
  absolute: 'context.imageNormalizedAbsolute',
  relative: 'context.imageNormalizedRelative',
  inline: 'context.imageNormalizedInline',
};

/** The rendered document images the context menu acts on. */
const DOCUMENT_IMAGE = 'img.md-image, img.md-raw-image, img.md-embed-image, .md-html-block img';

/** A document image under `target`, if any. */
export function documentImageAt(target: EventTarget | null): HTMLImageElement | null {
  return target instanceof Element ? target.closest<HTMLImageElement>(DOCUMENT_IMAGE) : null;
}

function pngBase64(dataUrl: string): string {
  const base64 = dataUrlBase64(dataUrl);
  if (base64 === null) throw new Error('no PNG');
  return base64;
}

async function blobBase64(blob: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}

export class ShellImages {
  readonly menu = new LiveValue<ImageMenu | null>(null);
  readonly viewer = new LiveValue<ViewedImage | null>(null);
  /** The diagram preview the last context menu of the rich pane opened on, if any. */
  private menuDiagram: HTMLElement | null = null;
  private readonly running: Record<AssetKind, boolean> = { image: false, model: false };

  constructor(private readonly hooks: ImageHooks) {}

  // -------------------------------------------------------------------------------------------
  // New images

  /** What the rich editor's paste and drop handling uses. */
  readonly input: ImageInputServices = {
    storeImage: (file) => this.storeImage(file),
    readClipboardImage: async () => {
      const png = await this.hooks.host.readClipboardImage();
      return png ? new File([base64ToBytes(png)], 'image.png', { type: 'image/png' }) : null;
    },
  };

  /** The plugins of every rich editor the shell mounts (read at mount). */
  readonly richPlugins: RichPluginOptions = { before: [imageInputPlugin(this.input)] };

  /**
   * Stores a new image beside the active document and answers its relative source; an untitled
   * document, an environment without files or a failed write gets the data URL (and a status).
   */
  async storeImage(file: File): Promise<string> {
    const { host } = this.hooks;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const base64 = bytesToBase64(bytes);
    const inline = dataUrlOf(imageMimeOf(bytes, file.type), base64);
    const docPath = this.hooks.activePath();
    if (!docPath) {
      this.hooks.setStatus('image.unsavedInline');
      return inline;
    }
    if (host.environment === 'browser') {
      this.hooks.setStatus('image.noDisk');
      return inline;
    }
    try {
      const saved = await host.saveDocumentImage(docPath, file.name || null, base64);
      if (saved?.src) return saved.src;
      this.hooks.setStatus('image.noDisk');
    } catch (error) {
      this.hooks.setStatus('image.saveFailedInline', { reason: this.hooks.errorSentence(error) });
    }
    return inline;
  }

  /**
   * Image files dropped from outside at `at`: each is authorised and read (relative to the
   * document), and the readable ones are stored and inserted there. Reports as the drop rules say.
   */
  async dropImagePaths(paths: readonly string[], rejected: readonly string[], at: DropPosition, report: (key: string, names: string[]) => void): Promise<void> {
    const view = this.editableView();
    if (!view) {
      report('drop.imageOnlyInEditor', []);
      return;
    }
    const { host } = this.hooks;
    const docPath = this.hooks.activePath();
    const files: File[] = [];
    const unreadable: string[] = [];
    for (const path of paths) {
      let read: ReturnType<typeof dataUrlBytes> = null;
      try {
        await host.authorizePath(path);
        const url = await host.readImage(path, docPath);
        read = url ? dataUrlBytes(url) : null;
      } catch {
        read = null;
      }
      if (read) files.push(new File([read.bytes], baseName(path), { type: read.mime }));
      else unreadable.push(path);
    }
    const pos = dropPosition(view, at.x, at.y) ?? view.state.selection.from;
    const inserted = await insertImageFiles(view, this.input, files, { from: pos, to: pos });
    if (inserted > 0) {
      if (unreadable.length + rejected.length > 0) report('drop.partial', [...unreadable, ...rejected]);
    } else if (unreadable.length > 0) report('drop.imageUnreadable', unreadable);
    else report('drop.imageOnlyInEditor', []);
  }

  private editableView() {
    const view = this.hooks.rich()?.view() ?? null;
    const mode = this.hooks.mode();
    return view && view.editable && (mode === 'edit' || mode === 'mixed') ? view : null;
  }

  // -------------------------------------------------------------------------------------------
  // Conversions

  /** The clean-up commands of the Format menu. */
  commands(): Record<string, CommandHandler> {
    const table: Record<string, CommandHandler> = {};
    for (const [suffix, form] of Object.entries(FORMS)) {
      table[`imageTo${suffix}`] = () => this.cleanUp('image', form);
      table[`modelTo${suffix}`] = () => this.cleanUp('model', form);
    }
    return table;
  }

  /** The checks every conversion starts with; the message key when it cannot run. */
  private refusal(kind: AssetKind, single: boolean): string | null {
    const prefix = kind === 'image' ? 'image' : 'model';
    if (!this.hooks.hasDocument()) return 'app.noFile';
    if (!this.hooks.activePath()) return `${prefix}.menuUntitled`;
    if (!this.hooks.rich()?.view()) return 'app.formatNotApplicable';
    if (this.hooks.mode() === 'source') return `${prefix}.menuSourceMode`;
    if (single && this.hooks.parseFailed()) return 'app.parseFailed';
    return null;
  }

  /** The editor, document and path a conversion started on; `stale` once any of them moved on. */
  private snapshot() {
    const rich = this.hooks.rich();
    const view = rich?.view() ?? null;
    const doc = view?.state.doc ?? null;
    const path = this.hooks.activePath();
    const stale = () => this.hooks.rich() !== rich || rich?.view() !== view || view?.state.doc !== doc || this.hooks.activePath() !== path;
    return { view, doc, path, stale };
  }

  /** Runs `work` unless a conversion of `kind` runs already; false when it was ignored. */
  private async exclusive(kind: AssetKind, work: () => Promise<void>): Promise<boolean> {
    if (this.running[kind]) return false;
    this.running[kind] = true;
    try {
      await work();
    } finally {
      this.running[kind] = false;
    }
    return true;
  }

  /** Converts every image (or model) of the active document to `target` in one editing step. */
  async cleanUp(kind: AssetKind, target: StorageForm): Promise<void> {
    const prefix = kind === 'image' ? 'image' : 'model';
    const refused = this.refusal(kind, false);
    if (refused) {
      this.hooks.setStatus(refused);
      return;
    }
    await this.exclusive(kind, async () => {
      if (!(await this.hooks.applyPendingSource())) {
        this.hooks.setStatus('app.parseFailed');
        return;
      }
      const start = this.snapshot();
      if (!start.view || !start.doc || !start.path) return;
      const sources = kind === 'image' ? imageSourcesOf(start.doc) : modelSourcesOf(start.doc);
      if (sources.length === 0) {
        this.hooks.setStatus(`${prefix}.menuNone`);
        return;
      }
      const result = await convertAll(kind, sources, target, start.path, this.hooks.host);
      if (start.stale()) {
        this.hooks.setStatus(`${prefix}.menuStale`);
        return;
      }
      const change = kind === 'image' ? applyImageSources(start.view.state, result.changes) : applyModelSources(start.view.state, result.changes, this.hooks.modelViewer());
      if (change.changed > 0) start.view.dispatch(change.tr);
      this.hooks.setStatus(`${prefix}.menuDone`, { done: change.changed, kept: result.kept, failed: result.failed });
    });
  }

  /** Converts one image source (every image with it) from the context menu. */
  async convertImage(src: string, target: StorageForm): Promise<void> {
    const refused = this.refusal('image', true);
    if (refused) {
      this.hooks.setStatus(refused);
      return;
    }
    await this.exclusive('image', async () => {
      if (!(await this.hooks.applyPendingSource())) {
        this.hooks.setStatus('app.parseFailed');
        return;
      }
      const start = this.snapshot();
      if (!start.view || !start.path) return;
      const conversion = await convertSource('image', src, target, start.path, this.hooks.host);
      if (conversion.outcome === 'failed') this.hooks.setStatus('context.imageNormalizeFailed');
      else if (conversion.outcome === 'kept') this.hooks.setStatus('context.imageNormalizeKept');
      else if (start.stale()) this.hooks.setStatus('image.menuStale');
      else {
        const change = applyImageSources(start.view.state, new Map([[src, conversion.src]]));
        if (change.changed > 0) start.view.dispatch(change.tr);
        this.hooks.setStatus(NORMALIZED_KEYS[target]);
      }
    });
  }

  // -------------------------------------------------------------------------------------------
  // Model widgets

  /** The actions of a model's tool bar. */
  readonly modelActions: ModelActions = {
    convert: (src, target) => this.convertModel(src, target),
    save: (src) => this.saveModel(src),
    snapshot: (src, png) => this.saveSnapshot(src, png),
  };

  private async convertModel(src: string, target: StorageForm): Promise<string | null> {
    const refused = this.refusal('model', true);
    if (refused) {
      this.hooks.setStatus(refused);
      return null;
    }
    let next: string | null = null;
    const targetText = this.hooks.t(MODEL_TARGET_KEYS[target]);
    await this.exclusive('model', async () => {
      if (!(await this.hooks.applyPendingSource())) {
        this.hooks.setStatus('app.parseFailed');
        return;
      }
      const start = this.snapshot();
      if (!start.path) return;
      const conversion = await convertSource('model', src, target, start.path, this.hooks.host);
      if (conversion.outcome === 'failed') this.hooks.setStatus('model.convertFailed', { target: targetText });
      else if (conversion.outcome === 'kept') this.hooks.setStatus('model.convertKept', { target: targetText });
      else if (start.stale()) this.hooks.setStatus('model.menuStale');
      else {
        next = conversion.src;
        this.hooks.setStatus('model.convertDone', { target: targetText });
      }
    });
    return next;
  }

  /** The Base64 bytes of a model source: inline data, or the file read through the host. */
  private async modelBytes(src: string): Promise<string | null> {
    const source = src.trim().replace(/^<(.*)>$/, '$1');
    if (/^data:/i.test(source)) return dataUrlBase64(source);
    if (isWebSource(source)) return null;
    const docPath = this.hooks.activePath();
    const path = imageFilePath(source, docPath);
    const payload = path ? await this.hooks.host.readModel(path, docPath) : null;
    return payload?.base64 ?? null;
  }

  private saveModel(src: string): Promise<void> {
    return this.saveModelFile(src, { ext: 'glb', label: 'model.fileLabel', failed: 'model.saveFailed', done: 'model.saveDone' }, () => this.modelBytes(src));
  }

  private saveSnapshot(src: string, png: Blob | string | null): Promise<void> {
    return this.saveModelFile(src, { ext: 'png', label: 'model.imageLabel', failed: 'model.snapshotFailed', done: 'model.snapshotDone' }, async () =>
      png === null ? null : typeof png === 'string' ? dataUrlBase64(png) : blobBase64(png),
    );
  }

  /** Saves what `bytes` gives under the model's name with `kind.ext`, reporting by `kind`'s keys. */
  private async saveModelFile(src: string, kind: { ext: string; label: string; failed: string; done: string }, bytes: () => Promise<string | null>): Promise<void> {
    try {
      const base64 = await bytes();
      if (!base64) {
        this.hooks.setStatus(kind.failed);
        return;
      }
      const path = await this.saveBytes(`${sourceStem(src) || 'model'}.${kind.ext}`, this.hooks.t(kind.label), kind.ext, base64);
      if (path) this.hooks.setStatus(kind.done, { path: displayPath(path) });
    } catch (error) {
      this.hooks.showError(error);
    }
  }

  /**
   * Asks where to save `name` (in the document's folder when it has one), adds the extension when
   * the chosen name has none, and writes the bytes; the path written, or null when cancelled.
   */
  private async saveBytes(name: string, label: string, ext: string, base64: string): Promise<string | null> {
    const { host } = this.hooks;
    const docPath = this.hooks.activePath();
    const folder = docPath ? folderOf(docPath) : '';
    const proposed = folder ? `${folder.replace(/[\\/]$/, '')}/${name}` : name;
    const picked = await host.pickImageSavePath(proposed, label, ext);
    if (!picked) return null;
    const path = withExtension(picked, ext);
    if (path !== picked) await host.authorizePath(path);
    await host.writeBytes(path, base64);
    return path;
  }

  // -------------------------------------------------------------------------------------------
  // Context menu and viewer

  /**
   * A context menu over the rich pane: true (and the image menu opened) when it is on a document
   * image, which has a menu of its own. On a diagram preview the editor's menu opens with the
   * diagram's items first (`diagramMenuItems`).
   */
  openContextMenu(target: EventTarget | null, x: number, y: number): boolean {
    const img = documentImageAt(target);
    this.menuDiagram = img ? null : diagramPreviewAt(target);
    if (!img) return false;
    const src = img.dataset.src ?? img.getAttribute('src') ?? '';
    this.menu.set({ x, y, element: img, src, alt: img.alt, convertible: img.classList.contains('md-image') });
    return true;
  }

  /** The diagram items of the editor's context menu: none unless it opened on a diagram. */
  diagramMenuItems(): ImageMenuItem[] {
    const preview = this.menuDiagram;
    if (!preview?.isConnected) return [];
    return [
      { key: 'context.zoomChart', run: () => this.viewDiagram(preview) },
      { key: 'context.saveChartImage', run: () => this.saveDiagram(preview) },
    ];
  }

  closeMenu = (): void => this.menu.set(null);

  /** The items of an open image menu in `mode`. */
  menuItems(menu: ImageMenu, mode: EditMode): ImageMenuItem[] {
    const items: ImageMenuItem[] = [
      { key: 'context.zoomImage', run: () => this.openViewer(menu.element.currentSrc || menu.element.src, menu.alt) },
      { key: 'context.copyImage', separatorBefore: true, run: () => this.copyImage(menu.element) },
      { key: 'context.copyImageAddress', run: () => this.copyAddress(menu.src) },
      { key: 'context.saveImage', run: () => this.saveImage(menu.element, menu.src, menu.alt) },
    ];
    if (mode !== 'browse' && menu.convertible) {
      for (const [suffix, form] of Object.entries(FORMS)) {
        items.push({ key: `context.imageTo${suffix}`, separatorBefore: form === 'absolute', run: () => this.convertImage(menu.src, form) });
      }
    }
    return items;
  }

  /** A double click in "browse" mode opens the viewer on a document image; true when it did. */
  openViewerAt(target: EventTarget | null): boolean {
    const img = documentImageAt(target);
    if (!img || this.hooks.mode() !== 'browse' || !(img.currentSrc || img.src)) return false;
    this.openViewer(img.currentSrc || img.src, img.alt);
    return true;
  }

  openViewer(src: string, alt: string): void {
    this.viewer.set({ src, alt });
  }

  closeViewer = (): void => this.viewer.set(null);

  private async copyImage(img: HTMLImageElement): Promise<void> {
    let copied = false;
    try {
      const png = await imagePng(img);
      if (this.hooks.host.environment === 'browser') {
        const blob = new Blob([base64ToBytes(pngBase64(png))], { type: 'image/png' });
        await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
        copied = true;
      } else {
        copied = await this.hooks.host.copyImage(pngBase64(png));
      }
    } catch {
      copied = false;
    }
    this.hooks.setStatus(copied ? 'context.copied' : 'context.copyImageFailed');
  }

  private async copyAddress(src: string): Promise<void> {
    // The host's web view refuses the clipboard interface's writes; copyText falls back to the copy command.
    this.hooks.setStatus((await copyText(src)) ? 'context.copied' : 'context.copyAddressFailed');
  }

  private async saveImage(img: HTMLImageElement, src: string, alt: string): Promise<void> {
    try {
      const shown = img.currentSrc || img.src;
      const inline = /^data:/i.test(shown) ? dataUrlBytes(shown) : null;
      const mime = inline ? inline.mime : 'image/png';
      const base64 = inline ? bytesToBase64(inline.bytes) : pngBase64(await imagePng(img));
      const { ext, label } = saveFormatOf(mime);
      await this.saveBytes(proposedImageName(src, alt, ext), label, ext, base64);
    } catch {
      this.hooks.setStatus('context.saveImageFailed');
    }
  }

  private async viewDiagram(preview: HTMLElement): Promise<void> {
    try {
      this.openViewer(await diagramPng(preview), this.hooks.t('context.chartImageAlt'));
    } catch {
      this.hooks.setStatus('context.zoomChartFailed');
    }
  }

  private async saveDiagram(preview: HTMLElement): Promise<void> {
    try {
      await this.saveBytes('chart.png', 'PNG', 'png', pngBase64(await diagramPng(preview)));
    } catch {
      this.hooks.setStatus('context.saveChartImageFailed');
    }
  }
}
