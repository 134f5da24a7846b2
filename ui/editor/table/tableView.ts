/**
 * The table view: the rows in a `table`, and above it, while the selection is in the table, a
 * tool bar with the size grid, the alignment of the current column and a menu of row and column
 * operations. The bar is outside the editable content; every button runs one table operation
 * (rebuilding the table from its grid in one undoable step) and gives the focus back to the editor.
 */

import type { Node as PMNode } from 'prosemirror-model';
import type { EditorView, NodeView, NodeViewConstructor, ViewMutationRecord } from 'prosemirror-view';

import type { Translate } from '../linkTarget';
import { element } from '../blocks/viewKit';
import { columnCount, headerAlign, type Align, type CellPlace, type TableOp } from './grid';
import { TABLE_ICONS } from './tableIcons';
import { canRunTableOp, cellAlign, gridOfTable, tableOpCommand, type TableAt } from './tableModel';
import { activeCell } from './tablePlugin';

/** Rows and columns of the size grid. */
export const SIZE_GRID_ROWS = 8;
export const SIZE_GRID_COLUMNS = 10;

/** The actions menu: label keys and operations, `null` between groups. */
const MENU: readonly ({ key: string; op: TableOp } | null)[] = [
  { key: 'table.insertRowAbove', op: { kind: 'insert-row', side: 'above' } },
  { key: 'table.insertRowBelow', op: { kind: 'insert-row', side: 'below' } },
  { key: 'table.insertColumnLeft', op: { kind: 'insert-column', side: 'left' } },
  { key: 'table.insertColumnRight', op: { kind: 'insert-column', side: 'right' } },
  null,
  { key: 'table.moveRowUp', op: { kind: 'move-row', side: 'up' } },
  { key: 'table.moveRowDown', op: { kind: 'move-row', side: 'down' } },
  { key: 'table.moveColumnLeft', op: { kind: 'move-column', side: 'left' } },
  { key: 'table.moveColumnRight', op: { kind: 'move-column', side: 'right' } },
  null,
  { key: 'table.deleteRow', op: { kind: 'delete-row' } },
  { key: 'table.deleteColumn', op: { kind: 'delete-column' } },
  null,
  { key: 'table.delete', op: { kind: 'delete-table' } },
];

const ALIGN_BUTTONS: readonly { align: Exclude<Align, null>; key: string }[] = [
  { align: 'left', key: 'table.alignLeft' },
  { align: 'center', key: 'table.alignCenter' },
  { align: 'right', key: 'table.alignRight' },
];

function button(className: string, label: string, icon: string): HTMLButtonElement {
  const el = element('button', `md-table-btn ${className}`);
  el.type = 'button';
  el.setAttribute('aria-label', label);
  el.title = label;
  el.innerHTML = icon;
  // The editor keeps the focus and the selection: the current cell stays known.
  el.addEventListener('mousedown', (event) => event.preventDefault());
  return el;
}

/** The size of a table as the grid shows it: its rows and its longest row. */
function sizeOf(node: PMNode): { rows: number; columns: number } {
  return { rows: node.childCount, columns: columnCount(gridOfTable(node)) };
}

/** The alignment shown pressed for the current cell: its own, or the first row's in its column. */
export function shownAlign(node: PMNode, cell: CellPlace): Align {
  const row = node.maybeChild(cell.row);
  const own = row?.maybeChild(cell.column);
  return (own && cellAlign(own)) ?? headerAlign(gridOfTable(node), cell.column);
}

