// Images and models in the real host window: a PNG on the system clipboard pasted into a
// document is stored beside it and linked relatively, and an image copied from its menu is on the
// system clipboard (an X server of the test's own, read and filled by xclip); local images and
// models outside every authorised folder show; the clean-up command, the image and diagram
// menus, the viewer, saving a model and files dropped from outside work with real input.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startHost } from './support/host.mjs';
import { cubeGlb, quadrantPng, readPng, startXServer } from './support/images.mjs';
import { clickAt, clickElement, press } from './support/input.mjs';

let dir;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'inkora-images-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const status = (host) => host.evaluate(`JSON.stringify(window.__inkora.shell.status())`).then(JSON.parse);
const imageSources = (host) => host.evaluate(`[...document.querySelectorAll('.rich-pane img.md-image')].map((i) => i.dataset.src)`);
const shownWidth = (host, index = 0) => `document.querySelectorAll('.rich-pane img.md-image')[${index}]?.naturalWidth`;

/** A folder of its own with a document and what it holds; answers the document's path. */
function documentIn(name, markdown, files = {}) {
  const folder = mkdtempSync(join(dir, `${name}-`));
  for (const [path, bytes] of Object.entries(files)) {
    mkdirSync(join(folder, path, '..'), { recursive: true });
    writeFileSync(join(folder, path), bytes);
  }
  const doc = join(folder, 'docs', `${name}.md`);
  mkdirSync(join(folder, 'docs'), { recursive: true });
  writeFileSync(doc, markdown);
  return doc;
}

async function openDocument(doc, env = {}) {
  const host = await startHost([doc], { env });
  await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
  return host;
}

/** A right click at the centre of `selector`, as the mouse gives it. */
async function rightClick(host, selector) {
  const box = await host.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) await host.client.Input.dispatchMouseEvent({ type, ...box, button: 'right', clickCount: 1 });
}

