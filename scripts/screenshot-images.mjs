// A picture of the real window showing a document with a local image, a remote one (served over
// HTTPS from 127.0.0.1 with a certificate made for this run), an inline one and a 3D model.
// Usage (from the repository root, after make build):
//   xvfb-run -a -s "-screen 0 1400x900x24" node scripts/screenshot-images.mjs OUT.png
// writes OUT.png, then OUT-menu.png (the local image's context menu) and OUT-viewer.png (the
// viewer it opens).
// The web engine of this run alone accepts the local server's certificate, and uses the software
// renderer Chromium keeps off by default (the virtual X server has no GPU).

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

process.env.INKORA_QPA ??= 'xcb';
const { startHost } = await import(resolve('ui/e2e/support/host.mjs'));
const { cubeGlb, quadrantPng, startHttpsServer } = await import(resolve('ui/e2e/support/images.mjs'));

const out = process.argv[2];
if (!out) {
  console.error('usage: node scripts/screenshot-images.mjs OUT.png');
  process.exit(2);
}

const dir = mkdtempSync(join(tmpdir(), 'inkora-images-shot-'));
const remote = await startHttpsServer({
  '/remote.png': { type: 'image/png', body: quadrantPng(180, 110, [[30, 30, 30, 255], [200, 200, 200, 255], [120, 0, 120, 255], [0, 150, 150, 255]]) },
});
try {
  mkdirSync(join(dir, 'pics'));
  writeFileSync(join(dir, 'pics', 'local.png'), quadrantPng(180, 110));
  writeFileSync(join(dir, 'pics', 'cube.glb'), cubeGlb());
  const inline = `data:image/png;base64,${quadrantPng(120, 72, [[255, 0, 0, 255], [0, 200, 0, 255], [0, 0, 255, 255], [255, 220, 0, 255]]).toString('base64')}`;
  const doc = join(dir, 'Images.md');
  writeFileSync(
    doc,
    [
      '# Images and a model',
      '',
      `Local ![local](pics/local.png) remote ![remote](${remote.origin}/remote.png) inline ![inline](${inline})`,
      '',
      '<model-viewer src="pics/cube.glb" alt="A cube" camera-controls style="height: 300px"></model-viewer>',
      '',
    ].join('\n'),
  );
  const host = await startHost([doc], { env: { QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-certificate-errors --ignore-gpu-blocklist' } });
  try {
    await host.waitFor(`[...document.querySelectorAll('.rich-pane img.md-image')].every((i) => i.naturalWidth > 0)`);
    await host.waitFor(`document.querySelector('.rich-pane model-viewer')?.loaded === true`, 30000);
    await new Promise((ok) => setTimeout(ok, Number(process.env.SETTLE_MS ?? 5000)));
    const grab = async (path) => {
      writeFileSync(path, Buffer.from(await host.evaluate(`window.__inkora.call('test_grab_window')`), 'base64'));
      console.log(path);
    };
    await grab(out);
    // The local image's context menu, then the viewer it opens.
    const at = await host.evaluate(`(() => { const r = document.querySelector('.rich-pane img.md-image').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
    for (const type of ['mousePressed', 'mouseReleased']) await host.client.Input.dispatchMouseEvent({ type, ...at, button: 'right', clickCount: 1 });
    await host.waitFor(`document.querySelector('.context-menu .context-item') !== null`);
    await new Promise((ok) => setTimeout(ok, 2000));
    await grab(out.replace(/\.png$/i, '') + '-menu.png');
    const item = await host.evaluate(`(() => { const r = document.querySelector('.context-menu .context-item').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
    for (const type of ['mousePressed', 'mouseReleased']) await host.client.Input.dispatchMouseEvent({ type, ...item, button: 'left', clickCount: 1 });
    await host.waitFor(`document.querySelector('.image-viewer-image')?.style.visibility === ''`);
    await new Promise((ok) => setTimeout(ok, 1000));
    await grab(out.replace(/\.png$/i, '') + '-viewer.png');
  } finally {
    await host.stop();
  }
} finally {
  await remote.close();
  rmSync(dir, { recursive: true, force: true });
}
