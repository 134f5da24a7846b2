// The shell in headless Chromium on the built UI (browser fallback): editing, saving, modes, tabs.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { freshPage, openVirtual, readVirtual, sharedShellPage, shell, writeVirtual } from './support/shell.mjs';

const TOUR = 'notes/markdown-tour.md';

const page = sharedShellPage();

const fresh = () => freshPage(page);

const changedLines = (a, b) => {
  const x = a.split('\n');
  const y = b.split('\n');
  const out = [];
  for (let i = 0; i < Math.max(x.length, y.length); i++) if (x[i] !== y[i]) out.push([i + 1, x[i], y[i]]);
  return out;
};

describe('editing and saving', () => {
  test('typing in one paragraph in "edit" mode and saving changes only that line of the file', async () => {
    await fresh();
    const before = await readVirtual(page, TOUR);
    await openVirtual(page, TOUR);
    assert.equal(await page.textContent('.tab.is-active .tab-name'), 'markdown-tour.md');
    await page.click('.md-editor blockquote p');
    await page.keyboard.press('End');
    await page.keyboard.type(' Indeed.');
    assert.equal(await page.textContent('.status-dirty'), 'Unsaved');
    assert.equal(await page.locator('.tab.is-active .tab-dirty').count(), 1);
    await page.keyboard.press('Control+s');
    await page.waitForSelector('.toast');
    const after = await readVirtual(page, TOUR);
    assert.deepEqual(changedLines(before, after), [
      [20, '> Simplicity is prerequisite for reliability.', '> Simplicity is prerequisite for reliability. Indeed.'],
    ]);
    assert.equal(await page.textContent('.status-dirty'), 'Saved');
    // A second plain save has nothing to write.
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.querySelector('.status-message')?.textContent === 'No changes');
    // After the save, a further edit is again written alone (the baseline follows the written text).
    await page.waitForTimeout(100);
    await page.click('.md-editor h1');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !window.__inkora.shell.tabs()[0].dirty);
    assert.deepEqual(changedLines(after, await readVirtual(page, TOUR)), [[1, '# A tour of Markdown', '# A tour of Markdown!']]);
  });

  test('an unmodified document opened in "edit" shows its body exactly as read in "source", without front matter', async () => {
    await fresh();
    const text = '---\ntitle: T\na: 1\nb: 2\n---\n*  odd   list\n\n\n# Title\n';
    await writeVirtual(page, 'fm.md', text);
    await openVirtual(page, 'fm.md');
    await page.click('.md-editor h1');
    await page.waitForFunction(() => window.__inkora.shell.caret().position?.line === 9);
    await shell(page, 'dispatch', 'sourceMode');
    assert.equal(await shell(page, 'sourceText'), '*  odd   list\n\n\n# Title\n');
    // In "source" the caret carried to the heading is on the editor's line 4.
    await page.waitForFunction(() => window.__inkora.shell.caret().position?.line === 4);
  });
});

