/**
 * Formula views: the typeset formula (or its source with the fallback hint) in a non-editable
 * element, and the source box a press opens in an editable editor.
 */

import type { Node as PMNode } from 'prosemirror-model';
import { TextSelection } from 'prosemirror-state';
import type { EditorView, NodeView, NodeViewConstructor } from 'prosemirror-view';

import { blockMathText, inlineMathText } from '../../markdown/serialize';
import { blockMathBoxText, inlineMathAffixes, readBlockMath, readInlineMath, type MathSource } from '../../preview/mathSource';
import { previewRequest, sameRequest, type PreviewRequest } from '../../preview/request';
import { SourceBoxSlot } from './sourceBox';
import { element, isPlainLeftPress, type BlockViewOptions } from './viewKit';

type GetPos = () => number | undefined;

const sourceText = (node: PMNode) =>
  node.type.name === 'mathBlock'
    ? blockMathText(String(node.attrs.value), String(node.attrs.style))
    : inlineMathText(String(node.attrs.value), String(node.attrs.style), Number(node.attrs.delimiters));

/** The attributes a read source changes, or null when it changes nothing. */
function changedAttrs(node: PMNode, read: MathSource): Record<string, unknown> | null {
  const next: Record<string, unknown> = { ...node.attrs, value: read.value, style: read.style };
  if (node.type.name === 'mathInline') next.delimiters = read.delimiters;
  const same = Object.keys(next).every((key) => next[key] === node.attrs[key]);
  return same ? null : next;
}

function mathView(options: BlockViewOptions, block: boolean): NodeViewConstructor {
  const { t, services } = options;
  return (initial, view: EditorView, getPos: GetPos): NodeView => {
    let node = initial;
    let request: PreviewRequest | null = null;
    let renders = 0;
    let destroyed = false;
    const dom = element(block ? 'div' : 'span', block ? 'md-preview' : 'md-preview md-preview-inline');
    dom.contentEditable = 'false';
    dom.dataset.kind = 'math';
    dom.dataset.display = block ? 'block' : 'inline';
    const output = element(block ? 'div' : 'span', 'md-preview-output');
    dom.append(output);
    const slot = new SourceBoxSlot(dom, () => view.focus());

    const render = (force = false) => {
      const next = previewRequest(node);
      if (!force && sameRequest(request, next)) return;
      request = next;
      if (!next) return;
      const mine = ++renders;
      dom.classList.add('is-pending');
      const current = () => !destroyed && mine === renders;
      // Until the typesetter answers, the source stands in (it loads with the first formula).
      if (!output.firstChild) output.textContent = sourceText(node);
      void services.renderer.render(output, next, current).then((shown) => {
        if (!current()) return;
        dom.classList.remove('is-pending');
        dom.classList.toggle('md-preview-fallback', !shown);
        if (shown) dom.removeAttribute('title');
        else {
          output.textContent = sourceText(node);
          dom.title = t('preview.fallbackHint');
        }
      });
    };

    const apply = (read: MathSource | null, by: 'enter' | 'blur'): true | string => {
      if (!read) return t('math.invalidSource');
      const pos = getPos();
      slot.close();
      if (pos === undefined) return true;
      const attrs = changedAttrs(node, read);
      let tr = view.state.tr;
      if (attrs) tr = tr.setNodeMarkup(pos, undefined, attrs);
      if (by === 'enter') {
        const after = pos + node.nodeSize;
        tr = tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after, tr.doc.content.size)), 1));
      }
      if (attrs || by === 'enter') view.dispatch(tr);
      if (by === 'enter') view.focus();
      return true;
    };

    const openBox = () => {
      if (block) {
        slot.open({
          multiline: true,
          className: 'md-math-source md-math-source-block',
          label: t('math.editSourceBlock'),
          value: blockMathBoxText(String(node.attrs.value), String(node.attrs.style)),
          rows: [2, 12],
          apply: (text, by) => apply(readBlockMath(text, String(node.attrs.style)), by),
        });
        return;
      }
      const [open, close] = inlineMathAffixes(String(node.attrs.style), Number(node.attrs.delimiters));
      const affix = (text: string) => {
        const span = element('span', 'md-source-affix');
        span.contentEditable = 'false';
        span.textContent = text;
        return span;
      };
      slot.open(
        {
          multiline: false,
          className: 'md-math-source-input',
          label: t('math.editSource'),
          value: String(node.attrs.value),
          widthChars: [2, 60],
          apply: (text, by) => apply(readInlineMath(open + text + close), by),
        },
        (input) => {
          const holder = element('span', 'md-math-source');
          holder.append(affix(open), input, affix(close));
          return holder;
        },
      );
      (dom.querySelector('.md-math-source-input') as HTMLInputElement | null)?.select();
    };

    dom.addEventListener('mousedown', (press) => {
      const event = press as MouseEvent;
      if (slot.isOpen || !view.editable || !isPlainLeftPress(event)) return;
      event.preventDefault();
      openBox();
    });
    const stopRefresh = options.onPreviewRefresh(() => render(true));
    render();

    return {
      dom,
      update(next) {
        if (next.type !== node.type) return false;
        node = next;
        render();
        return true;
      },
      // Presses open the box here; keys and clicks inside the box are the box's.
      stopEvent: (event) => slot.contains(event.target) || (event.type === 'mousedown' && view.editable),
      ignoreMutation: () => true,
      destroy() {
        destroyed = true;
        stopRefresh();
        services.renderer.dispose(output);
      },
    };
  };
}

export const mathBlockView = (options: BlockViewOptions) => mathView(options, true);
export const mathInlineView = (options: BlockViewOptions) => mathView(options, false);
