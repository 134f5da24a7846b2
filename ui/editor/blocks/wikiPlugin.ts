/**
 * Wiki links, embeds and tags in the rich editor: decorations over ordinary text (never in code
 * blocks, inline code or formulas), an image after an embed of a picture, and the click that
 * opens a linked note (Ctrl/Cmd-click while editing, any click while reading).
 */

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';

import type { Translate } from '../linkTarget';
import { shownDecorations } from '../blockWindow';
import { changedRanges } from './changedRanges';
import { findTags, findWikiLinks, isImageTarget } from './wikiText';

export interface WikiOptions {
  t: Translate;
  /** The shown address of an embedded picture. */
  imageUrl(src: string): Promise<string>;
  openNote(target: string, anchor: string | null): void;
}

/** Stands for text that is not ordinary (inline code, atoms): no link or tag can cross it. */
const OPAQUE = '\u0000';

/** The text of a text block with inline code and inline atoms masked, one character per position. */
function ordinaryText(block: PMNode): string {
  let text = '';
  block.forEach((child) => {
    if (child.isText) {
      const value = child.text ?? '';
      text += child.marks.some((mark) => mark.type.name === 'code') ? OPAQUE.repeat(value.length) : value;
    } else text += OPAQUE.repeat(child.nodeSize);
  });
  return text;
}

function embedImage(target: string, options: WikiOptions) {
  return () => {
    const img = document.createElement('img');
    img.className = 'md-embed-image';
    img.alt = target;
    img.referrerPolicy = 'no-referrer';
    img.dataset.src = target;
    img.addEventListener('error', () => img.classList.add('is-broken'));
    void options.imageUrl(target).then((url) => (img.src = url));
    return img;
  };
}

function blockDecorations(block: PMNode, start: number, options: WikiOptions): Decoration[] {
  const text = ordinaryText(block);
  if (!text.includes('[[') && !text.includes('#')) return [];
  const out: Decoration[] = [];
  const links = findWikiLinks(text).filter((link) => !text.slice(link.from, link.to).includes(OPAQUE));
  for (const link of links) {
    const attrs: Record<string, string> = {
      class: link.embed ? 'md-embed' : 'md-wikilink',
      'data-wikilink': link.target,
      title: options.t(link.embed ? 'obsidian.embedHint' : 'obsidian.wikilinkHint', { target: link.target }),
    };
    if (link.anchor) attrs['data-anchor'] = link.anchor;
    out.push(Decoration.inline(start + link.from, start + link.to, attrs));
    if (link.embed && isImageTarget(link.target)) {
      out.push(Decoration.widget(start + link.to, embedImage(link.target, options), { side: 1, key: `embed:${link.target}`, ignoreSelection: true }));
    }
  }
  for (const tag of findTags(text, links)) {
    out.push(
      Decoration.inline(start + tag.from, start + tag.to, { class: 'md-tag', 'data-tag': tag.tag, title: options.t('obsidian.tagHint', { tag: tag.tag }) }),
    );
  }
  return out;
}

/** Calls `visit` for the ordinary text blocks in `from`..`to` (code blocks are skipped). */
function eachTextBlock(doc: PMNode, from: number, to: number, visit: (node: PMNode, pos: number) => void): void {
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'codeBlock') return false;
    if (node.isTextblock) {
      visit(node, pos);
      return false;
    }
    return true;
  });
}

function rebuild(set: DecorationSet, doc: PMNode, from: number, to: number, options: WikiOptions): DecorationSet {
  let next = set;
  const added: Decoration[] = [];
  eachTextBlock(doc, from, to, (node, pos) => {
    const old = next.find(pos, pos + node.nodeSize);
    if (old.length) next = next.remove(old);
    added.push(...blockDecorations(node, pos + 1, options));
  });
  return added.length ? next.add(doc, added) : next;
}

function apply(tr: Transaction, set: DecorationSet, options: WikiOptions): DecorationSet {
  if (!tr.docChanged) return set;
  let next = set.map(tr.mapping, tr.doc);
  const size = tr.doc.content.size;
  for (const range of changedRanges(tr)) next = rebuild(next, tr.doc, Math.max(0, range.from - 1), Math.min(size, range.to + 1), options);
  return next;
}

export const wikiKey = new PluginKey<DecorationSet>('wikiLinks');

function openFromClick(view: EditorView, event: MouseEvent, options: WikiOptions): boolean {
  const link = (event.target as Element | null)?.closest?.('.md-wikilink, .md-embed');
  if (!link || !view.dom.contains(link)) return false;
  if (view.editable && !(event.ctrlKey || event.metaKey)) return false;
  event.preventDefault();
  options.openNote(link.getAttribute('data-wikilink') ?? '', link.getAttribute('data-anchor'));
  return true;
}

export function wikiPlugin(options: WikiOptions): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: wikiKey,
    state: {
      init: (_config, state) => rebuild(DecorationSet.empty, state.doc, 0, state.doc.content.size, options),
      apply: (tr, set) => apply(tr, set, options),
    },
    props: {
      decorations: (state) => shownDecorations(state, wikiKey.getState(state)),
      handleDOMEvents: {
        click: (view, event) => openFromClick(view, event, options),
      },
    },
  });
}
