// The compare panel in the real host window: a document with CR LF line endings, edited in two
// places, is compared with its disk version; taking the disk's lines for one change and applying
// leaves only the other edit, and the save changes only that line, CR LF kept. While the panel is
// open, commands (here Ctrl+S) are ignored.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-compare-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const DISK = '# Title\r\n\r\nAlpha.\r\n\r\nBeta.\r\n\r\nGamma.\r\n';
const counts = (host) => host.evaluate(`document.querySelector('.compare-counts')?.textContent ?? null`);

/** Clicks the end of the paragraph whose text is `text` and types `typed`. */
async function typeAfter(host, text, typed) {
  await host.evaluate(`[...document.querySelectorAll('.md-editor > p')].find((p) => p.textContent === ${JSON.stringify(text)}).id = 'target-p'; true`);
  await clickElement(host, '#target-p');
  await press(host, 'End');
  await typeText(host, typed);
  await host.evaluate(`document.getElementById('target-p')?.removeAttribute('id'); true`);
}

test('one change taken from the disk, the result applied and saved: only the other edit reaches the file', async () => {
  const file = join(dir, 'crlf.md');
  writeFileSync(file, DISK);
  const host = await startHost([file]);
  try {
    await host.waitFor(`[...document.querySelectorAll('.md-editor > p')].some((p) => p.textContent === 'Gamma.')`);
    await typeAfter(host, 'Alpha.', ' One.');
    await typeAfter(host, 'Gamma.', ' Two.');
    await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);

    await press(host, 'c', ['Control', 'Shift']);
    await host.waitFor(`document.querySelector('.compare-panel .diff-view .cm-editor') !== null`, 15000);
    await host.waitFor(`document.querySelectorAll('.diff-anchor').length === 2`);
    assert.equal(await counts(host), '+2−22 change(s)');
    assert.equal(await host.evaluate(`document.querySelector('.compare-title').textContent`), 'Compare with Disk Version');

    // Commands are ignored while the panel is open.
    await press(host, 's', ['Control']);
    await new Promise((ok) => setTimeout(ok, 500));
    assert.equal(readFileSync(file, 'utf8'), DISK);

    await clickElement(host, '.diff-anchor .diff-use-left');
    await host.waitFor(`document.querySelectorAll('.diff-anchor').length === 1`);
    assert.equal(await counts(host), '+1−11 change(s)');
    await host.waitFor(`document.querySelector('.compare-dirty') !== null`);
    await clickElement(host, '.compare-apply');
    await host.waitFor(`window.__inkora.shell.status()?.key === 'diff.applied'`);
    await clickElement(host, '.compare-tools .compare-close');
    await host.waitFor(`document.querySelector('.compare-panel') === null`);

    assert.equal(await host.evaluate(`[...document.querySelectorAll('.md-editor > p')].map((p) => p.textContent).join('|')`), 'Alpha.|Beta.|Gamma. Two.');
    assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), true);
    await press(host, 's', ['Control']);
    await host.waitFor(`!window.__inkora.shell.tabs()[0].dirty`);
    assert.equal(readFileSync(file, 'utf8'), DISK.replace('Gamma.', 'Gamma. Two.'));
  } finally {
    await host.stop();
  }
});

/** `count` paragraphs, "Paragraph n." unless `change` says otherwise; one line break at the end. */
const paragraphs = (count, change = (n) => `Paragraph ${n}.\n\n`) => `${Array.from({ length: count }, (_, i) => change(i + 1)).join('').trimEnd()}\n`;

