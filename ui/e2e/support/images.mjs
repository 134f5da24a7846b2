// Test material for images and models, made at test time: PNG files (written and read back to
// pixels), a small binary glTF cube, an X server of the test's own with a clipboard that xclip
// fills, and an HTTPS server on 127.0.0.1 whose certificate is made for the run.

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) crc = CRC_TABLE[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA PNG of `width` × `height` whose pixel (x, y) is `pixel(x, y)` → [r, g, b, a]. */
export function makePng(width, height, pixel) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), y * (1 + width * 4) + 1 + x * 4);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

/** The size and RGBA pixels of an 8-bit RGB or RGBA PNG without interlacing. */
export function readPng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let type = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const kind = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files are read here');
      type = body[9];
    } else if (kind === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[type];
  if (!channels) throw new Error(`colour type ${type} is not read here`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? row[i - channels] : 0;
      const up = previous[i];
      const upLeft = i >= channels ? previous[i - channels] : 0;
      const p = left + up - upLeft;
      const paeth = Math.abs(p - left) <= Math.abs(p - up) && Math.abs(p - left) <= Math.abs(p - upLeft) ? left : Math.abs(p - up) <= Math.abs(p - upLeft) ? up : upLeft;
      const add = [0, left, up, (left + up) >> 1, paeth][filter];
      row[i] = (row[i] + add) & 0xff;
    }
    rows.push(row);
    previous = row;
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = x * channels;
      rgba.set([rows[y][from], rows[y][from + 1], rows[y][from + 2], channels === 4 ? rows[y][from + 3] : 255], (y * width + x) * 4);
    }
  }
  return { width, height, rgba };
}

/** A test picture: four coloured quadrants. */
export function quadrantPng(width = 48, height = 32, colours = [[220, 40, 40, 255], [40, 160, 60, 255], [40, 80, 220, 255], [240, 200, 40, 255]]) {
  return makePng(width, height, (x, y) => colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
}

/** A binary glTF file of a cube with one coloured material. */
export function cubeGlb(colour = [0.9, 0.45, 0.1, 1]) {
  const p = [-0.5, 0.5];
  const positions = [];
  const normals = [];
  const indices = [];
  const faces = [
    [0, 1],
    [0, -1],
    [1, 1],
    [1, -1],
    [2, 1],
    [2, -1],
  ];
  for (const [axis, sign] of faces) {
    const base = positions.length / 3;
    const [u, v] = [0, 1, 2].filter((a) => a !== axis);
    for (const [a, b] of [[0, 0], [1, 0], [1, 1], [0, 1]]) {
      const vertex = [0, 0, 0];
      vertex[axis] = sign * 0.5;
      vertex[u] = p[a];
      vertex[v] = p[b];
      positions.push(...vertex);
      const normal = [0, 0, 0];
      normal[axis] = sign;
      normals.push(...normal);
    }
    indices.push(...(sign > 0 === (axis !== 1) ? [0, 1, 2, 0, 2, 3] : [0, 2, 1, 0, 3, 2]).map((i) => base + i));
  }
  const positionBytes = Buffer.from(new Float32Array(positions).buffer);
  const normalBytes = Buffer.from(new Float32Array(normals).buffer);
  const indexBytes = Buffer.from(new Uint16Array(indices).buffer);
  const binary = Buffer.concat([positionBytes, normalBytes, indexBytes, Buffer.alloc((4 - (indexBytes.length % 4)) % 4)]);
  const json = {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, rotation: [0.28, 0.36, 0.1, 0.88] }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0, NORMAL: 1 }, indices: 2, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: colour, metallicFactor: 0, roughnessFactor: 0.6 } }],
    buffers: [{ byteLength: binary.length }],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: positionBytes.length, target: 34962 },
      { buffer: 0, byteOffset: positionBytes.length, byteLength: normalBytes.length, target: 34962 },
      { buffer: 0, byteOffset: positionBytes.length + normalBytes.length, byteLength: indexBytes.length, target: 34963 },
    ],
    accessors: [
      { bufferView: 0, componentType: 5126, count: positions.length / 3, type: 'VEC3', min: [-0.5, -0.5, -0.5], max: [0.5, 0.5, 0.5] },
      { bufferView: 1, componentType: 5126, count: normals.length / 3, type: 'VEC3' },
      { bufferView: 2, componentType: 5123, count: indices.length, type: 'SCALAR' },
    ],
  };
  let jsonBytes = Buffer.from(JSON.stringify(json));
  jsonBytes = Buffer.concat([jsonBytes, Buffer.alloc((4 - (jsonBytes.length % 4)) % 4, 0x20)]);
  const header = Buffer.alloc(12);
  header.write('glTF', 0, 'latin1');
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + jsonBytes.length + 8 + binary.length, 8);
  const jsonHead = Buffer.alloc(8);
  jsonHead.writeUInt32LE(jsonBytes.length, 0);
  jsonHead.write('JSON', 4, 'latin1');
  const binHead = Buffer.alloc(8);
  binHead.writeUInt32LE(binary.length, 0);
  binHead.write('BIN\0', 4, 'latin1');
  return Buffer.concat([header, jsonHead, jsonBytes, binHead, binary]);
}

/** An X server of the test's own (Xvfb on a free display); `env` points programs at it. */
export async function startXServer() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return {
    display,
    env: { DISPLAY: display, QT_QPA_PLATFORM: 'xcb' },
    /** Puts bytes of a type on the clipboard (xclip serves them in the background until replaced). */
    setClipboard(bytes, type) {
      // xclip stays behind to serve the selection: it must not hold on to this process's pipes.
      execFileSync('xclip', ['-selection', 'clipboard', '-t', type, '-i'], { input: bytes, stdio: ['pipe', 'ignore', 'ignore'], env: { ...process.env, DISPLAY: display } });
    },
    /** The clipboard's bytes of a type, as another program reads them. */
    readClipboard(type) {
      return execFileSync('xclip', ['-selection', 'clipboard', '-t', type, '-o'], { timeout: 5000, env: { ...process.env, DISPLAY: display } });
    },
    /**
     * The clipboard's text of a type once it is `want`, or what it holds when `ms` have passed: a
     * copy the page reports done reaches the X server a moment later.
     */
    async clipboardText(type, want, ms = 10000) {
      const deadline = Date.now() + ms;
      let text = null;
      do {
        try {
          text = this.readClipboard(type).toString();
        } catch {
          text = null; // no owner yet, or not of this type
        }
        if (text === want) break;
        await new Promise((ok) => setTimeout(ok, 100));
      } while (Date.now() < deadline);
      return text;
    },
    stop() {
      server.kill('SIGTERM');
    },
  };
}

/** A certificate for 127.0.0.1 made with openssl into a temporary folder that is removed at once. */
export function makeCertificate() {
  const dir = mkdtempSync(join(tmpdir(), 'inkora-cert-'));
  try {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
    return { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** An HTTPS server on 127.0.0.1 that answers `routes` (path → { type, body }); resolves with its origin. */
export async function startHttpsServer(routes) {
  const server = createServer(makeCertificate(), (request, response) => {
    const route = routes[request.url];
    if (!route) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': route.type, 'Content-Length': route.body.length }).end(route.body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { origin: `https://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}
