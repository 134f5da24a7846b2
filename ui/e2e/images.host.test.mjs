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

/** A drag with the primary button from `from` to `to`, through a few points between. */
async function dragMouse(host, from, to) {
  const input = host.client.Input;
  await input.dispatchMouseEvent({ type: 'mouseMoved', ...from });
  await input.dispatchMouseEvent({ type: 'mousePressed', ...from, button: 'left', buttons: 1, clickCount: 1 });
  for (const f of [0.25, 0.5, 0.75, 1]) {
    await input.dispatchMouseEvent({ type: 'mouseMoved', x: from.x + (to.x - from.x) * f, y: from.y + (to.y - from.y) * f, button: 'left', buttons: 1 });
  }
  await input.dispatchMouseEvent({ type: 'mouseReleased', ...to, button: 'left', buttons: 0, clickCount: 1 });
}

/** The page box of the first element matching `selector`. */
const boxOf = (host, selector) => host.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`);

/** Waits until the page box of `selector`, rounded, has the values of `want`; answers the box. */
async function boxBecomes(host, selector, want) {
  await host.waitFor(`(() => { const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect(); const want = ${JSON.stringify(want)}; return !!r && Object.keys(want).every((k) => Math.round(r[k]) === want[k]); })()`);
  return boxOf(host, selector);
}

async function waitForFile(path, ms = 10000) {
  const deadline = Date.now() + ms;
  while (!existsSync(path) && Date.now() < deadline) await sleep(50);
  assert.ok(existsSync(path), `${path} was not written`);
  await sleep(100);
}

/** The items of the image context menu, in their order (whatever the UI language). */
const IMAGE_ITEMS = ['zoomImage', 'copyImage', 'copyImageAddress', 'saveImage', 'imageToAbsolute', 'imageToRelative', 'imageToInline'];

/** The labels of the open context menu, "| " marking a separator before an item (the tests run in English). */
const menuLabels = (host) => host.evaluate(`[...document.querySelectorAll('.context-menu .context-item-wrap')].map((w) => (w.querySelector('.context-separator') ? '| ' : '') + w.textContent)`);
const IMAGE_LABELS = ['View Image', '| Copy Image', 'Copy Image Address', 'Save Image As…', '| Convert to Absolute Path', 'Convert to Relative Path', 'Convert to Embedded Data'];
const CHART_ITEMS = ['View Image', 'Save as Image…'];
const EDITOR_ITEMS = ['| Undo', 'Redo', '| Cut', 'Copy', 'Paste', 'Select All', '| Find', 'Find and Replace…'];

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

  test('an image\'s address and the tab\'s file path are copied as text, and the image is saved under a proposed name with its own bytes', async () => {
    const png = quadrantPng(30, 20);
    const doc = documentIn('Saved', '# Saved\n\n![pic](../pics/photo.png?v=2)\n', { 'pics/photo.png': png });
    const host = await openDocument(doc, x.env);
    try {
      await host.waitFor(`${shownWidth(host)} === 30`);
      await rightClick(host, '.rich-pane img.md-image');
      await clickMenuItem(host, 'copyImageAddress');
      await host.waitFor(`window.__inkora.shell.status()?.key === 'context.copied'`);
      assert.equal(x.readClipboard('UTF8_STRING').toString(), '../pics/photo.png?v=2');

      // The tab menu's Copy File Path goes through the same fallback.
      await rightClick(host, '.tab.is-active');
      await host.waitFor(`[...document.querySelectorAll('.context-menu .context-item')].some((i) => i.textContent === 'Copy File Path')`);
      await clickAt(host, await host.evaluate(`(() => { const r = [...document.querySelectorAll('.context-menu .context-item')].find((i) => i.textContent === 'Copy File Path').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`));
      await host.waitFor(`window.__inkora.shell.status()?.key === 'tab.pathCopied'`);
      assert.equal(x.readClipboard('UTF8_STRING').toString(), doc);

      await rightClick(host, '.rich-pane img.md-image');
      await clickMenuItem(host, 'saveImage');
      await host.waitFor(`window.__inkora.call('test_dialogs').then((d) => d.some((x) => x.kind === 'fileDialog'))`);
      const [dialog] = await host.evaluate(`window.__inkora.call('test_dialogs')`);
      assert.deepEqual([dialog.fileName, dialog.folder, dialog.defaultSuffix], ['photo.png', join(doc, '..'), 'png']);
      await host.control('test_file_dialog_accept', { name: join(dir, 'kept-photo') });
      await waitForFile(join(dir, 'kept-photo.png'));
      assert.deepEqual(readFileSync(join(dir, 'kept-photo.png')), png);
    } finally {
      await host.stop();
    }
  });

  test('a model\'s view is taken for exports and saved as a PNG picture of what it shows', async () => {
    const doc = documentIn('Posed', '# Posed\n\n<model-viewer src="../pics/cube.glb"></model-viewer>\n', { 'pics/cube.glb': cubeGlb([0.9, 0.45, 0.1, 1]) });
    // The virtual X server has no GPU: the engine's software renderer draws the model.
    const host = await openDocument(doc, { ...x.env, QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist' });
    /** How many pixels of a PNG are the cube's orange. */
    const orangePixels = (png) => {
      const { rgba } = readPng(png);
      let orange = 0;
      for (let i = 0; i < rgba.length; i += 4) if (rgba[i + 3] > 200 && rgba[i] > 120 && rgba[i] > rgba[i + 1] + 30 && rgba[i + 1] > rgba[i + 2] + 20) orange++;
      return orange;
    };
    try {
      await host.waitFor(`document.querySelector('.rich-pane model-viewer')?.modelIsVisible === true`, 30000);
      // The software renderer may take a while for its first frame: the pictures for exports show when it is there.
      const deadline = Date.now() + 30000;
      let shots = {};
      while (Date.now() < deadline) {
        shots = await host.evaluate(`window.__inkora.shell.modelSnapshots()`);
        const shot = shots['../pics/cube.glb'];
        if (shot && orangePixels(Buffer.from(shot.replace(/^data:image\/png;base64,/, ''), 'base64')) > 100) break;
        await sleep(250);
      }
      assert.deepEqual(Object.keys(shots), ['../pics/cube.glb']);
      assert.ok(orangePixels(Buffer.from(shots['../pics/cube.glb'].replace(/^data:image\/png;base64,/, ''), 'base64')) > 100, 'the export picture shows the cube');

      await clickElement(host, '.rich-pane .md-model-tool[data-action="image"]');
      await host.waitFor(`window.__inkora.call('test_dialogs').then((d) => d.some((x) => x.kind === 'fileDialog'))`);
      const [dialog] = await host.evaluate(`window.__inkora.call('test_dialogs')`);
      assert.equal(dialog.fileName, 'cube.png');
      await host.control('test_file_dialog_accept', { name: join(dir, 'cube-view') });
      await waitForFile(join(dir, 'cube-view.png'));
      await host.waitFor(`window.__inkora.shell.status()?.key === 'model.snapshotDone'`);
      assert.ok(orangePixels(readFileSync(join(dir, 'cube-view.png'))) > 100, 'the saved picture shows the cube');
    } finally {
      await host.stop();
    }
  });

  test('"To Image" stays disabled for a model that never draws: a press saves no picture', async () => {
    const doc = documentIn('Broken', '# Broken\n\n<model-viewer src="../pics/broken.glb"></model-viewer>\n', { 'pics/broken.glb': 'glTF but not a model at all' });
    // Drawn by the engine's software renderer under the virtual X server, as the model above.
    const host = await openDocument(doc, { ...x.env, QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist' });
    try {
      await host.waitFor(`document.querySelector('.rich-pane .md-model-frame')?.dataset.state === 'failed'`, 30000);
      assert.equal(await host.evaluate(`document.querySelector('.rich-pane .md-model-tool[data-action="image"]').disabled`), true);
      await clickElement(host, '.rich-pane .md-model-tool[data-action="image"]');
      // The next press that asks for a file shows that the first asked for none.
      await clickElement(host, '.rich-pane .md-model-tool[data-action="save"]');
      await host.waitFor(`window.__inkora.call('test_dialogs').then((d) => d.some((x) => x.kind === 'fileDialog'))`);
      assert.deepEqual((await host.evaluate(`window.__inkora.call('test_dialogs')`)).map((d) => d.fileName), ['broken.glb']);
      await host.control('test_file_dialog_accept', { name: join(dir, 'broken-saved') });
      await host.waitFor(`window.__inkora.shell.status()?.key === 'model.saveDone'`);
      assert.deepEqual(readdirSync(dir).filter((name) => name.startsWith('broken-saved')), ['broken-saved.glb']);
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
      // The status still says the last clean-up is done: the image itself tells this one's end.
      await host.waitFor(`document.querySelector('.rich-pane img.md-image').dataset.src.startsWith('data:image/png;base64,')`);
      assert.match((await imageSources(host))[0], /^data:image\/png;base64,/);
    } finally {
      await host.stop();
    }
  });

  test('the model clean-up copies every model beside the document, then embeds them, and the embedded model shows', async () => {
    const glb = cubeGlb();
    const doc = documentIn('Models', '# Models\n\n<model-viewer src="../pics/cube.glb" alt="one"></model-viewer>\n\n<div><model-viewer src=\'../pics/cube.glb\'></model-viewer></div>\n', { 'pics/cube.glb': glb });
    const host = await openDocument(doc);
    const markdown = () => host.evaluate(`window.__inkora.shell.currentMarkdown()`);
    try {
      await host.waitFor(`[...document.querySelectorAll('.rich-pane model-viewer')].filter((m) => m.getAttribute('src')?.startsWith('blob:')).length === 2`);
      await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'modelToRelative' })`);
      await host.waitFor(`window.__inkora.shell.status()?.key === 'model.menuDone'`);
      assert.deepEqual((await status(host)).vars, { done: 2, kept: 0, failed: 0 });
      assert.equal(await markdown(), '# Models\n\n<model-viewer src="Models.assets/cube.glb" alt="one"></model-viewer>\n\n<div><model-viewer src=\'Models.assets/cube.glb\'></model-viewer></div>\n');
      assert.deepEqual(readFileSync(join(doc, '..', 'Models.assets', 'cube.glb')), glb);

      await host.evaluate(`window.__inkora.call('test_menu_trigger', { id: 'modelToInline' })`);
      await host.waitFor(`window.__inkora.shell.status()?.key === 'model.menuDone'`);
      assert.match(await markdown(), new RegExp(`src="data:model/gltf-binary;base64,${glb.toString('base64').replace(/[+/]/g, '\\$&')}" alt="one"`));
      await host.waitFor(`[...document.querySelectorAll('.rich-pane model-viewer')].filter((m) => m.getAttribute('src')?.startsWith('blob:') && m.dataset.modelSrc?.startsWith('data:')).length === 2`);
      await host.waitFor(`document.querySelector('.rich-pane model-viewer').loaded === true`);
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
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === ${IMAGE_ITEMS.length}`);
      assert.deepEqual(await menuLabels(host), IMAGE_LABELS);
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
      assert.deepEqual(await menuLabels(host), IMAGE_LABELS.slice(0, 4));
    } finally {
      await host.stop();
    }
  });

  test('the viewer zooms by its buttons, pans a zoomed image, and is moved, resized and maximised within the window', async () => {
    const doc = documentIn('Viewed', '# Viewed\n\n![big](../pics/big.png)\n', { 'pics/big.png': quadrantPng(400, 300) });
    const host = await openDocument(doc);
    const percent = () => host.evaluate(`document.querySelector('.image-viewer-percent').textContent`);
    const barButton = (index) => centreOf(host, '.image-viewer-bar button', index);
    try {
      await host.waitFor(`${shownWidth(host)} === 400`);
      await rightClick(host, '.rich-pane img.md-image');
      // Every frame the viewer is painted in, from its first, shows the image at its final size.
      await host.evaluate(`(() => {
        const frames = (window.__viewerFrames = []);
        const sample = () => {
          const panel = document.querySelector('.image-viewer');
          const image = document.querySelector('.image-viewer-image');
          if (panel && image && getComputedStyle(panel).visibility !== 'hidden' && getComputedStyle(image).visibility !== 'hidden') {
            const r = image.getBoundingClientRect();
            frames.push([Math.round(r.width), Math.round(r.height)]);
          }
          if (frames.length < 20) requestAnimationFrame(sample);
        };
        requestAnimationFrame(sample);
      })()`);
      await clickMenuItem(host, 'zoomImage');
      // Sized to the whole image at its own size, centred.
      let image = await boxBecomes(host, '.image-viewer-image', { width: 400, height: 300 });
      await host.waitFor(`window.__viewerFrames.length >= 20`);
      assert.deepEqual([...new Set((await host.evaluate(`window.__viewerFrames`)).map(String))], ['400,300']);
      const win = await host.evaluate(`({ width: innerWidth, height: innerHeight })`);
      let panel = await boxOf(host, '.image-viewer');
      assert.ok(Math.abs(panel.left + panel.width / 2 - win.width / 2) <= 1, JSON.stringify(panel));

      // "+" and "−" step by 1.25 around the centre; the fit button starts over.
      await clickAt(host, await barButton(2));
      await host.waitFor(`document.querySelector('.image-viewer-percent').textContent === '125%'`);
      for (const _ of [1, 2]) await clickAt(host, await barButton(0));
      await host.waitFor(`document.querySelector('.image-viewer-percent').textContent === '80%'`);
      for (const _ of [1, 2, 3, 4]) await clickAt(host, await barButton(2));
      await host.waitFor(`document.querySelector('.image-viewer-stage.is-zoomed') !== null`);
      assert.equal(await percent(), '195%');

      // A zoomed image pans with the mouse, never leaving the stage uncovered.
      const stage = await boxOf(host, '.image-viewer-stage');
      const middle = { x: stage.left + stage.width / 2, y: stage.top + stage.height / 2 };
      await dragMouse(host, middle, { x: middle.x + 2000, y: middle.y + 2000 });
      await boxBecomes(host, '.image-viewer-image', { left: Math.round(stage.left), top: Math.round(stage.top) });
      await dragMouse(host, middle, { x: middle.x - 2000, y: middle.y - 2000 });
      await boxBecomes(host, '.image-viewer-image', { right: Math.round(stage.right), bottom: Math.round(stage.bottom) });
      await clickAt(host, await barButton(1));
      await host.waitFor(`document.querySelector('.image-viewer-percent').textContent === '100%'`);
      image = await boxBecomes(host, '.image-viewer-image', { width: 400, height: 300 });
      assert.ok(Math.abs(image.left + image.width / 2 - middle.x) <= 1 && Math.abs(image.top + image.height / 2 - middle.y) <= 1, 'fit centres the image');

      // The header moves the panel: by the drag, then no further than 80 pixels left inside and 40 above the bottom.
      panel = await boxOf(host, '.image-viewer');
      const title = await centreOf(host, '.image-viewer-title');
      await dragMouse(host, title, { x: title.x - 100, y: title.y + 50 });
      await boxBecomes(host, '.image-viewer', { left: Math.round(panel.left) - 100, top: Math.round(panel.top) + 50 });
      await dragMouse(host, await centreOf(host, '.image-viewer-title'), { x: 3000, y: 3000 });
      const moved = await boxBecomes(host, '.image-viewer', { left: win.width - 80, top: win.height - 40 });
      const head = { x: moved.left + 20, y: moved.top + 12 };
      await dragMouse(host, head, { x: head.x + panel.left - moved.left, y: head.y + panel.top - moved.top });
      await boxBecomes(host, '.image-viewer', { left: Math.round(panel.left), top: Math.round(panel.top) });

      // The grip resizes it down to 360 × 260.
      const grip = await centreOf(host, '.image-viewer-grip');
      await dragMouse(host, grip, { x: grip.x - 2000, y: grip.y - 2000 });
      await boxBecomes(host, '.image-viewer', { width: 360, height: 260 });

      // Maximised, it fills the window and no longer moves; restored, it keeps its size.
      await clickElement(host, '.image-viewer-head button');
      await host.waitFor(`document.querySelector('.image-viewer.is-maximized') !== null`);
      await boxBecomes(host, '.image-viewer', { left: 0, top: 0, width: win.width, height: win.height });
      await dragMouse(host, await centreOf(host, '.image-viewer-title'), { x: 300, y: 300 });
      await sleep(200);
      assert.equal((await boxOf(host, '.image-viewer')).left, 0);
      await clickElement(host, '.image-viewer-head button');
      await host.waitFor(`document.querySelector('.image-viewer.is-maximized') === null`);
      await boxBecomes(host, '.image-viewer', { width: 360, height: 260 });
      await press(host, 'Escape');
      await host.waitFor(`document.querySelector('.image-viewer') === null`);
    } finally {
      await host.stop();
    }
  });

  test('a diagram\'s picture opens in the viewer and is saved as PNG; a model is saved and converted', async () => {
    const glb = cubeGlb();
    const doc = documentIn('Drawn', '# Drawn\n\n```mermaid\ngraph TD\n  A[Start] --> B[End]\n```\n\n$$\nx^2\n$$\n\n<model-viewer src="../pics/cube.glb"></model-viewer>\n', { 'pics/cube.glb': glb });
    const host = await openDocument(doc);
    try {
      await host.waitFor(`document.querySelector('.rich-pane .md-preview svg') !== null && document.querySelector('.rich-pane .katex') !== null`, 30000);
      // The diagram's items come first in the editor's menu; a formula has none.
      await rightClick(host, '.rich-pane .katex');
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length > 0`);
      assert.deepEqual(await menuLabels(host), ['Undo', ...EDITOR_ITEMS.slice(1)]);
      await press(host, 'Escape');
      await rightClick(host, '.rich-pane .md-preview svg');
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === 10`);
      assert.deepEqual(await menuLabels(host), [...CHART_ITEMS, ...EDITOR_ITEMS]);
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

      // A read-only view keeps the diagram's items, copying, selecting and finding.
      await host.evaluate(`window.__inkora.shell.dispatch('browseMode')`);
      await host.waitFor(`window.__inkora.shell.mode() === 'browse'`);
      await rightClick(host, '.rich-pane .md-preview svg');
      await host.waitFor(`document.querySelectorAll('.context-menu .context-item').length === 6`);
      assert.deepEqual(await menuLabels(host), [...CHART_ITEMS, '| Copy', 'Select All', '| Find', 'Find and Replace…']);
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
