/**
 * The table plug-in: a spec-only node decoration on the table that holds the selection, naming
 * the current cell (its view reads it on every update to show its bar and pressed buttons), and
 * typing, pasting and cutting over a selection that crosses cells, which would otherwise merge
 * cells: the selected text is cleared cell by cell and the table keeps its shape.
 */

import { Plugin, type EditorState } from 'prosemirror-state';
import { DOMSerializer } from 'prosemirror-model';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';

import type { CellPlace } from './grid';
import { clearAcrossCells, crossesCells } from './tableKeys';
import { tableOfSelection } from './tableModel';

const ACTIVE = 'tableActive';

interface ActiveSpec {
  [ACTIVE]: true;
  row: number;
  column: number;
}

function activeTable(state: EditorState): DecorationSet {
  const at = tableOfSelection(state.selection);
  if (!at) return DecorationSet.empty;
  const spec: ActiveSpec = { [ACTIVE]: true, row: at.cell.row, column: at.cell.column };
  return DecorationSet.create(state.doc, [Decoration.node(at.pos, at.pos + at.node.nodeSize, {}, spec)]);
}

/** The current cell when a table view's outer decorations mark it as holding the selection, else null. */
export function activeCell(decorations: readonly Decoration[]): CellPlace | null {
  for (const decoration of decorations) {
    const spec = decoration.spec as Partial<ActiveSpec>;
    if (spec[ACTIVE]) return { row: spec.row!, column: spec.column! };
  }
  return null;
}

/** Puts the selection on the clipboard as the editor's own copy would, then clears it across the cells. */
function cutAcrossCells(view: EditorView, event: ClipboardEvent): boolean {
  if (!view.editable || !event.clipboardData || !crossesCells(view.state.selection)) return false;
  const slice = view.state.selection.content();
  const serializer = view.someProp('clipboardSerializer') ?? DOMSerializer.fromSchema(view.state.schema);
  const wrap = document.createElement('div');
  wrap.append(serializer.serializeFragment(slice.content));
  const text = view.someProp('clipboardTextSerializer', (f) => f(slice, view)) ?? slice.content.textBetween(0, slice.content.size, '\n\n');
  event.preventDefault();
  event.clipboardData.clearData();
  event.clipboardData.setData('text/html', wrap.innerHTML);
  event.clipboardData.setData('text/plain', text);
  return clearAcrossCells()(view.state, (tr) => view.dispatch(tr.setMeta('uiEvent', 'cut')));
}

export function tablePlugin(): Plugin {
  return new Plugin({
    props: {
      decorations: activeTable,
      handleTextInput(view, _from, _to, text) {
        return clearAcrossCells((tr) => tr.insertText(text))(view.state, view.dispatch);
      },
      handlePaste(view, _event, slice) {
        return clearAcrossCells((tr) => tr.replaceSelection(slice))(view.state, (tr) => view.dispatch(tr.setMeta('uiEvent', 'paste')));
      },
      handleDOMEvents: {
        cut: (view, event) => cutAcrossCells(view, event),
      },
    },
  });
}
