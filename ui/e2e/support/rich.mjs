// Helpers for driving the rich editor of the real host with real input: opening a file, pressing
// on a piece of text, scrolling a long document, and telling which lines a save changed.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { startHost } from './host.mjs';
import { clickAt, press } from './input.mjs';

/**
 * A selector of the editor's top-level block elements in document order, also those a long
 * document holds in its (invisible) sections.
 */
export const TOP_BLOCKS = '.md-editor > :not(.md-section), .md-editor > .md-section > *';

/** Writes `text` to `dir`/`name`, starts the host with it and waits for the rich editor. */
export async function openInHost(dir, name, text, { windowed = false } = {}) {
  const file = join(dir, name);
  writeFileSync(file, text);
  const host = await startHost([file]);
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(name)}`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor${windowed ? '.is-windowed' : ''}') !== null`);
  return { host, file };
}

/**
 * Where the `offset`-th character of the first occurrence of `text` in the editor's text nodes
 * (inside `within`, a selector) is drawn: its left edge, or its right edge with `end`.
 */
export function textPoint(host, text, { offset = 0, end = false, within = '.md-editor' } = {}) {
  return host.evaluate(`(() => {
    const root = document.querySelector(${JSON.stringify(within)});
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(${JSON.stringify(text)});
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at + ${offset});
      range.setEnd(node, at + ${offset} + 1);
      const r = range.getBoundingClientRect();
      return { x: ${end} ? r.right - 1 : r.left + 1, y: r.top + r.height / 2 };
    }
    return null;
  })()`);
}

/** A real press on character `offset` of `text` (see `textPoint`). */
export async function pressOnText(host, text, options = {}) {
  const point = await textPoint(host, text, options);
  assert.ok(point, `text ${text} not found`);
  await clickAt(host, point);
  return point;
}

/** Scrolls the rich pane until `selector` is rendered in its middle third. */
export async function scrollTo(host, selector) {
  await host.evaluate(`(() => {
    const pane = document.querySelector('.rich-pane');
    pane.scrollTop = pane.scrollHeight;
  })()`);
  // In place on two looks in a row: a long document's window settles (its blocks measured, the
  // scroll height corrected) in the frames after the jump.
  await host.waitFor(`(() => {
    const pane = document.querySelector('.rich-pane');
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el || el.getClientRects().length === 0) return false;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect(), p = pane.getBoundingClientRect();
    const placed = r.top > p.top && r.top < p.bottom - 60;
    const settled = placed && window.__scrolledTo === el && window.__scrolledTop === r.top;
    window.__scrolledTo = el;
    window.__scrolledTop = r.top;
    return settled;
  })()`);
}

/**
 * Asserts that `after` differs from `before` only in one stretch of lines: `removed` (the old
 * lines of the block) replaced by `added`.
 */
export function assertOnlyLinesChanged(before, after, removed, added) {
  const a = before.split('\n');
  const b = after.split('\n');
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  assert.deepEqual({ removed: a.slice(start, endA), added: b.slice(start, endB) }, { removed, added });
}

/** Saves the edited first tab with Ctrl+S and waits until it is clean. */
export async function saveByKey(host) {
  await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
  await press(host, 's', ['Control']);
  await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
}
