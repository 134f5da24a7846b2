// Mode switches and Ctrl+S in the real host window, on one document: each step is a real key
// press through the DevTools protocol (the shortcuts of the mode commands, Ctrl+S), timed from
// the press's own event timestamp to the first frame painted after the step's effect is in place,
// with the longest main-thread task seen from the press until the window was quiet again. The
// open of the same document is timed the same way, as the budget the steps are compared with.

import { readFileSync } from 'node:fs';

import { PAGE_HELPERS } from './shared.mjs';

/** In-page instruments: the last input's timestamp, long tasks, and waiting for a condition. */
export const SWITCH_HELPERS = `(() => {
  const bench = (window.__switchBench = { input: 0, tasks: [] });
  for (const type of ['keydown', 'mousedown']) addEventListener(type, (e) => { bench.input = e.timeStamp; }, true);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) bench.tasks.push([e.startTime, e.duration]);
  }).observe({ entryTypes: ['longtask'] });
  const frame = () => new Promise((ok) => requestAnimationFrame(() => ok()));
  const paint = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  const longest = (from) => bench.tasks.filter(([start, d]) => start + d >= from).reduce((m, [, d]) => Math.max(m, d), 0);
  /** Waits (frame by frame) until condition() holds, then for the paint after it; times from 'from'. */
  bench.until = async (condition, from, limit) => {
    while (!condition()) {
      if (performance.now() - from > limit) return { ms: null, longest: longest(from) };
      await frame();
    }
    await paint();
    return { ms: performance.now() - from, longest: longest(from) };
  };
  /** Resolves once no long task has been seen for 'ms' milliseconds; the longest task since 'from'. */
  bench.quiet = async (from, ms) => {
    for (;;) {
      await new Promise((ok) => setTimeout(ok, 50));
      const last = bench.tasks.reduce((m, [start, d]) => Math.max(m, start + d), 0);
      if (performance.now() - Math.max(last, from) >= ms) return longest(from);
    }
  };
  return true;
})()`;

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

/** What each mode shows once the switch is in place (and, for "edit", the focus in the document). */
const SHOWN = {
  source: `s.mode() === 'source' && document.querySelector('.source-pane .cm-content') && (document.querySelector('.rich-pane.is-hidden') || !document.querySelector('.rich-pane'))`,
  mixed: `s.mode() === 'mixed' && document.querySelector('.source-pane .cm-content') && document.querySelector('.rich-pane:not(.is-hidden) .md-editor')`,
  edit: `s.mode() === 'edit' && !document.querySelector('.source-pane') && document.querySelector('.rich-pane:not(.is-hidden) .md-editor')`,
  browse: `s.mode() === 'browse' && document.querySelector('.rich-editor.is-browse')`,
};
const FOCUSED = `document.activeElement?.closest?.('.md-editor') != null`;
const MODE_KEYS = { source: 'M', mixed: 'B', edit: 'E', browse: 'V' };

/**
 * The steps: every one of the twelve switches between the four modes, some after typing in the
 * pane that is left (so that the text must be handed over), and Ctrl+S after an edit in either
 * editor.
 */
export const STEPS = [
  { type: 'rich', to: 'source' },
  { type: 'source', to: 'edit' },
  { to: 'mixed' },
  { type: 'source', to: 'edit' },
  { to: 'browse' },
  { to: 'source' },
  { to: 'mixed' },
  { to: 'browse' },
  { to: 'mixed' },
  { to: 'source' },
  { to: 'browse' },
  { to: 'edit' },
  { to: 'mixed' },
  { to: 'edit' },
  { type: 'rich', save: true },
  { to: 'source' },
  { type: 'source', save: true },
  // Right after the key that typed, with no pause in which the text could be parsed ahead.
  { type: 'source', now: true, to: 'edit' },
];

async function key(host, keyName, code, keyCode, modifiers) {
  const base = { modifiers, key: keyName, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
  await host.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...base });
  await host.client.Input.dispatchKeyEvent({ type: 'keyUp', ...base });
}

const CTRL = 2;
const SHIFT = 8;

async function click(host, point) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, x: point.x, y: point.y, button: 'left', clickCount: 1 });
  }
}

/** A point inside a displayed line of the pane `selector` holding `item` elements, near its middle. */
const pointIn = (pane, item) => `(() => {
  const box = document.querySelector(${JSON.stringify(pane)}).getBoundingClientRect();
  const middle = box.top + box.height / 2;
  const shown = [...document.querySelectorAll(${JSON.stringify(pane + ' ' + item)})].filter((el) => {
    const r = el.getBoundingClientRect();
    return r.height > 0 && r.top >= box.top && r.bottom <= box.bottom && el.textContent.length > 20;
  });
  const target = shown.find((el) => el.getBoundingClientRect().top >= middle - 100) ?? shown[0];
  const r = target.getBoundingClientRect();
  return { x: r.left + 30, y: r.top + Math.min(8, r.height / 2) };
})()`;

