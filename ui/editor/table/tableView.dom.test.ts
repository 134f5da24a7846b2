import { history, undo } from 'prosemirror-history';
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { describe, expect, it } from 'vitest';

import { docToMarkdown } from '../../markdown/index';
import { mountMarkdown, useTestViews } from '../testViews';
import { tablePlugin } from './tablePlugin';

const t = (key: string) => `«${key}»`;
useTestViews();

const mount = (markdown: string, editable = true) => mountMarkdown(markdown, { plugins: [tablePlugin(), history()], editable, t });

/** Puts the caret into the text of the first cell whose text is `text`. */
function caretIn(view: EditorView, text: string): void {
  let at = -1;
  view.state.doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text === text) at = pos;
    return at < 0;
  });
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}

const q = (view: EditorView, selector: string) => view.dom.querySelector(selector) as HTMLElement;
const click = (el: Element) => el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
const markdown = (view: EditorView) => docToMarkdown(view.state.doc).trim();
const TABLE = '| a | b |\n| - | -: |\n| c | d |';

describe('the table view', () => {
  it('holds a labelled tool bar and the rows, active only while the selection is in the table', () => {
    const view = mount(`x\n\n${TABLE}`);
    const wrap = q(view, 'div.md-table-wrap');
    expect(wrap.querySelector(':scope > table.md-table > tbody > tr.md-tableRow > th.md-tableHeader')).not.toBeNull();
    const bar = q(view, '.md-table-bar');
    expect([bar.getAttribute('role'), bar.getAttribute('aria-label'), bar.contentEditable]).toEqual(['toolbar', '«table.toolbar»', 'false']);
    expect([...bar.querySelectorAll('.md-table-btn')].map((b) => b.getAttribute('aria-label'))).toEqual([
      '«table.size»',
      '«table.alignLeft»',
      '«table.alignCenter»',
      '«table.alignRight»',
      '«table.menu»',
      '«table.delete»',
    ]);
    expect(bar.querySelectorAll('.md-table-size-cell')).toHaveLength(80);
    expect(wrap.dataset.active).toBe('off');
    caretIn(view, 'c');
    expect(wrap.dataset.active).toBe('on');
    caretIn(view, 'x');
    expect(wrap.dataset.active).toBe('off');
  });

  it('presses the current column’s alignment, from the header when the cell has none', () => {
    const view = mount(TABLE);
    const pressed = () => [...view.dom.querySelectorAll('.md-table-align.is-pressed')].map((b) => b.getAttribute('aria-label'));
    expect(pressed()).toEqual([]);
    caretIn(view, 'd');
    expect(pressed()).toEqual(['«table.alignRight»']);
    caretIn(view, 'c');
    expect(pressed()).toEqual([]);
    click(q(view, '.md-table-align-center'));
    expect(pressed()).toEqual(['«table.alignCenter»']);
    expect(markdown(view)).toMatch(/^\| :-+: \| -+: \|$/m);
    // Pressing it again clears the column.
    click(q(view, '.md-table-align-center'));
    expect(markdown(view)).toMatch(/^\| -+ \| -+: \|$/m);
    expect(q(view, '.md-table-align-center').getAttribute('aria-pressed')).toBe('false');
  });

  it('opens one popup at a time, greys out refused items and closes on Escape or a press outside', () => {
    const view = mount('| a | b |\n| - | - |');
    caretIn(view, 'a');
    const menu = q(view, '.md-table-menu-popup');
    const size = q(view, '.md-table-size-popup');
    click(q(view, '.md-table-menu'));
    expect(menu.classList.contains('is-open')).toBe(true);
    expect(q(view, '.md-table-menu').getAttribute('aria-expanded')).toBe('true');
    const disabled = [...menu.querySelectorAll<HTMLButtonElement>('.md-table-menu-item')].filter((b) => b.disabled).map((b) => b.dataset.op);
    expect(disabled).toEqual(['table.moveRowUp', 'table.moveRowDown', 'table.moveColumnLeft', 'table.deleteRow']);
    expect(menu.querySelectorAll('.md-table-menu-separator')).toHaveLength(3);
    click(q(view, '.md-table-size'));
    expect([menu.classList.contains('is-open'), size.classList.contains('is-open')]).toEqual([false, true]);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(size.classList.contains('is-open')).toBe(false);
    click(q(view, '.md-table-menu'));
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(menu.classList.contains('is-open')).toBe(false);
  });

  it('shows the size on the grid, previews a hovered size and resizes on a press, as one undo step', () => {
    const view = mount('| a | b | c |\n| - | - | - |\n| d | e | f |\n| g | h | i |');
    caretIn(view, 'i');
    click(q(view, '.md-table-size'));
    expect(q(view, '.md-table-size-label').textContent).toBe('3 × 3');
    expect(view.dom.querySelectorAll('.md-table-size-cell.is-on')).toHaveLength(9);
    const target = q(view, '.md-table-size-cell[data-rows="2"][data-columns="4"]');
    target.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    expect(q(view, '.md-table-size-label').textContent).toBe('2 × 4');
    expect(view.dom.querySelectorAll('.md-table-size-cell.is-on')).toHaveLength(8);
    q(view, '.md-table-size-grid').dispatchEvent(new MouseEvent('mouseleave'));
    expect(q(view, '.md-table-size-label').textContent).toBe('3 × 3');
    click(target);
    expect(view.state.doc.firstChild!.childCount).toBe(2);
    expect(view.state.doc.firstChild!.child(1).childCount).toBe(4);
    expect(q(view, '.md-table-size-popup').classList.contains('is-open')).toBe(false);
    // The caret's old cell, clamped: row 1, column 2.
    expect(view.state.selection.$from.parent.textContent).toBe('f');
    undo(view.state, view.dispatch);
    expect(view.state.doc.firstChild!.childCount).toBe(3);
  });

  it('runs the menu items and the delete button', () => {
    const view = mount(`${TABLE}\n\nafter`);
    caretIn(view, 'a');
    click(q(view, '.md-table-menu'));
    click(q(view, '[data-op="table.insertRowAbove"]'));
    expect(view.state.doc.firstChild!.childCount).toBe(3);
    expect(view.state.doc.firstChild!.firstChild!.textContent).toBe('');
    expect(view.dom.querySelector('tr:first-child th')).not.toBeNull();
    click(q(view, '.md-table-delete'));
    expect(markdown(view)).toBe('after');
  });

  it('runs nothing in a read-only editor', () => {
    const view = mount(TABLE, false);
    caretIn(view, 'a');
    click(q(view, '.md-table-delete'));
    click(q(view, '.md-table-menu'));
    expect(q(view, '.md-table-menu-popup').classList.contains('is-open')).toBe(false);
    expect(view.state.doc.firstChild!.type.name).toBe('table');
  });
});
