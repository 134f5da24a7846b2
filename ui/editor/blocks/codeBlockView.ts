/**
 * The code-block view: fence bars with the language and info boxes, the code text (the block's
 * editable content), its preview (a formula, diagram or chart), the copy button and, once the
 * code is pressed, an embedded code editor whose changes and history are the document's.
 */

import { Fragment, type Node as PMNode } from 'prosemirror-model';
import { Selection, TextSelection } from 'prosemirror-state';
import type { Decoration, EditorView, NodeView, NodeViewConstructor, ViewMutationRecord } from 'prosemirror-view';
import { undo, redo } from 'prosemirror-history';
import type { EditorView as CodeView, ViewUpdate } from '@codemirror/view';

import { highlightLanguage, lineCommentPrefix, suggestLanguages } from '../../preview/languages';
import { previewRequest, sameRequest, type PreviewRequest } from '../../preview/request';
import { CodeEditor } from './codeEditor';
import { isCodeActive } from './codeActive';
import { toggleLineComments } from './lineComments';
import { NamedHighlightPainter, namedHighlightsSupported } from './namedHighlights';
import { element, isPlainLeftPress, type BlockViewOptions } from './viewKit';
import { copyText } from './clipboardText';

type GetPos = () => number | undefined;

/** How long the copy button says "Copied". */
export const COPIED_MS = 1400;
const FENCE = '```';

const langOf = (node: PMNode): string => (typeof node.attrs.lang === 'string' ? node.attrs.lang : '');
const metaOf = (node: PMNode): string => (typeof node.attrs.meta === 'string' ? node.attrs.meta : '');

/** The language box's suggestion list, driven by the keyboard and the mouse. */
class LanguageMenu {
  readonly list = element('div', 'md-code-lang-menu');
  private items: string[] = [];
  private active = -1;

  constructor(
    private readonly input: HTMLInputElement,
    private readonly choose: (lang: string) => void,
  ) {
    this.list.setAttribute('role', 'listbox');
    this.list.id = `md-code-lang-menu-${++LanguageMenu.counter}`;
    this.list.hidden = true;
    input.setAttribute('role', 'combobox');
    input.setAttribute('aria-autocomplete', 'list');
    input.setAttribute('aria-controls', this.list.id);
    input.setAttribute('aria-expanded', 'false');
    this.list.addEventListener('mousedown', (event) => {
      event.preventDefault();
      const item = (event.target as Element).closest('[data-lang]');
      if (item) this.choose(item.getAttribute('data-lang')!);
    });
  }

  private static counter = 0;

  get isOpen(): boolean {
    return !this.list.hidden;
  }

  open(typed: string): void {
    this.items = suggestLanguages(typed);
    this.active = -1;
    this.list.replaceChildren(
      ...this.items.map((lang) => {
        const item = element('div', 'md-code-lang-item');
        item.setAttribute('role', 'option');
        item.dataset.lang = lang;
        item.textContent = lang;
        return item;
      }),
    );
    this.list.hidden = this.items.length === 0;
    this.input.setAttribute('aria-expanded', String(!this.list.hidden));
  }

  close(): void {
    this.list.hidden = true;
    this.input.setAttribute('aria-expanded', 'false');
  }

  /** Handles a key of the language box; true when the menu used it. */
  key(event: KeyboardEvent): boolean {
    if (!this.isOpen) return false;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const step = event.key === 'ArrowDown' ? 1 : -1;
      this.active = (this.active + step + this.items.length) % this.items.length;
      this.list.querySelectorAll('[data-lang]').forEach((item, i) => item.setAttribute('aria-selected', String(i === this.active)));
      return true;
    }
    if ((event.key === 'Enter' || event.key === 'Tab') && this.active >= 0) {
      this.choose(this.items[this.active]!);
      return true;
    }
    if (event.key === 'Escape') {
      this.close();
      return true;
    }
    return false;
  }
}

