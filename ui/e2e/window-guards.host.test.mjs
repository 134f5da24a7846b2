// What a writer meets first in the real window: no engine menu and no way to reload unsaved tabs
// away, Save As adding ".md", the native menu's Undo and Redo acting on the editor, and Qt's own
// dialogs in the UI's language.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { clickElement, press, typeText } from './support/input.mjs';
import { waitForDialog, waitForDocument } from './support/window.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-guards-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const trigger = (host, id) => host.control('test_menu_trigger', { id });

async function rightClick(host, x, y) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await host.client.Input.dispatchMouseEvent({ type, x, y, button: 'right', clickCount: 1 });
  }
}

async function centreOf(host, selector) {
  return host.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
}

const waitForFileDialog = (host) => waitForDialog(host, (d) => d.kind === 'fileDialog', 10000);

describe('the page can never be thrown away', () => {
  test('right-click shows no engine menu anywhere; reloads are refused; unsaved tabs survive', async () => {
    const file = join(dir, 'guarded.md');
    writeFileSync(file, '# Guarded\n\nSome text.\n');
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'guarded.md');
      await clickElement(host, '.md-editor > p');
      await press(host, 'End');
      await typeText(host, ' unsaved');
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
      await host.evaluate(`window.__marker = 'still the same page'`);

      const text = await centreOf(host, '.md-editor > p');
      const below = await host.evaluate(`(() => { const r = document.querySelector('.md-editor').getBoundingClientRect(); return { x: r.left + 40, y: r.bottom - 5 }; })()`);
      for (const at of [text, below, { x: 5, y: 5 }]) {
        await rightClick(host, at.x, at.y);
        await sleep(300);
        assert.deepEqual(await host.control('test_dialogs'), [], `a menu showed at ${JSON.stringify(at)}`);
      }
      // A reload as the engine's menu offered it: the page asks first (its unload guard), and even
      // when the user lets it go the host refuses the navigation.
      await host.control('test_page_reload');
      const deadline = Date.now() + 10000;
      let asked;
      while (!asked && Date.now() < deadline) {
        asked = (await host.control('test_dialogs')).find((d) => d.kind === 'messageBox' && /leave this page|离开/.test(d.text));
        await sleep(100);
      }
      assert.ok(asked, 'the page did not refuse to unload');
      await host.control('test_dialog_press', { button: asked.buttons[0] });
      // The reload keys change nothing either.
      await press(host, 'F5');
      await press(host, 'r', ['Control']);
      await sleep(800);
      assert.equal(await host.evaluate(`window.__marker`), 'still the same page');
      assert.equal(await host.evaluate(`window.__inkora.shell.tabs()[0].dirty`), true);
      assert.match(await host.evaluate(`window.__inkora.shell.richText()`), /unsaved/);
      assert.match(host.stderr(), /refused a navigation of the page/);

      // The editor's own menus keep working.
      const tab = await centreOf(host, '.tab.is-active');
      await rightClick(host, tab.x, tab.y);
      await host.waitFor(`document.querySelector('.context-menu') !== null`);
      assert.deepEqual(await host.control('test_dialogs'), []);
    } finally {
      await host.stop();
    }
  });

  test('the page refuses to unload while a tab is unsaved', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`document.querySelector('.landing') !== null`);
      const unloadRefused = `(() => { const e = new Event('beforeunload', { cancelable: true }); window.dispatchEvent(e); return e.defaultPrevented; })()`;
      assert.equal(await host.evaluate(unloadRefused), false);
      await press(host, 'n', ['Control']);
      await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
      await clickElement(host, '.md-editor');
      await typeText(host, 'new text');
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty`);
      assert.equal(await host.evaluate(unloadRefused), true);
    } finally {
      await host.stop();
    }
  });
});

describe('Save As', () => {
  for (const [typed, saved] of [
    ['trip', 'trip.md'],
    ['notes.txt', 'notes.txt'],
    ['plan.markdown', 'plan.markdown'],
  ]) {
    test(`a name typed as "${typed}" is saved as "${saved}"`, async () => {
      const host = await startHost([]);
      try {
        await host.waitFor(`document.querySelector('.landing') !== null`);
        await press(host, 'n', ['Control']);
        await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
        await clickElement(host, '.md-editor');
        await typeText(host, 'Trip notes');
        await trigger(host, 'saveAs');
        const dialog = await waitForFileDialog(host);
        assert.equal(dialog.defaultSuffix, 'md');
        await host.control('test_file_dialog_accept', { name: join(dir, typed) });
        await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === ${JSON.stringify(saved)}`);
        assert.equal(readFileSync(join(dir, saved), 'utf8').trim(), 'Trip notes');
        if (typed !== saved) assert.equal(existsSync(join(dir, typed)), false);
      } finally {
        await host.stop();
      }
    });
  }
});