/**
 * The character typed by the steps: it occurs nowhere in the generated documents, so the saved file
 * must be the opened one with these inserted and nothing else changed.
 */
export const TYPED = 'Ж';

/** Types one character in the pane the step names and waits until the shell has taken it. */
async function typeIn(host, pane) {
  const selector = pane === 'source' ? ['.source-pane', '.cm-line'] : ['.rich-pane', '.md-editor > p, .md-editor > .md-section > p'];
  await click(host, await host.evaluate(pointIn(...selector)));
  await sleep(150);
  await host.client.Input.insertText({ text: TYPED });
  await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`, 60000);
  await sleep(60);
}

/** Whether the pane the mode shows first has the typed character in view (the carried caret's line). */
const TYPED_SHOWN = `(() => {
  const pane = document.querySelector(window.__inkora.shell.mode() === 'source' ? '.source-pane' : '.rich-pane:not(.is-hidden)');
  if (!pane) return false;
  const box = pane.getBoundingClientRect();
  const walker = document.createTreeWalker(pane, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.data.indexOf(${JSON.stringify(TYPED)});
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + 1);
    const r = range.getBoundingClientRect();
    if (r.height > 0 && r.bottom > box.top && r.top < box.bottom) return true;
  }
  return false;
})()`;

/** Runs one step (typing first when it says so); resolves with its row. */
export async function runStep(host, step, { limitMs = 120000, around = null } = {}) {
  if (step.type) await typeIn(host, step.type);
  if (!step.now) await host.evaluate(`window.__switchBench.quiet(0, 300)`);
  await host.evaluate(`window.__switchBench.input = 0; true`);
  const from = await host.evaluate(`window.__inkora.shell.mode()`);
  let condition;
  await around?.start();
  if (step.save) {
    await key(host, 's', 'KeyS', 83, CTRL);
    condition = `!window.__inkora.shell.tabs()[0].dirty`;
  } else {
    const letter = MODE_KEYS[step.to];
    await key(host, letter, `Key${letter}`, letter.charCodeAt(0), CTRL | SHIFT);
    condition = `(() => { const s = window.__inkora.shell; return ${SHOWN[step.to]}; })()`;
  }
  const result = await host.evaluate(`(async () => {
    const b = window.__switchBench;
    while (!b.input) await new Promise((ok) => setTimeout(ok, 5));
    const r = await b.until(() => ${condition}, b.input, ${limitMs});
    r.longest = await b.quiet(b.input, 500);
    r.focused = ${FOCUSED};
    r.typedShown = ${step.type && !step.save ? TYPED_SHOWN : 'null'};
    return r;
  })()`);
  await around?.stop();
  const after = step.type ? ` after typing in the ${step.type === 'rich' ? 'rich' : 'source'} pane${step.now ? ', at once' : ''}` : '';
  const label = step.save ? `Ctrl+S after an edit in "${from}"` : `"${from}" → "${step.to}"${after}`;
  return { label, ...result, to: step.to ?? null };
}

/**
 * Runs the steps on the open document `file` (its text as opened: `opened`); resolves with one row
 * per step. A save is checked on disk: the file must be the opened text with the typed characters
 * inserted, as many as were typed, and nothing else changed.
 */
export async function runSwitches(host, file, opened, options = {}) {
  await host.evaluate(SWITCH_HELPERS);
  const rows = [];
  let typed = 0;
  for (const step of STEPS) {
    const row = await runStep(host, step, options);
    if (step.type) typed++;
    if (step.save) {
      const disk = readFileSync(file, 'utf8');
      row.savedRight = disk.split(TYPED).length - 1 === typed && disk.split(TYPED).join('') === opened;
    }
    rows.push(row);
  }
  return rows;
}

/**
 * Opens `file` from the landing page through the shell and times it to the first painted screen of
 * its text (not merely a first element in the editor), and to the whole document loaded.
 */
export async function timeOpen(host, file) {
  await host.evaluate(SWITCH_HELPERS);
  await host.evaluate(PAGE_HELPERS);
  return host.evaluate(`(async () => {
    const b = window.__switchBench;
    const from = performance.now();
    const opened = window.__inkora.shell.openPath(${JSON.stringify(file)});
    const pane = () => document.querySelector('.rich-pane');
    const root = () => document.querySelector('.md-editor');
    const r = await b.until(() => pane() && root() && window.__bench.readable(pane(), root()), from, 600000);
    await opened;
    const loaded = window.__inkora.shell.documentLoaded ?? (() => true);
    r.complete = (await b.until(() => loaded(), from, 600000)).ms;
    r.longest = await b.quiet(from, 500);
    return r;
  })()`);
}