export function codeBlockView(options: BlockViewOptions): NodeViewConstructor {
  const { t, services } = options;
  return (initial, view: EditorView, getPos: GetPos, outerDecorations: readonly Decoration[]): NodeView => {
    let node = initial;
    let request: PreviewRequest | null = null;
    let previewShown = false;
    let active = false;
    let editor: CodeEditor | null = null;
    let forwarding = false;
    let destroyed = false;
    let copiedTimer: ReturnType<typeof setTimeout> | null = null;
    const painter = namedHighlightsSupported() ? new NamedHighlightPainter() : null;
    let paintQueued = false;

    const dom = element('div', 'md-code-wrap');
    const open = element('div', 'md-code-fence md-code-fence-open');
    open.contentEditable = 'false';
    const ticksOpen = element('span', 'md-code-ticks');
    ticksOpen.textContent = FENCE;
    const langBox = fenceTextBox('md-code-lang', t('codeBlock.langPlaceholder'));
    const metaBox = fenceTextBox('md-code-meta', t('codeBlock.metaPlaceholder'));
    const menu = new LanguageMenu(langBox, (lang) => {
      langBox.value = lang;
      writeAttr('lang', lang);
      menu.close();
    });
    open.append(ticksOpen, langBox, metaBox, menu.list);

    const pre = element('pre', 'md-codeBlock');
    const editorHost = element('div', 'md-code-editor');
    editorHost.contentEditable = 'false';

    const close = element('div', 'md-code-fence md-code-fence-close');
    close.contentEditable = 'false';
    const ticksClose = element('span', 'md-code-ticks');
    ticksClose.textContent = FENCE;
    const toText = element('button', 'md-code-to-text');
    toText.type = 'button';
    toText.textContent = t('codeBlock.toText');
    toText.title = t('codeBlock.toText');
    close.append(ticksClose, toText);

    const preview = element('div', 'md-preview');
    preview.contentEditable = 'false';
    const copy = element('button', 'md-code-copy');
    copy.type = 'button';
    copy.contentEditable = 'false';
    copy.append(element('span', 'md-code-copy-icon'));
    const copyLabel = (key: 'codeBlock.copy' | 'codeBlock.copied') => {
      copy.setAttribute('aria-label', t(key));
      copy.title = t(key);
    };
    copyLabel('codeBlock.copy');
    dom.append(open, pre, editorHost, close, preview, copy);

    const writeAttr = (name: 'lang' | 'meta', value: string) => {
      const pos = getPos();
      if (pos === undefined || !view.editable) return;
      const next = value === '' ? null : value;
      if (node.attrs[name] === next) return;
      view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, [name]: next }));
    };

    // Only what differs is written: every keystroke in the code passes here.
    const syncBoxes = () => {
      const lang = langOf(node);
      const meta = metaOf(node);
      if (document.activeElement !== langBox && langBox.value !== lang) langBox.value = lang;
      if (document.activeElement !== metaBox && metaBox.value !== meta) metaBox.value = meta;
      const readOnly = !view.editable;
      if (langBox.readOnly !== readOnly) langBox.readOnly = metaBox.readOnly = toText.disabled = readOnly;
      if (dom.dataset.lang !== lang) dom.dataset.lang = lang;
    };

    const renderPreview = (force = false) => {
      const next = previewRequest(node);
      if (!force && sameRequest(request, next)) return;
      // New code in a language no engine draws: there is still nothing to draw.
      const stillPlain = !force && !previewShown && next?.kind === 'code' && request?.kind === 'code' && request.lang === next.lang;
      request = next;
      if (stillPlain) return;
      preview.dataset.kind = next?.kind ?? '';
      preview.dataset.lang = next?.lang ?? '';
      if (!next) {
        services.renderer.dispose(preview);
        preview.replaceChildren();
        setPreview(false);
        return;
      }
      const mine = next;
      const current = () => !destroyed && request === mine;
      void services.renderer.render(preview, next, current).then((shown) => {
        if (!current()) return;
        if (!shown) preview.replaceChildren();
        setPreview(shown);
      });
    };

    const setPreview = (shown: boolean) => {
      previewShown = shown;
      const value = shown ? 'on' : 'off';
      if (dom.dataset.preview !== value) dom.dataset.preview = value;
    };

    const paint = () => {
      if (!painter || paintQueued) return;
      paintQueued = true;
      // After the editor has written this update's text into the block.
      queueMicrotask(() => {
        paintQueued = false;
        if (destroyed) return;
        const lang = langOf(node);
        const text = node.textContent;
        const cached = services.highlighting.cached(lang, text);
        if (cached) painter.paint(pre, cached);
        else void services.highlighting.highlight(lang, text).then(() => !destroyed && paint());
      });
    };

    // ---------------------------------------------------------------------------------------
    // The embedded code editor

    const blockStart = () => {
      const pos = getPos();
      return pos === undefined ? null : pos + 1;
    };

    const selectInBlock = (anchor: number, head: number) => {
      const start = blockStart();
      if (start === null) return;
      const size = node.content.size;
      const clamp = (n: number) => start + Math.max(0, Math.min(n, size));
      const tr = view.state.tr.setSelection(TextSelection.create(view.state.doc, clamp(anchor), clamp(head)));
      view.dispatch(tr.setMeta('addToHistory', false));
    };

    const forward = (update: ViewUpdate) => {
      const start = blockStart();
      if (start === null) return;
      let tr = view.state.tr;
      let offset = start;
      update.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
        const text = inserted.toString();
        if (text) tr = tr.replaceWith(offset + fromA, offset + toA, view.state.schema.text(text));
        else tr = tr.delete(offset + fromA, offset + toA);
        offset += toB - fromB - (toA - fromA);
      });
      const selection = update.state.selection.main;
      tr.setSelection(TextSelection.create(tr.doc, start + selection.anchor, start + selection.head));
      forwarding = true;
      try {
        view.dispatch(tr);
      } finally {
        forwarding = false;
      }
    };

    const leaveEditor = (where: 'before' | 'after') => {
      const pos = getPos();
      closeEditor();
      if (pos === undefined) return;
      let tr = view.state.tr;
      const after = pos + node.nodeSize;
      const $edge = tr.doc.resolve(where === 'before' ? pos : after);
      let selection = Selection.near($edge, where === 'before' ? -1 : 1);
      // The last block of the document: Escape still leaves the code, into a new paragraph.
      if (where === 'after' && selection.from < after && $edge.parent.type.contentMatch.matchType(view.state.schema.nodes.paragraph)) {
        tr = tr.insert(after, view.state.schema.nodes.paragraph.create());
        selection = TextSelection.create(tr.doc, after + 1);
      }
      view.dispatch(tr.setSelection(selection).scrollIntoView());
      view.focus();
    };

    const toggleComment = (code: CodeView): boolean => {
      const prefix = lineCommentPrefix(highlightLanguage(langOf(node)));
      if (!prefix) {
        services.hint('status.noLineComment');
        return false;
      }
      const { state } = code;
      const seen = new Set<number>();
      const lines = [];
      for (const range of state.selection.ranges) {
        const last = state.doc.lineAt(range.to).number;
        for (let n = state.doc.lineAt(range.from).number; n <= last; n++) {
          if (seen.has(n)) continue;
          seen.add(n);
          const line = state.doc.line(n);
          lines.push({ from: line.from, text: line.text });
        }
      }
      code.dispatch({ changes: toggleLineComments(lines, prefix) });
      return true;
    };

    const openEditor = (anchor: number, head = anchor) => {
      if (editor || !view.editable) return;
      selectInBlock(anchor, head);
      editor = new CodeEditor(editorHost, node.textContent, { anchor, head }, {
        lang: () => langOf(node),
        highlighting: services.highlighting,
        label: t('codeBlock.editorLabel'),
        commentKey: services.commentKey(),
        toggleComment,
        changed: forward,
        selected: (a, h) => selectInBlock(a, h),
        undo: () => undo(view.state, view.dispatch),
        redo: () => redo(view.state, view.dispatch),
        leave: leaveEditor,
      });
      dom.dataset.cm = 'on';
      editor.focus();
    };

    const closeEditor = () => {
      if (!editor) return;
      editor.destroy();
      editor = null;
      dom.dataset.cm = 'off';
    };

    const setActive = (next: boolean) => {
      if (next === active) return;
      active = next;
      dom.dataset.active = next ? 'on' : 'off';
      if (!next) {
        if (editor && !editor.isComposing()) closeEditor();
        if (previewShown) services.renderer.refresh(preview);
        renderPreview();
      }
    };

    // ---------------------------------------------------------------------------------------
    // Events

    pre.addEventListener('mousedown', (event) => {
      if (!view.editable || !isPlainLeftPress(event) || editor) return;
      event.preventDefault();
      const start = blockStart();
      const found = view.posAtCoords({ left: event.clientX, top: event.clientY });
      const offset = start === null || !found ? node.content.size : found.pos - start;
      openEditor(Math.max(0, Math.min(offset, node.content.size)));
    });
    preview.addEventListener('mousedown', (event) => {
      if (!view.editable || !isPlainLeftPress(event)) return;
      event.preventDefault();
      openEditor(0);
    });
    langBox.addEventListener('input', () => {
      writeAttr('lang', langBox.value.trim());
      menu.open(langBox.value);
    });
    langBox.addEventListener('focus', () => view.editable && menu.open(langBox.value));
    langBox.addEventListener('keydown', (event) => {
      if (menu.key(event)) event.preventDefault();
      else if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        menu.close();
        openEditor(0);
      }
    });
    langBox.addEventListener('blur', () => {
      menu.close();
      langBox.value = langOf(node);
      editor?.recolour();
    });
    metaBox.addEventListener('input', () => writeAttr('meta', metaBox.value.trim()));
    metaBox.addEventListener('blur', () => (metaBox.value = metaOf(node)));
    metaBox.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        openEditor(0);
      }
    });
    copy.addEventListener('mousedown', (event) => event.preventDefault());
    copy.addEventListener('click', () => {
      void copyText(node.textContent).then((done) => {
        if (!done || destroyed) return;
        copy.classList.add('is-copied');
        copyLabel('codeBlock.copied');
        if (copiedTimer) clearTimeout(copiedTimer);
        copiedTimer = setTimeout(() => {
          copy.classList.remove('is-copied');
          copyLabel('codeBlock.copy');
        }, COPIED_MS);
      });
    });
    toText.addEventListener('mousedown', (event) => event.preventDefault());
    toText.addEventListener('click', () => {
      const pos = getPos();
      if (pos === undefined || !view.editable) return;
      const paragraph = view.state.schema.nodes.paragraph;
      const blocks = node.textContent.split('\n').map((line) => paragraph.create(null, line ? view.state.schema.text(line) : null));
      closeEditor();
      const tr = view.state.tr.replaceWith(pos, pos + node.nodeSize, Fragment.from(blocks));
      tr.setSelection(TextSelection.create(tr.doc, pos + 1)).scrollIntoView();
      view.dispatch(tr);
      view.focus();
    });

    const stopRefresh = options.onPreviewRefresh(() => renderPreview(true));
    dom.dataset.cm = 'off';
    setPreview(false);
    syncBoxes();
    setActive(isCodeActive(outerDecorations));
    dom.dataset.active = active ? 'on' : 'off';
    renderPreview();
    paint();

    const ownParts = [open, editorHost, close, preview, copy];
    const inOwnPart = (target: EventTarget | null) => target instanceof Node && ownParts.some((part) => part.contains(target));

    return {
      dom,
      contentDOM: pre,
      update(next, decorations) {
        if (next.type !== node.type) return false;
        const textChanged = next.textContent !== node.textContent || langOf(next) !== langOf(node);
        node = next;
        syncBoxes();
        if (editor && !forwarding) editor.setText(node.textContent);
        if (textChanged) {
          editor?.recolour();
          paint();
        }
        setActive(isCodeActive(decorations));
        renderPreview();
        return true;
      },
      stopEvent: (event) => inOwnPart(event.target) || (event.type === 'mousedown' && event.target instanceof Node && pre.contains(event.target) && view.editable && isPlainLeftPress(event as MouseEvent)),
      ignoreMutation: (mutation: ViewMutationRecord) => {
        if (mutation.type === 'selection') return inOwnPart(mutation.target);
        return !pre.contains(mutation.target);
      },
      destroy() {
        destroyed = true;
        stopRefresh();
        closeEditor();
        painter?.clear();
        services.renderer.dispose(preview);
        if (copiedTimer) clearTimeout(copiedTimer);
      },
    };
  };
}

/** A text box of the opening fence bar (language or info), labelled by its placeholder. */
function fenceTextBox(className: string, label: string): HTMLInputElement {
  const box = element('input', className);
  box.type = 'text';
  box.placeholder = label;
  box.setAttribute('aria-label', label);
  box.spellcheck = false;
  return box;
}