describe('modes', () => {
  test('every mode switch carries the caret over', async () => {
    await fresh();
    await openVirtual(page, TOUR);
    await page.click('.md-editor h2 >> text=Quote');
    await page.keyboard.press('End');
    const at = async () => (await shell(page, 'caret')).position;
    await page.waitForFunction(() => window.__inkora.shell.caret().position?.line === 18);
    const expected = { line: 18, column: 9 };
    assert.deepEqual(await at(), expected);
    for (const mode of ['source', 'mixed', 'browse', 'source', 'edit', 'mixed', 'edit', 'browse', 'edit']) {
      await shell(page, 'dispatch', `${mode}Mode`);
      await page.waitForFunction((m) => window.__inkora.shell.mode() === m, mode);
      await page.waitForTimeout(60);
      assert.deepEqual(await at(), expected, `caret after switching to ${mode}`);
      assert.equal(await page.locator('.mode-button.is-active').getAttribute('class'), `mode-button mode-${mode} is-active`);
      assert.equal(await page.locator('.rich-pane.is-hidden').count(), mode === 'source' ? 1 : 0);
      assert.equal(await page.locator('.editor-surface.is-split').count(), mode === 'mixed' ? 1 : 0);
      // Hidden in "source", the rich editor stays as it was before (read-only after "browse").
      if (mode !== 'source') assert.equal(await page.locator('.rich-editor.is-browse').count(), mode === 'browse' ? 1 : 0);
    }
  });

  test('the toggle goes from "source" back to the previous mode', async () => {
    await fresh();
    await openVirtual(page, TOUR);
    await page.keyboard.press('Control+/');
    assert.equal(await shell(page, 'mode'), 'source');
    await page.keyboard.press('Control+/');
    assert.equal(await shell(page, 'mode'), 'edit');
    await page.keyboard.press('Control+Shift+V');
    await page.keyboard.press('Control+Shift+M');
    await page.keyboard.press('Control+/');
    assert.equal(await shell(page, 'mode'), 'browse');
    await page.keyboard.press('Control+Shift+E');
  });

  test('mixed mode: typing on the left reaches the right after the timer, and the reverse', async () => {
    await fresh();
    await openVirtual(page, TOUR);
    await shell(page, 'dispatch', 'mixedMode');
    await page.click('.source-pane .cm-line >> text=Simplicity');
    await page.keyboard.press('End');
    await page.keyboard.type(' Left');
    await page.waitForTimeout(100);
    assert.doesNotMatch(await page.textContent('.md-editor blockquote'), /Left/);
    await page.waitForFunction(() => /Left$/.test(document.querySelector('.md-editor blockquote')?.textContent ?? ''), null, { timeout: 2000 });

    await page.click('.md-editor h1');
    await page.keyboard.press('End');
    await page.keyboard.type(' Right');
    await page.waitForTimeout(80);
    assert.doesNotMatch(await shell(page, 'sourceText'), /Markdown Right/);
    await page.waitForFunction(() => /# A tour of Markdown Right\n/.test(window.__inkora.shell.sourceText()), null, { timeout: 2000 });
    assert.match(await shell(page, 'sourceText'), /reliability\. Left\n/);
  });

  test('a body that the rich view cannot show forces "source" and refuses "edit"', async () => {
    await fresh();
    // Quote markers nested this deep parse, but are deeper than the rich view renders.
    const deep = '>'.repeat(20000) + ' deep\n';
    const refused = await page.evaluate((body) => {
      try {
        window.__inkora.shell.parse(body);
        return false;
      } catch {
        return true;
      }
    }, deep);
    assert.ok(refused, 'the shell refuses the body for the rich view');
    await writeVirtual(page, 'broken.md', 'fine\n\n' + deep);
    await openVirtual(page, 'broken.md');
    assert.equal(await shell(page, 'mode'), 'source');
    assert.match(await page.textContent('.status-message'), /cannot be parsed/);
    await shell(page, 'dispatch', 'editMode');
    assert.equal(await shell(page, 'mode'), 'source');
    // Saving writes the source text back unchanged.
    await page.click('.source-pane .cm-line >> text=fine');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.keyboard.press('Control+s');
    await page.waitForSelector('.toast');
    assert.equal(await readVirtual(page, 'broken.md'), 'fine!\n\n' + deep);
  });
});

describe('tabs', () => {
  test('a file is never open twice; an untitled empty tab is reused', async () => {
    await fresh();
    await page.keyboard.press('Control+n');
    await page.waitForSelector('.tab.is-active');
    assert.equal(await page.textContent('.tab.is-active .tab-name'), 'Untitled');
    await openVirtual(page, TOUR);
    await openVirtual(page, 'welcome.md');
    await openVirtual(page, TOUR);
    assert.deepEqual((await shell(page, 'tabs')).map((t) => t.path), [TOUR, 'welcome.md']);
    assert.equal(await page.textContent('.tab.is-active .tab-name'), 'markdown-tour.md');
  });

  test('closing dirty tabs prompts; cancel keeps them, "Don\'t Save" closes', async () => {
    await fresh();
    const original = await readVirtual(page, 'welcome.md');
    await openVirtual(page, TOUR);
    await page.click('.md-editor h1');
    await page.keyboard.type('x');
    await openVirtual(page, 'welcome.md');
    await page.click('.md-editor h1');
    await page.keyboard.type('y');
    await openVirtual(page, 'notes/tasks.md');
    // One tab: the unsaved-changes prompt, with Save focused.
    await page.locator('.tab', { hasText: 'welcome.md' }).locator('.tab-close').click();
    await page.waitForSelector('.ask-unsaved');
    assert.match(await page.textContent('.ask-body'), /“welcome\.md” has unsaved changes/);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Save');
    assert.equal(await shell(page, 'dispatch', 'nextTab'), false, 'commands are ignored while a prompt is open');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.ask-unsaved', { state: 'detached' });
    assert.equal((await shell(page, 'tabs')).length, 3);
    // Several tabs: one prompt naming both dirty ones.
    await page.locator('.tab', { hasText: 'tasks.md' }).click({ button: 'right' });
    await page.click('.context-item >> text=Close All');
    await page.waitForSelector('.ask-closeMany');
    assert.match(await page.textContent('.ask-body'), /2 of them have unsaved changes: markdown-tour\.md、welcome\.md/);
    await page.click('.ask-dontSave');
    await page.waitForSelector('.landing');
    assert.equal(await page.textContent('.status-file'), 'No file open');
    assert.deepEqual(await shell(page, 'status'), { key: 'app.noFile' });
    assert.equal(await readVirtual(page, 'welcome.md'), original);
  });

  test('the reopen stack keeps the 12 newest closed paths', async () => {
    await fresh();
    for (let i = 1; i <= 14; i++) await writeVirtual(page, `r/${i}.md`, `# ${i}\n`);
    for (let i = 1; i <= 14; i++) {
      await openVirtual(page, `r/${i}.md`);
      await page.keyboard.press('Control+w');
      await page.waitForFunction((n) => window.__inkora.shell.reopen().length === Math.min(n, 12), i);
    }
    const stack = await shell(page, 'reopen');
    assert.equal(stack[0], 'r/3.md');
    assert.equal(stack[11], 'r/14.md');
    assert.equal(await shell(page, 'reopenClosedTab'), true);
    assert.equal(await page.textContent('.tab.is-active .tab-name'), '14.md');
    assert.equal((await shell(page, 'reopen')).length, 11);
  });
});
