/**
 * Syntax colours painted as named text highlights ("md-hl-" + kind), where the engine has them:
 * no element is added to the code, each block owns its ranges and repaints them after a change.
 */

import { tokenClass, type TokenKind, type TokenRange } from '../../preview/tokens';

interface HighlightLike {
  add(range: Range): void;
  delete(range: Range): boolean;
}

interface HighlightRegistryLike {
  get(name: string): HighlightLike | undefined;
  set(name: string, highlight: HighlightLike): void;
}

type HighlightConstructor = new () => HighlightLike;

function registry(): { highlights: HighlightRegistryLike; Highlight: HighlightConstructor } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistryLike } }).CSS;
  const Highlight = (globalThis as { Highlight?: HighlightConstructor }).Highlight;
  if (!css?.highlights || typeof Highlight !== 'function') return null;
  // A test switch: the decoration layer is what engines without named highlights use.
  if ((globalThis as { __inkoraHighlightPath?: string }).__inkoraHighlightPath === 'decorations') return null;
  return { highlights: css.highlights, Highlight };
}

/** True when code is coloured with named highlights rather than decorations. */
export function namedHighlightsSupported(): boolean {
  return registry() !== null;
}

/** Where text offset `offset` of `root` falls: a text node and an offset in it. */
function textPoint(walker: TreeWalker, state: { node: Text | null; start: number }, offset: number): [Text, number] | null {
  while (state.node) {
    const length = state.node.data.length;
    if (offset <= state.start + length) return [state.node, offset - state.start];
    state.start += length;
    state.node = walker.nextNode() as Text | null;
  }
  return null;
}

/** Paints token ranges of one owner's text and removes them again. */
export class NamedHighlightPainter {
  private ranges: { kind: TokenKind; range: Range }[] = [];

  /** Replaces this painter's ranges with `tokens` over the text of `root`; false when unsupported. */
  paint(root: HTMLElement, tokens: readonly TokenRange[]): boolean {
    const found = registry();
    if (!found) return false;
    this.clear();
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const state = { node: walker.nextNode() as Text | null, start: 0 };
    for (const token of tokens) {
      const start = textPoint(walker, state, token.from);
      if (!start) break;
      // Tokens are ordered and do not overlap: the cursor only moves forward.
      const end = textPoint(walker, state, token.to);
      if (!end) break;
      const range = document.createRange();
      range.setStart(start[0], start[1]);
      range.setEnd(end[0], end[1]);
      this.ranges.push({ kind: token.kind, range });
    }
    for (const { kind, range } of this.ranges) highlightOf(found, kind).add(range);
    return true;
  }

  clear(): void {
    const found = registry();
    if (found) for (const { kind, range } of this.ranges) highlightOf(found, kind).delete(range);
    this.ranges = [];
  }
}

function highlightOf(found: NonNullable<ReturnType<typeof registry>>, kind: TokenKind): HighlightLike {
  const name = tokenClass(kind);
  let highlight = found.highlights.get(name);
  if (!highlight) {
    highlight = new found.Highlight();
    found.highlights.set(name, highlight);
  }
  return highlight;
}
