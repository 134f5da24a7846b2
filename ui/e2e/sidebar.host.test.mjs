// The sidebar in the real host window, driven by real clicks and typing: Open Folder through the
// folder dialog, the content search across a folder of a few hundred files with a click on a hit
// opening the file at its line, the outline jumping far down a long document, and the tree and the
// file-name search of a folder of 5,000 files (more than one scan takes).

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';

let dir;
let host;
const notes = () => join(dir, 'notes');
const big = () => join(dir, 'big');

/** A long document: 120 sections of a heading and a few paragraphs; "needle" on line 3 of every tenth. */
function longDocument(n) {
  const lines = [`# Document ${n}`, '', n % 10 === 0 ? 'The needle is here.' : 'Nothing to find.', ''];
  for (let s = 1; s <= 120; s++) lines.push(`## Section ${s} of ${n}`, '', `Paragraph ${s} with some words in it.`, '', 'Another paragraph.', '');
  return lines.join('\n');
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-sidebar-'));
  mkdirSync(join(notes(), 'sub'), { recursive: true });
  for (let n = 0; n < 300; n++) writeFileSync(join(n < 150 ? notes() : join(notes(), 'sub'), `doc-${String(n).padStart(3, '0')}.md`), longDocument(n));
  mkdirSync(big());
  for (let n = 0; n < 5000; n++) writeFileSync(join(big(), `note-${String(n).padStart(4, '0')}.md`), `# ${n}\n`);
  host = await startHost([]);
  await host.waitFor(`window.__inkora !== undefined && document.querySelector('.sidebar') !== null`);
});
after(async () => {
  await host?.stop();
  rmSync(dir, { recursive: true, force: true });
});

/** Picks `folder` in the folder dialog the button `selector` opens. */
async function pickFolder(selector, folder) {
  await clickElement(host, selector);
  await host.waitFor(`window.__inkora.call('test_dialogs').then((d) => d.length > 0)`);
  await host.control('test_file_dialog_accept', { name: folder });
}

describe('the sidebar', () => {
  test('Open Folder in the files panel shows the folder as the tree root', async () => {
    await clickElement(host, '.sidebar-tab:nth-child(1)');
    await host.waitFor(`document.querySelector('.tree-open-folder') !== null`);
    await pickFolder('.tree-open-folder', notes());
    await host.waitFor(`document.querySelector('.tree-root .tree-name')?.textContent === 'notes'`);
    const names = `[...document.querySelectorAll('.file-tree .tree-node .tree-name')].slice(0, 3).map((n) => n.textContent).join()`;
    await host.waitFor(`${names} === 'sub,doc-000.md,doc-001.md'`);
    await clickElement(host, '.file-tree .tree-dir .tree-button');
    await host.waitFor(`document.querySelector('.file-tree .tree-dir.is-open') !== null`);
    await host.waitFor(`${names} === 'sub,doc-150.md,doc-151.md'`);
  });

  test('the content search streams the hits of the folder and a click opens the file at the line', async () => {
    await clickElement(host, '.sidebar-tab:nth-child(3)');
    await clickElement(host, '.sidebar-query');
    await typeText(host, 'needle');
    await host.waitFor(`document.querySelector('.search-status')?.textContent === '30 matches · 30 files'`, 15000);
    const heads = await host.evaluate(`[...document.querySelectorAll('.search-group-name')].map((n) => n.textContent)`);
    assert.equal(heads.length, 30);
    assert.ok(heads.includes('doc-120.md'));
    const hit = await host.evaluate(`(() => {
      const group = [...document.querySelectorAll('.search-group')].find((g) => g.querySelector('.search-group-name').textContent === 'doc-120.md');
      const match = group.querySelector('.search-match');
      match.id = 'hit-120';
      match.scrollIntoView({ block: 'center' });
      return [match.querySelector('.search-line').textContent, match.querySelector('.match-hit').textContent];
    })()`);
    assert.deepEqual(hit, ['3', 'needle']);
    await clickElement(host, '#hit-120');
    await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === 'doc-120.md'`);
    await host.waitFor(`window.__inkora.shell.caret().position?.line === 3`);
    // The caret is in the paragraph with the hit, in the focused editor.
    assert.equal(await host.evaluate(`getSelection().anchorNode.parentElement.closest('p')?.textContent`), 'The needle is here.');
  });

  test('the outline follows the document and a click on a heading far down scrolls there', async () => {
    await clickElement(host, '.sidebar-tab:nth-child(2)');
    await host.waitFor(`document.querySelectorAll('.outline-link').length > 10`);
    // Scroll the outline to its end and choose the last heading, once the outline follows the caret
    // put there by the search hit (it would scroll the list to that heading).
    await host.waitFor(`document.querySelector('.outline-link.is-active')?.textContent.endsWith('Document 120')`);
    await host.evaluate(`document.querySelector('.outline-list').scrollTop = 1e6; true`);
    await host.waitFor(`[...document.querySelectorAll('.outline-text')].some((n) => n.textContent === 'Section 120 of 120')`);
    await host.evaluate(`(() => {
      const link = [...document.querySelectorAll('.outline-link')].find((n) => n.textContent.endsWith('Section 120 of 120'));
      link.id = 'last-heading';
      link.scrollIntoView({ block: 'center' });
      return true;
    })()`);
    await clickElement(host, '#last-heading');
    await host.waitFor(`(() => {
      const h = [...document.querySelectorAll('.md-editor h2')].find((n) => n.textContent.endsWith('Section 120 of 120'));
      if (!h) return false;
      const r = h.getBoundingClientRect();
      const pane = document.querySelector('.rich-pane').getBoundingClientRect();
      return r.top >= pane.top && r.bottom <= pane.bottom;
    })()`);
    await host.waitFor(`document.querySelector('.outline-link.is-active')?.textContent.endsWith('Section 120 of 120')`);
  });

  test('a folder of 5,000 files: the tree renders only the rows in view, and the file-name search says the scan was cut', async () => {
    await clickElement(host, '.sidebar-tab:nth-child(1)');
    await pickFolder('.tree-change-dir', big());
    await host.waitFor(`document.querySelector('.tree-root .tree-name')?.textContent === 'big'`);
    await host.waitFor(`document.querySelectorAll('.file-tree .tree-file').length > 20`);
    const rendered = await host.evaluate(`document.querySelectorAll('.file-tree .tree-node').length`);
    assert.ok(rendered < 200, `${rendered} rows rendered`);
    await host.evaluate(`document.querySelector('.file-tree').scrollTop = 1e7; true`);
    await host.waitFor(`[...document.querySelectorAll('.file-tree .tree-name')].some((n) => n.textContent === 'note-4999.md')`);

    // The scan stops at 2,000 files: the hint says so, and what was found is ranked and shown.
    await clickElement(host, '.sidebar-query');
    await typeText(host, 'note');
    await host.waitFor(`document.querySelector('.tree-hint.is-truncated') !== null`, 15000);
    assert.match(await host.evaluate(`document.querySelector('.tree-hint').textContent`), /truncated/);
    const first = await host.evaluate(`document.querySelector('.file-search-results .tree-name').textContent`);
    assert.match(first, /^note-\d{4}\.md$/);
    assert.equal(await host.evaluate(`document.querySelector('.file-search-results .match-hit').textContent`), 'note');
    assert.ok((await host.evaluate(`document.querySelectorAll('.file-search-results .search-file').length`)) < 200);
    await clickElement(host, '.file-search-results .tree-button');
    await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(first)}`);
    await press(host, 'Escape');
  });
});