/** The centre of the `index`th element matching `selector`. */
function centreOf(host, selector, index = 0) {
  return host.evaluate(`(() => { const r = document.querySelectorAll(${JSON.stringify(selector)})[${index}].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
}

async function waitForFile(path, ms = 10000) {
  const deadline = Date.now() + ms;
  while (!existsSync(path) && Date.now() < deadline) await sleep(50);
  assert.ok(existsSync(path), `${path} was not written`);
  await sleep(100);
}

/** The items of the image context menu, in their order (whatever the UI language). */
const IMAGE_ITEMS = ['zoomImage', 'copyImage', 'copyImageAddress', 'saveImage', 'imageToAbsolute', 'imageToRelative', 'imageToInline'];

/** Clicks the context-menu item of the image menu named `item`. */
async function clickMenuItem(host, item) {
  const index = IMAGE_ITEMS.indexOf(item);
  await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === ${IMAGE_ITEMS.length}`);
  const box = await host.evaluate(`(() => { const r = document.querySelectorAll('.context-menu .context-item')[${index}].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  await clickAt(host, box);
}

describe('the system clipboard (an X server of the test\'s own)', () => {
  let x;
  before(async () => {
    x = await startXServer();
  });
  after(() => x?.stop());

  test('a PNG pasted is stored in the assets folder, linked relatively, and shows after reopening', async () => {
    const doc = documentIn('Notes', '# Notes\n\nBefore the picture.\n');
    const png = quadrantPng(48, 32);
    let host = await openDocument(doc, x.env);
    try {
      await clickElement(host, '.rich-pane .md-editor p');
      await press(host, 'End');
      x.setClipboard(png, 'image/png');
      await press(host, 'v', ['Control']);
      await host.waitFor(`document.querySelector('.rich-pane img.md-image')?.dataset.src === 'Notes.assets/image.png'`);
      await host.waitFor(`${shownWidth(host)} === 48`);
      await press(host, 's', ['Control']);
      await host.waitFor(`window.__inkora.shell.tabs()[0].dirty === false`);
    } finally {
      await host.stop();
    }
    const stored = join(doc, '..', 'Notes.assets', 'image.png');
    assert.deepEqual(readPng(readFileSync(stored)), readPng(png));
    assert.equal(readFileSync(doc, 'utf8'), '# Notes\n\nBefore the picture.![image](Notes.assets/image.png)\n');

    host = await openDocument(doc, x.env);
    try {
      await host.waitFor(`${shownWidth(host)} === 48`);
      assert.match(await host.evaluate(`document.querySelector('.rich-pane img.md-image').src`), /^data:image\/png;base64,/);
    } finally {
      await host.stop();
    }
  });

  test('an image copied from its context menu reaches the system clipboard with its pixels', async () => {
    const png = quadrantPng(30, 20);
    const doc = documentIn('Copied', '# Copied\n\n![pic](../pics/a.png)\n', { 'pics/a.png': png });
    const host = await openDocument(doc, x.env);
    try {
      await host.waitFor(`${shownWidth(host)} === 30`);
      await rightClick(host, '.rich-pane img.md-image');
      await clickMenuItem(host, 'copyImage');
      await host.waitFor(`window.__inkora.shell.status()?.key === 'context.copied'`);
      assert.deepEqual(readPng(x.readClipboard('image/png')), readPng(png));
    } finally {
      await host.stop();
    }
  });

  test('an untitled document embeds a pasted image as data, and says so', async () => {
    const host = await startHost([], { env: x.env });
    try {
      await host.waitFor(`window.__inkora !== undefined`);
      await host.evaluate(`window.__inkora.shell.dispatch('new')`);
      await host.waitFor(`document.querySelector('.rich-pane .md-editor') !== null`);
      await clickElement(host, '.rich-pane .md-editor');
      x.setClipboard(quadrantPng(20, 10), 'image/png');
      await press(host, 'v', ['Control']);
      await host.waitFor(`document.querySelector('.rich-pane img.md-image')?.dataset.src.startsWith('data:image/png;base64,')`);
      assert.deepEqual(await status(host), { key: 'image.unsavedInline' });
    } finally {
      await host.stop();
    }
  });
});

describe('images and models of a document', () => {
  const png = quadrantPng(64, 40);
  const markdown = '# Pictures\n\nHere ![beside](../pics/a.png) and ![inline](data:image/png;base64,' + quadrantPng(8, 8).toString('base64') + ') and ![web](https://127.0.0.1:9/x.png)\n\n<model-viewer src="../pics/cube.glb" alt="cube"></model-viewer>\n';

  test('images and models outside every authorised folder show through their document', async () => {
    const doc = documentIn('Shown', markdown, { 'pics/a.png': png, 'pics/cube.glb': cubeGlb() });
    const host = await openDocument(doc);
    try {
      await host.waitFor(`${shownWidth(host)} === 64`);
      await host.waitFor(`document.querySelector('.rich-pane model-viewer')?.getAttribute('src')?.startsWith('blob:')`);
      assert.equal(await host.evaluate(`document.querySelectorAll('.rich-pane .md-model-toolbar .md-model-tool').length`), 5);
    } finally {
      await host.stop();
    }
  });

  test('the clean-up moves every image into the assets folder in one step, and back inline', async () => {
    const doc = documentIn('Cleaned', markdown, { 'pics/a.png': png });
    const host = await openDocument(doc);
    try {
      await host.waitFor(`${shownWidth(host)} === 64`);
      await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'imageToRelative' })`);
      await host.waitFor(`window.__inkora.shell.status()?.key === 'image.menuDone'`);
      assert.deepEqual((await status(host)).vars, { done: 2, kept: 1, failed: 0 });
      const [beside, inline, web] = await imageSources(host);
      assert.equal(beside, 'Cleaned.assets/a.png');
      assert.match(inline, /^Cleaned\.assets\/image-[0-9a-f]{12}\.png$/);
      assert.equal(web, 'https://127.0.0.1:9/x.png');
      assert.deepEqual(readFileSync(join(doc, '..', beside)), png);
      // One undo step takes the whole clean-up back.
      await clickElement(host, '.rich-pane .md-editor h1');
      await press(host, 'z', ['Control']);
      await host.waitFor(`document.querySelector('.rich-pane img.md-image').dataset.src === '../pics/a.png'`);
      await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'imageToInline' })`);
      await host.waitFor(`window.__inkora.shell.status()?.key === 'image.menuDone'`);
      assert.match((await imageSources(host))[0], /^data:image\/png;base64,/);
    } finally {
      await host.stop();
    }
  });

  test('the context menu views, converts and the viewer zooms by the wheel', async () => {
    const doc = documentIn('Menu', markdown, { 'pics/a.png': png });
    const host = await openDocument(doc);
    try {
      await host.waitFor(`${shownWidth(host)} === 64`);
      await rightClick(host, '.rich-pane img.md-image');
      await clickMenuItem(host, 'zoomImage');
      await host.waitFor(`document.querySelector('.image-viewer-image')?.naturalWidth === 64`);
      assert.equal(await host.evaluate(`document.querySelector('.image-viewer-percent').textContent`), '100%');
      const stage = await host.evaluate(`(() => { const r = document.querySelector('.image-viewer-stage').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
      for (let i = 0; i < 12; i++) await host.client.Input.dispatchMouseEvent({ type: 'mouseWheel', ...stage, deltaX: 0, deltaY: -100 });
      await host.waitFor(`document.querySelector('.image-viewer-percent').textContent === '800%'`);
      assert.equal(await host.evaluate(`document.querySelector('.image-viewer-stage').classList.contains('is-zoomed')`), true);
      await press(host, 'Escape');
      await host.waitFor(`document.querySelector('.image-viewer') === null`);

      await rightClick(host, '.rich-pane img.md-image');
      await clickMenuItem(host, 'imageToRelative');
      await host.waitFor(`window.__inkora.shell.status()?.key === 'context.imageNormalizedRelative'`);
      assert.equal((await imageSources(host))[0], 'Menu.assets/a.png');
      assert.ok(existsSync(join(doc, '..', 'Menu.assets', 'a.png')));

      // In "browse" mode a double click opens the viewer, and the menu converts nothing.
      await host.evaluate(`window.__inkora.shell.dispatch('browseMode')`);
      await host.waitFor(`window.__inkora.shell.mode() === 'browse'`);
      const image = await centreOf(host, '.rich-pane img.md-image');
      await host.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...image, button: 'left', clickCount: 1 });
      await host.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...image, button: 'left', clickCount: 1 });
      await host.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...image, button: 'left', clickCount: 2 });
      await host.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...image, button: 'left', clickCount: 2 });
      await host.waitFor(`document.querySelector('.image-viewer-image')?.naturalWidth === 64`);
      await press(host, 'Escape');
      await rightClick(host, '.rich-pane img.md-image');
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === 4`);
    } finally {
      await host.stop();
    }
  });

  test('a diagram\'s picture opens in the viewer and is saved as PNG; a model is saved and converted', async () => {
    const glb = cubeGlb();
    const doc = documentIn('Drawn', '# Drawn\n\n```mermaid\ngraph TD\n  A[Start] --> B[End]\n```\n\n<model-viewer src="../pics/cube.glb"></model-viewer>\n', { 'pics/cube.glb': glb });
    const host = await openDocument(doc);
    try {
      await host.waitFor(`document.querySelector('.rich-pane .md-preview svg') !== null`, 30000);
      // The diagram's items come first in the editor's menu.
      await rightClick(host, '.rich-pane .md-preview svg');
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === 10`);
      await clickAt(host, await centreOf(host, '.context-menu .context-item'));
      await host.waitFor(`document.querySelector('.image-viewer-image')?.naturalWidth > 0`);
      await press(host, 'Escape');

      await rightClick(host, '.rich-pane .md-preview svg');
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === 10`);
      await clickAt(host, await centreOf(host, '.context-menu .context-item', 1));
      await host.waitFor(`window.__inkora.call('test_dialogs').then((d) => d.some((x) => x.kind === 'fileDialog'))`);
      await host.control('test_file_dialog_accept', { name: join(dir, 'chart-picture') });
      await waitForFile(join(dir, 'chart-picture.png'));
      assert.ok(readPng(readFileSync(join(dir, 'chart-picture.png'))).width > 0);

      await host.waitFor(`document.querySelector('.rich-pane model-viewer')?.getAttribute('src')?.startsWith('blob:')`);
      await clickElement(host, '.rich-pane .md-model-tool[data-action="save"]');
      await host.waitFor(`window.__inkora.call('test_dialogs').then((d) => d.some((x) => x.kind === 'fileDialog'))`);
      await host.control('test_file_dialog_accept', { name: join(dir, 'saved-cube') });
      await waitForFile(join(dir, 'saved-cube.glb'));
      assert.deepEqual(readFileSync(join(dir, 'saved-cube.glb')), glb);
      await host.waitFor(`window.__inkora.shell.status()?.key === 'model.saveDone'`);

      // The tool bar's conversion copies the model beside the document and rewrites its block.
      await clickElement(host, '.rich-pane .md-model-tool[data-action="relative"]');
      await host.waitFor(`window.__inkora.shell.status()?.key === 'model.convertDone'`);
      assert.match(await host.evaluate(`window.__inkora.shell.currentMarkdown()`), /<model-viewer src="Drawn\.assets\/cube\.glb"><\/model-viewer>/);
      assert.deepEqual(readFileSync(join(doc, '..', 'Drawn.assets', 'cube.glb')), glb);
    } finally {
      await host.stop();
    }
  });

  test('image files dropped from outside are copied beside the document where they were dropped', async () => {
    const doc = documentIn('Dropped', '# Dropped\n\nFirst line.\n\nSecond line.\n', { 'elsewhere/drop me.png': png, 'elsewhere/notes.pdf': 'pdf' });
    const host = await openDocument(doc);
    try {
      const at = await host.evaluate(`(() => { const r = document.querySelectorAll('.rich-pane .md-editor p')[1].getBoundingClientRect(); return { x: Math.round(r.right - 2), y: Math.round(r.top + r.height / 2) }; })()`);
      const folder = join(doc, '..', '..', 'elsewhere');
      assert.equal(await host.evaluate(`window.__inkora.call('test_drop_files', { paths: ${JSON.stringify([join(folder, 'drop me.png'), join(folder, 'notes.pdf')])}, x: ${at.x}, y: ${at.y} })`), true);
      await host.waitFor(`document.querySelector('.rich-pane img.md-image')?.dataset.src === 'Dropped.assets/drop me.png'`);
      assert.equal(await host.evaluate(`document.querySelectorAll('.rich-pane .md-editor p')[1].querySelector('img.md-image')?.alt`), 'drop me');
      assert.equal(await host.evaluate(`window.__inkora.shell.status()?.key`), 'drop.partial');
      assert.deepEqual(readdirSync(join(doc, '..', 'Dropped.assets')), ['drop me.png']);
    } finally {
      await host.stop();
    }
  });
});