/** A right click at the centre of the first element matching `selector` whose text is `text`. */
async function rightClickOn(host, selector, text) {
  const box = await host.evaluate(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  for (const type of ['mousePressed', 'mouseReleased']) await host.client.Input.dispatchMouseEvent({ type, ...box, button: 'right', clickCount: 1 });
}

/** Clicks the context menu's item `label`. */
async function chooseMenuItem(host, label) {
  await host.waitFor(`[...document.querySelectorAll('.context-menu .context-item')].some((b) => b.textContent === ${JSON.stringify(label)})`);
  await host.evaluate(`[...document.querySelectorAll('.context-menu .context-item')].find((b) => b.textContent === ${JSON.stringify(label)}).id = 'chosen-item'; true`);
  await clickElement(host, '#chosen-item');
}

const overview = (host) =>
  host.evaluate(`(() => {
    const strip = document.querySelector('.diff-overview');
    const share = (el) => ({ top: parseFloat(el.style.top) / 100, height: parseFloat(el.style.height) / 100 });
    return {
      label: strip.getAttribute('aria-label'),
      visible: share(strip.querySelector('.diff-overview-visible')),
      marks: [...strip.querySelectorAll('.diff-overview-mark')].map((m) => ({ kind: m.classList[1], title: m.title, ...share(m) })),
    };
  })()`);

test('the overview strip shows where the changes are along the whole comparison, and a click on one moves there', async () => {
  const before = join(dir, 'before.md');
  const after = join(dir, 'after.md');
  writeFileSync(before, paragraphs(150, (n) => (n === 140 ? 'Paragraph 140.\n\nAn old one.\n\n' : `Paragraph ${n}.\n\n`)));
  // Paragraph 3 reworded, one added after 70, the old one after 140 gone.
  writeFileSync(after, paragraphs(150, (n) => (n === 3 ? 'Paragraph 3, reworded.\n\n' : n === 70 ? 'Paragraph 70.\n\nA new one.\n\n' : `Paragraph ${n}.\n\n`)));
  const host = await startHost([before]);
  try {
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('Paragraph 1.')`);
    assert.equal(await host.evaluate(`window.__inkora.shell.openPath(${JSON.stringify(after)})`), true);
    await host.waitFor(`window.__inkora.shell.richText()?.includes('A new one.')`);
    await rightClickOn(host, '.tab .tab-name', 'before.md');
    await chooseMenuItem(host, 'Compare with Current Document');
    await host.waitFor(`document.querySelectorAll('.diff-overview .diff-overview-mark').length === 3`, 15000);
    await host.waitFor(`parseFloat(document.querySelector('.diff-overview-visible').style.height) < 100`);
    const shown = await overview(host);
    assert.equal(shown.label, 'Change overview');
    assert.deepEqual(shown.marks.map((m) => [m.kind, m.title]), [['is-mod', 'Jump to change 1'], ['is-add', 'Jump to change 2'], ['is-del', 'Jump to change 3']]);
    // First lines 5, 140 (current side) and 280 (target side: a deletion) of 302 lines on either
    // side; the added and the deleted paragraph each take the blank line before them along.
    assert.deepEqual(shown.marks.map((m) => Math.round(m.top * 302) + 1), [5, 140, 280]);
    assert.ok(shown.marks.every((m) => m.height >= 0.015 - 1e-9));
    assert.equal(shown.visible.top, 0);

    for (const layout of ['Unified', 'Side by side']) {
      if (layout !== 'Unified') {
        await host.evaluate(`[...document.querySelectorAll('.compare-layout button')].find((b) => b.textContent === ${JSON.stringify(layout)}).id = 'layout-button'; true`);
        await clickElement(host, '#layout-button');
        await host.waitFor(`document.querySelector('.diff-view.diff-split .cm-mergeView') !== null && document.querySelectorAll('.diff-overview-mark').length === 3`);
      }
      // The last change is far below; its mark brings it to the middle and the box follows.
      await clickElement(host, '.diff-overview-mark.is-del');
      await host.waitFor(`parseFloat(document.querySelector('.diff-overview-visible').style.top) > 70`);
      const ordinal = `[...document.querySelectorAll('.diff-ordinal')].find((o) => o.textContent === '3')`;
      await host.waitFor(`(() => {
        const o = ${ordinal};
        const box = document.querySelector('.compare-body').getBoundingClientRect();
        const r = o?.getBoundingClientRect();
        return !!r && r.top > box.top && r.bottom < box.bottom;
      })()`);
      await clickElement(host, '.diff-overview-mark.is-mod');
      await host.waitFor(`parseFloat(document.querySelector('.diff-overview-visible').style.top) < 5`);
    }
  } finally {
    await host.stop();
  }
});

test('a file tree row compares its file with the open document; a recent row on the landing page offers what applies without one', async () => {
  const rows = join(dir, 'rows');
  mkdirSync(rows);
  const a = join(rows, 'a.md');
  writeFileSync(a, '# A\n\nOne.\n');
  writeFileSync(join(rows, 'b.md'), '# B\n\nTwo.\n');
  const host = await startHost([a]);
  const menuItems = `[...document.querySelectorAll('.context-menu .context-item')].map((b) => b.textContent)`;
  try {
    await host.waitFor(`window.__inkora.shell.richText()?.startsWith('A')`);
    await clickElement(host, '.sidebar-tab:nth-child(1)');
    await host.waitFor(`[...document.querySelectorAll('.file-tree .tree-file .tree-name')].some((n) => n.textContent === 'b.md')`);
    await rightClickOn(host, '.file-tree .tree-file .tree-name', 'b.md');
    await host.waitFor(`document.querySelector('.context-menu') !== null`);
    assert.deepEqual(await host.evaluate(menuItems), ['Compare with Current Document', 'Reveal in File Manager']);
    await chooseMenuItem(host, 'Compare with Current Document');
    await host.waitFor(`document.querySelector('.compare-panel .compare-counts')?.textContent.includes('change')`, 15000);
    assert.equal(await host.evaluate(`document.querySelector('.compare-title').textContent`), 'Compare Two Documents');
    assert.equal(await host.evaluate(`document.querySelector('.compare-names').textContent`), 'a.md ↔ b.md');
    await press(host, 'Escape');
    await host.waitFor(`document.querySelector('.compare-panel') === null`);

    await clickElement(host, '.tab .tab-close');
    await host.waitFor(`document.querySelector('.landing .recent-row') !== null`);
    await rightClickOn(host, '.landing .recent-name', 'a.md');
    await host.waitFor(`document.querySelector('.context-menu') !== null`);
    // The landing page shows while no document is open: nothing to compare with.
    assert.deepEqual(await host.evaluate(menuItems), ['Reveal in File Manager']);
    await press(host, 'Escape');
    await host.waitFor(`document.querySelector('.context-menu') === null`);
  } finally {
    await host.stop();
  }
});