describe('the native Edit menu', () => {
  test('Undo and Redo act on the rich editor; one Ctrl+Z still undoes once', async () => {
    const file = join(dir, 'undo.md');
    writeFileSync(file, '# Undo\n\nFirst.\n');
    const host = await startHost([file]);
    const paragraph = `document.querySelector('.md-editor > p').textContent`;
    try {
      await waitForDocument(host, 'undo.md');
      await clickElement(host, '.md-editor > p');
      await press(host, 'End');
      await typeText(host, ' One');
      await sleep(700); // past the history's grouping delay: two separate steps
      await typeText(host, ' Two');
      await host.waitFor(`${paragraph} === 'First. One Two'`);

      await trigger(host, 'undo');
      await host.waitFor(`${paragraph} === 'First. One'`);
      await trigger(host, 'redo');
      await host.waitFor(`${paragraph} === 'First. One Two'`);
      await press(host, 'z', ['Control']);
      await host.waitFor(`${paragraph} === 'First. One'`);
      await sleep(500); // a second undo by the same key would show by now
      assert.equal(await host.evaluate(paragraph), 'First. One');
    } finally {
      await host.stop();
    }
  });

  test('Undo acts on the source editor in "source" mode', async () => {
    const file = join(dir, 'undo-source.md');
    writeFileSync(file, '# Undo\n\nFirst.\n');
    const host = await startHost([file]);
    try {
      await waitForDocument(host, 'undo-source.md');
      await host.evaluate(`window.__inkora.shell.dispatch('sourceMode')`);
      await host.waitFor(`document.querySelector('.source-pane .cm-content') !== null && window.__inkora.shell.mode() === 'source'`);
      await clickElement(host, '.source-pane .cm-line:last-child');
      await press(host, 'End');
      await typeText(host, ' Typed');
      await host.waitFor(`window.__inkora.shell.sourceText()?.includes('Typed')`);
      await trigger(host, 'undo');
      await host.waitFor(`!window.__inkora.shell.sourceText()?.includes('Typed')`);
      assert.equal(await host.evaluate(`window.__inkora.shell.sourceText()`), '# Undo\n\nFirst.\n');
    } finally {
      await host.stop();
    }
  });
});

describe("Qt's own dialogs", () => {
  test('follow the UI language', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`document.querySelector('.landing') !== null`);
      const buttonsIn = async (language) => {
        await trigger(host, language === 'en' ? 'langEn' : 'langZh');
        await host.waitFor(`document.documentElement.lang === ${JSON.stringify(language)}`);
        await sleep(300); // the host asks the page for its language after the labels arrive
        await trigger(host, 'open');
        const dialog = await waitForFileDialog(host);
        await host.control('test_dialog_press', { button: language === 'en' ? 'Cancel' : '取消' });
        return dialog.buttons;
      };
      assert.ok((await buttonsIn('zh-CN')).includes('取消'));
      assert.ok((await buttonsIn('en')).includes('Cancel'));
      assert.ok((await buttonsIn('zh-CN')).includes('打开'));
    } finally {
      await host.stop();
    }
  });
});
