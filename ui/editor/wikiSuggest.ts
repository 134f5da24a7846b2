/**
 * Note-name suggestions while a wiki link is typed: after "[[" (not "[[[") and a partial name,
 * a list box under the caret offers at most eight note names of the folder, ranked by the fuzzy
 * name rule (fuzzyName.ts). Up and Down move through it cyclically, Enter or Tab puts "[[name]]"
 * in place of what was typed, Escape closes it, and a press on an item takes it.
 */

import { Plugin, PluginKey, type EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

import { fuzzyScore } from './fuzzyName';

export { fuzzyScore };

export const MAX_SUGGESTIONS = 8;
export const POPUP_CLASS = 'md-wiki-popup';

/** The partial name typed after "[[" right before the caret, with where the "[[" starts; null when none. */
export function wikiQueryAt(textBefore: string): { query: string; start: number } | null {
  const match = /(^|[^[])\[\[([^\][\n|#]*)$/.exec(textBefore);
  if (!match) return null;
  return { query: match[2]!, start: match.index + match[1]!.length };
}

let collator: Intl.Collator | null = null;

/** The names to offer for `query`: blanks and duplicates removed, best first (all, sorted, for an empty query). */
export function rankNoteNames(names: readonly string[], query: string): string[] {
  collator ??= new Intl.Collator('zh-Hans-CN');
  const unique = [...new Set(names.map((name) => name.trim()).filter(Boolean))].sort(collator.compare);
  if (!query.trim()) return unique.slice(0, MAX_SUGGESTIONS);
  return unique
    .map((name) => ({ name, score: fuzzyScore(query, name) }))
    .filter((entry): entry is { name: string; score: number } => entry.score !== null)
    .sort((a, b) => b.score - a.score)
    .slice(0, MAX_SUGGESTIONS)
    .map((entry) => entry.name);
}

interface Suggesting {
  /** Where the "[[" starts and the caret. */
  from: number;
  to: number;
  names: string[];
  selected: number;
}

const key = new PluginKey<{ closedAt: number | null }>('wikiSuggest');

function suggestionsFor(state: EditorState, noteNames: () => readonly string[]): Omit<Suggesting, 'selected'> | null {
  const { $from, empty } = state.selection;
  if (!empty || !$from.parent.isTextblock || $from.parent.type.spec.code) return null;
  if ($from.marks().some((mark) => mark.type.name === 'code')) return null;
  const before = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
  const found = wikiQueryAt(before);
  if (!found) return null;
  const names = rankNoteNames(noteNames(), found.query);
  if (names.length === 0) return null;
  return { from: $from.start() + found.start, to: $from.pos, names };
}

export interface WikiSuggestOptions {
  /** The note names of the folder (may be empty until they are loaded). */
  noteNames(): readonly string[];
  /** Accessible label of the list box ("obsidian.suggestLabel"). */
  label(): string;
}

/** The suggestion popup of an editable rich view. */
export function wikiSuggestPlugin(options: WikiSuggestOptions): Plugin {
  let current: Suggesting | null = null;
  let popup: HTMLElement | null = null;
  // Escape dismisses the list for this "[[" until another one is typed.
  let dismissedAt: number | null = null;

  const close = () => {
    current = null;
    popup?.remove();
    popup = null;
  };

  const accept = (view: EditorView, index: number) => {
    if (!current) return;
    const name = current.names[index]!;
    const { from, to } = current;
    close();
    view.dispatch(view.state.tr.insertText(`[[${name}]]`, from, to).scrollIntoView());
    view.focus();
  };

  const render = (view: EditorView) => {
    if (!current) return close();
    if (!popup) {
      popup = document.createElement('div');
      popup.className = POPUP_CLASS;
      popup.setAttribute('role', 'listbox');
      document.body.appendChild(popup);
    }
    popup.setAttribute('aria-label', options.label());
    popup.replaceChildren(
      ...current.names.map((name, index) => {
        const item = document.createElement('div');
        item.className = `md-wiki-item${index === current!.selected ? ' is-active' : ''}`;
        item.setAttribute('role', 'option');
        item.setAttribute('aria-selected', String(index === current!.selected));
        item.textContent = name;
        item.addEventListener('mousedown', (event) => {
          event.preventDefault();
          accept(view, index);
        });
        return item;
      }),
    );
    const caret = view.coordsAtPos(current.to);
    popup.style.left = `${Math.max(8, Math.min(caret.left, window.innerWidth - popup.offsetWidth - 8))}px`;
    popup.style.top = `${Math.min(caret.bottom + 4, window.innerHeight - popup.offsetHeight - 8)}px`;
  };

  return new Plugin({
    key,
    view() {
      return {
        update(view) {
          if (!view.editable || view.composing) return close();
          const next = suggestionsFor(view.state, options.noteNames);
          if (!next || next.from === dismissedAt) return close();
          dismissedAt = null;
          const same = current && current.from === next.from && current.names.join('\n') === next.names.join('\n');
          current = { ...next, selected: same ? current!.selected : 0 };
          render(view);
        },
        destroy: close,
      };
    },
    props: {
      handleKeyDown(view, event) {
        if (!current || event.isComposing) return false;
        const count = current.names.length;
        if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
          current.selected = (current.selected + (event.key === 'ArrowDown' ? 1 : count - 1)) % count;
          render(view);
          return true;
        }
        if (event.key === 'Enter' || event.key === 'Tab') {
          accept(view, current.selected);
          return true;
        }
        if (event.key === 'Escape') {
          dismissedAt = current.from;
          close();
          return true;
        }
        return false;
      },
      handleDOMEvents: {
        blur: () => {
          close();
          return false;
        },
      },
    },
  });
}
