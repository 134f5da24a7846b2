// Preferences in the real host window: the native menu follows the UI's language, mode and
// theme, menu items reach the UI's dispatcher, and the preferences survive a restart.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { makeHostHome, startHost } from './support/host.mjs';
import { clickElement, press } from './support/input.mjs';

let dir;
let file;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-prefs-'));
  file = join(dir, 'notes.md');
  writeFileSync(file, '# Notes\n\nSome text.\n');
});
after(() => rmSync(dir, { recursive: true, force: true }));

/** The installed menu as id → entry (submenus flattened). */
async function menuItems(host) {
  const items = new Map();
  const walk = (entries) => {
    for (const entry of entries) {
      if (entry.id) items.set(entry.id, entry);
      if (entry.items) walk(entry.items);
    }
  };
  walk(await host.evaluate(`window.__inkora.call('test_menu_snapshot')`));
  return items;
}

/** Polls the menu until `check(items)` holds (menu rebuilds run on the host's main thread). */
async function waitForMenu(host, check, what, ms = 10000) {
  const deadline = Date.now() + ms;
  let items;
  while (Date.now() < deadline) {
    items = await menuItems(host);
    if (check(items)) return items;
    await sleep(50);
  }
  const shown = items ? JSON.stringify([...items.values()].filter((e) => e.checked).map((e) => e.id)) : 'nothing';
  throw new Error(`menu never showed ${what} (checked: ${shown}, file: ${items?.get('file')?.label})`);
}

const checkedIds = (items) => [...items.values()].filter((e) => e.checked).map((e) => e.id).sort();
const trigger = (host, id) => host.evaluate(`window.__inkora.call('test_menu_trigger', { id: ${JSON.stringify(id)} })`);