export function tableView(t: Translate): NodeViewConstructor {
  return (initial, view: EditorView, getPos, outerDecorations) => {
    let node = initial;
    let current: CellPlace | null = activeCell(outerDecorations);

    const dom = element('div', 'md-table-wrap');
    const bar = element('div', 'md-table-bar');
    bar.contentEditable = 'false';
    bar.setAttribute('role', 'toolbar');
    bar.setAttribute('aria-label', t('table.toolbar'));
    const table = element('table', 'md-table');
    const body = element('tbody', '');
    table.append(body);
    dom.append(bar, table);

    const left = element('div', 'md-table-group md-table-group-left');
    const right = element('div', 'md-table-group md-table-group-right');
    const sizeButton = button('md-table-size', t('table.size'), TABLE_ICONS.size);
    sizeButton.setAttribute('aria-haspopup', 'true');
    const divider = element('span', 'md-table-divider');
    const alignButtons = ALIGN_BUTTONS.map(({ align, key }) => ({ align, el: button(`md-table-align md-table-align-${align}`, t(key), TABLE_ICONS[align]) }));
    const menuButton = button('md-table-menu', t('table.menu'), TABLE_ICONS.menu);
    menuButton.setAttribute('aria-haspopup', 'menu');
    const deleteButton = button('md-table-delete', t('table.delete'), TABLE_ICONS.delete);
    left.append(sizeButton, divider, ...alignButtons.map((b) => b.el));
    right.append(menuButton, deleteButton);

    // The size popup: a label and the grid of cell buttons.
    const sizePopup = element('div', 'md-table-popup md-table-size-popup');
    const sizeLabel = element('div', 'md-table-size-label');
    const sizeGrid = element('div', 'md-table-size-grid');
    sizeGrid.setAttribute('role', 'group');
    sizeGrid.setAttribute('aria-label', t('table.size'));
    const sizeCells: HTMLButtonElement[] = [];
    for (let r = 1; r <= SIZE_GRID_ROWS; r++) {
      for (let c = 1; c <= SIZE_GRID_COLUMNS; c++) {
        const cell = element('button', 'md-table-size-cell');
        cell.type = 'button';
        cell.dataset.rows = String(r);
        cell.dataset.columns = String(c);
        cell.setAttribute('aria-label', `${r} × ${c}`);
        sizeCells.push(cell);
      }
    }
    sizeGrid.append(...sizeCells);
    sizePopup.append(sizeLabel, sizeGrid);

    // The actions popup.
    const menuPopup = element('div', 'md-table-popup md-table-menu-popup');
    menuPopup.setAttribute('role', 'menu');
    menuPopup.setAttribute('aria-label', t('table.menu'));
    const menuItems = MENU.map((entry) => {
      if (!entry) {
        const separator = element('div', 'md-table-menu-separator');
        separator.setAttribute('role', 'separator');
        menuPopup.append(separator);
        return null;
      }
      const item = element('button', 'md-table-menu-item');
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      item.textContent = t(entry.key);
      item.dataset.op = entry.key;
      item.addEventListener('mousedown', (event) => event.preventDefault());
      item.addEventListener('click', () => run(entry.op));
      menuPopup.append(item);
      return { item, op: entry.op };
    }).filter((entry) => entry !== null);

    bar.append(left, right, sizePopup, menuPopup);

    // -----------------------------------------------------------------------------------------
    // State

    /** The table at its current place with the current cell (the first one when the selection is elsewhere). */
    const tableAt = (): TableAt | null => {
      const pos = getPos();
      if (pos === undefined) return null;
      const $inside = view.state.doc.resolve(pos + 1);
      return { node, pos, depth: $inside.depth, cell: current ?? { row: 0, column: 0 } };
    };

    const run = (op: TableOp) => {
      closePopups();
      const at = tableAt();
      if (!at || !view.editable) return;
      tableOpCommand(op, at)(view.state, view.dispatch, view);
      view.focus();
    };

    const showSize = (rows: number, columns: number) => {
      sizeLabel.textContent = `${rows} × ${columns}`;
      for (const cell of sizeCells) {
        cell.classList.toggle('is-on', Number(cell.dataset.rows) <= rows && Number(cell.dataset.columns) <= columns);
      }
    };
    const showCurrentSize = () => {
      const { rows, columns } = sizeOf(node);
      showSize(rows, columns);
    };

    const refreshButtons = () => {
      const pressed = current ? shownAlign(node, current) : null;
      for (const { align, el } of alignButtons) {
        el.classList.toggle('is-pressed', pressed === align);
        el.setAttribute('aria-pressed', String(pressed === align));
      }
    };

    // -----------------------------------------------------------------------------------------
    // Popups: one open at a time

    let open: { popup: HTMLElement; opener: HTMLElement } | null = null;

    const onOutsidePress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !bar.contains(event.target)) closePopups();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !open) return;
      event.preventDefault();
      event.stopPropagation();
      closePopups();
      view.focus();
    };

    function closePopups() {
      if (!open) return;
      open.popup.classList.remove('is-open');
      open.opener.setAttribute('aria-expanded', 'false');
      open = null;
      document.removeEventListener('mousedown', onOutsidePress, true);
      document.removeEventListener('keydown', onKey, true);
    }

    const openPopup = (popup: HTMLElement, opener: HTMLElement) => {
      const wasOpen = open?.popup === popup;
      closePopups();
      if (wasOpen || !view.editable) return;
      open = { popup, opener };
      popup.classList.add('is-open');
      opener.setAttribute('aria-expanded', 'true');
      document.addEventListener('mousedown', onOutsidePress, true);
      document.addEventListener('keydown', onKey, true);
    };

    sizeButton.setAttribute('aria-expanded', 'false');
    menuButton.setAttribute('aria-expanded', 'false');
    sizeButton.addEventListener('click', () => {
      showCurrentSize();
      openPopup(sizePopup, sizeButton);
    });
    menuButton.addEventListener('click', () => {
      const at = tableAt();
      for (const { item, op } of menuItems) item.disabled = !at || !canRunTableOp(view.state, op, at);
      openPopup(menuPopup, menuButton);
    });
    deleteButton.addEventListener('click', () => run({ kind: 'delete-table' }));
    for (const { align, el } of alignButtons) {
      el.addEventListener('click', () => run({ kind: 'align', align: el.classList.contains('is-pressed') ? null : align }));
    }
    const cellOf = (target: EventTarget | null) => (target instanceof HTMLElement && target.classList.contains('md-table-size-cell') ? target : null);
    const previewSize = (event: Event) => {
      const cell = cellOf(event.target);
      if (cell) showSize(Number(cell.dataset.rows), Number(cell.dataset.columns));
    };
    sizeGrid.addEventListener('mouseover', previewSize);
    sizeGrid.addEventListener('focusin', previewSize);
    sizeGrid.addEventListener('mouseleave', showCurrentSize);
    sizeGrid.addEventListener('mousedown', (event) => event.preventDefault());
    sizeGrid.addEventListener('click', (event) => {
      const cell = cellOf(event.target);
      if (cell) run({ kind: 'resize', rows: Number(cell.dataset.rows), columns: Number(cell.dataset.columns) });
    });
    bar.addEventListener('keydown', onKey);

    const setActive = (cell: CellPlace | null) => {
      current = cell;
      dom.dataset.active = cell ? 'on' : 'off';
      if (!cell) closePopups();
      refreshButtons();
    };
    setActive(current);

    const nodeView: NodeView = {
      dom,
      contentDOM: body,
      update(next, decorations) {
        if (next.type !== node.type) return false;
        node = next;
        setActive(activeCell(decorations));
        if (open?.popup === sizePopup) showCurrentSize();
        return true;
      },
      stopEvent: (event) => event.target instanceof Node && bar.contains(event.target),
      ignoreMutation: (mutation: ViewMutationRecord) => {
        if (mutation.type === 'selection') return bar.contains(mutation.target);
        if (mutation.type === 'attributes' && mutation.target === dom) return true;
        return !body.contains(mutation.target);
      },
      destroy: closePopups,
    };
    return nodeView;
  };
}