/** Picks an option of a select element the way a user's choice reaches React. */
function chooseOption(host, selector, value) {
  return host.evaluate(`(() => {
    const select = document.querySelector(${JSON.stringify(selector)});
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, ${JSON.stringify(value)});
    select.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
}

async function openDocument(host) {
  await host.waitFor(`document.querySelector('.tab.is-active .tab-name')?.textContent === 'notes.md'`);
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
}

describe('the native menu follows the UI', () => {
  test('a language chosen in the preferences dialog relabels the menu, in both directions', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`window.__inkora?.shell !== undefined`);
      await trigger(host, 'settings');
      await host.waitFor(`document.querySelector('.settings-dialog select') !== null`);

      await chooseOption(host, '.settings-dialog select', 'en');
      let items = await waitForMenu(host, (m) => m.get('file').label === 'File', 'English labels');
      assert.equal(items.get('save').label, 'Save');
      assert.equal(items.get('formatBold').label, 'Bold');
      assert.equal(items.get('recentEmpty').label, '(No recent files)');
      assert.ok(checkedIds(items).includes('langEn'));
      assert.equal(await host.evaluate(`document.documentElement.lang`), 'en');
      assert.equal(await host.evaluate(`document.querySelector('.settings-dialog .modal-title').textContent`), 'Preferences');

      await chooseOption(host, '.settings-dialog select', 'zh-CN');
      items = await waitForMenu(host, (m) => m.get('file').label === '文件', 'Chinese labels');
      assert.equal(items.get('save').label, '保存');
      assert.equal(items.get('themeMint').label, '护眼绿');
      assert.ok(checkedIds(items).includes('langZh'));
      assert.equal(await host.evaluate(`document.querySelector('.settings-dialog .modal-title').textContent`), '偏好设置');

      // The same choice through the menu's own language group.
      await host.evaluate(`document.querySelector('.settings-dialog .help-close').click()`);
      await trigger(host, 'langEn');
      items = await waitForMenu(host, (m) => m.get('file').label === 'File' && m.get('langEn').checked, 'the langEn choice');
      assert.equal(await host.evaluate(`window.__inkora.shell.language()`), 'en');
    } finally {
      await host.stop();
    }
  });

  test('menu items reach the dispatcher; mode and theme check marks follow the UI', async () => {
    const host = await startHost([file]);
    try {
      await openDocument(host);
      await host.evaluate(`(() => {
        window.__windowThemes = [];
        const h = window.__inkora.host;
        const send = h.setWindowTheme.bind(h);
        h.setWindowTheme = (dark) => { window.__windowThemes.push(dark); return send(dark); };
      })()`);
      await waitForMenu(host, (m) => m.get('editMode').checked, 'editMode checked at start');

      await trigger(host, 'themeDark');
      await host.waitFor(`document.documentElement.dataset.theme === 'dark'`);
      assert.deepEqual(await host.evaluate(`window.__windowThemes`), [true]);
      let items = await waitForMenu(host, (m) => m.get('themeDark').checked, 'themeDark checked');
      assert.equal(items.get('themeSystem').checked, false);

      await trigger(host, 'themeParchment');
      await host.waitFor(`document.documentElement.dataset.theme === 'parchment'`);
      assert.deepEqual(await host.evaluate(`window.__windowThemes`), [true, false]);
      assert.doesNotMatch(host.stderr(), /set_window_theme:/);

      await trigger(host, 'sourceMode');
      await host.waitFor(`window.__inkora.shell.mode() === 'source'`);
      items = await waitForMenu(host, (m) => m.get('sourceMode').checked, 'sourceMode checked');
      assert.equal(checkedIds(items).length, 3);
      assert.ok(checkedIds(items).includes('themeParchment'));

      await trigger(host, 'editMode');
      await host.waitFor(`window.__inkora.shell.mode() === 'edit'`);

      // A mode switch made in the page: the toolbar button, then a real key press.
      await clickElement(host, '.mode-button.mode-browse');
      await host.waitFor(`window.__inkora.shell.mode() === 'browse'`);
      items = await waitForMenu(host, (m) => m.get('browseMode').checked && !m.get('editMode').checked, 'browseMode checked');

      await press(host, 'e', ['Control', 'Shift']);
      await host.waitFor(`window.__inkora.shell.mode() === 'edit'`);
      await waitForMenu(host, (m) => m.get('editMode').checked && !m.get('browseMode').checked, 'editMode checked again');
    } finally {
      await host.stop();
    }
  });

  test('accelerators come from the shortcut table and are cleared while the preferences dialog is open', async () => {
    const host = await startHost([]);
    try {
      await host.waitFor(`window.__inkora?.shell !== undefined`);
      let items = await waitForMenu(host, (m) => m.get('settings').shortcut === 'Ctrl+,', 'the settings accelerator');
      assert.equal(items.get('save').shortcut, 'Ctrl+S');
      assert.equal(items.get('formatBold').shortcut, 'Ctrl+B');
      assert.equal(items.get('formatRule').shortcut, '');

      await press(host, ',', ['Control']);
      await host.waitFor(`document.querySelector('.settings-dialog') !== null`);
      items = await waitForMenu(host, (m) => m.get('save').shortcut === '' && m.get('settings').shortcut === '', 'no accelerators');
      assert.equal(items.get('formatHeading1').shortcut, '');

      await press(host, 'Escape');
      await host.waitFor(`document.querySelector('.settings-dialog') === null`);
      await waitForMenu(host, (m) => m.get('save').shortcut === 'Ctrl+S' && m.get('settings').shortcut === 'Ctrl+,', 'accelerators back');
    } finally {
      await host.stop();
    }
  });
});

describe('preferences across a restart', () => {
  test('language, theme and font scale set in one run are in force in the next', async () => {
    const home = makeHostHome();
    try {
      const first = await startHost([], { home });
      try {
        await first.waitFor(`window.__inkora?.shell !== undefined`);
        await trigger(first, 'langEn');
        await trigger(first, 'themeMint');
        await trigger(first, 'settings');
        await first.waitFor(`document.querySelector('.settings-dialog input[value="large"]') !== null`);
        await first.evaluate(`document.querySelector('.settings-dialog input[value="large"]').click()`);
        await first.waitFor(`window.__inkora.shell.settings().fontScale === 'large'`);
        await first.waitFor(`document.documentElement.style.getPropertyValue('--editor-font-size') === '17px'`);
      } finally {
        assert.equal(await first.close(), 0);
      }

      const second = await startHost([], { home });
      try {
        await second.waitFor(`window.__inkora?.shell !== undefined`);
        assert.equal(await second.evaluate(`document.documentElement.dataset.theme`), 'mint');
        assert.equal(await second.evaluate(`document.documentElement.lang`), 'en');
        assert.equal(await second.evaluate(`window.__inkora.shell.settings().fontScale`), 'large');
        assert.equal(await second.evaluate(`document.documentElement.style.getPropertyValue('--editor-font-size')`), '17px');
        const items = await waitForMenu(second, (m) => m.get('file').label === 'File' && m.get('themeMint').checked, 'the stored choices');
        assert.deepEqual(checkedIds(items), ['editMode', 'langEn', 'themeMint']);
      } finally {
        await second.stop();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
