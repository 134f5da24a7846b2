// Rich-blocks benchmark: a document with 50 diagrams, 200 formulas and 100 highlighted code
// blocks, against the same document with no previews (diagram and formula sources as plain code,
// code blocks without a language), in the same headless Chromium run on the built UI. Code is
// coloured by the decoration layer, the path of the host's engine. Prints, per document:
// open to first painted screen, open until every preview in view is drawn, and key press to
// painted change while typing inside a code block (median, 95th percentile; from each key
// event's own time stamp to the frame after the change).
// Run: make build, then: cd ui && node ../bench/blocks/run.mjs
// Nothing is asserted; the figures and the ratios against the no-preview document are printed.

import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = resolve(here, '../../ui');
const require = createRequire(join(uiDir, 'package.json'));
const { chromium } = require('playwright-core');
const { chromiumExecutable, distDir } = await import(pathToFileURL(join(uiDir, 'e2e/support/paths.mjs')).href);
const { PAGE_HELPERS } = await import('../editor/shared.mjs');

const KEYS = Number(process.env.BENCH_KEYS ?? 60);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);

const DIAGRAMS = [
  'flowchart LR\n  A[Start {i}] --> B{Check}\n  B -->|yes| C[Done]\n  B -->|no| D[Retry]\n  D --> B',
  'sequenceDiagram\n  Alice->>Bob: Request {i}\n  Bob-->>Alice: Response\n  Alice->>Carol: Forward',
  'pie title Share {i}\n  "A" : 40\n  "B" : 35\n  "C" : 25',
];
const CODE = [
  ['javascript', 'function total{i}(items) {\n  // Sum the prices\n  let sum = 0;\n  for (const item of items) {\n    if (item.price > 0) sum += item.price * 1.2;\n  }\n  return `total: ${sum}`;\n}'],
  ['python', 'def total_{i}(items):\n    """Sum the prices."""\n    result = 0\n    for item in items:\n        if item.price > 0:\n            result += item.price * 1.2\n    return f"total: {result}"'],
  ['typescript', 'interface Item{i} {\n  name: string;\n  price: number;\n}\nexport const cheap{i} = (items: Item{i}[]): Item{i}[] =>\n  items.filter((item) => item.price < 10);'],
];

/** The document with previews, and the same blocks with none. */
function documents() {
  const withPreviews = [];
  const without = [];
  const both = (a, b = a) => (withPreviews.push(a), without.push(b));
  let diagrams = 0;
  let formulas = 0;
  let codes = 0;
  for (let i = 0; diagrams < 50 || formulas < 200 || codes < 100; i++) {
    both(`## Part ${i}`);
    if (formulas < 200) {
      both(`Inline $x_${i}^2 + y_${i}^2 = r^2$ and $\\alpha_${i} + \\beta$ in a sentence that runs on a little.`, `Inline \`x_${i}^2 + y_${i}^2 = r^2\` and \`\\alpha_${i} + \\beta\` in a sentence that runs on a little.`);
      formulas += 2;
    }
    if (formulas < 200) {
      const tex = `\\int_0^{${i + 1}} t^2 \\, dt = \\frac{${i + 1}^3}{3}`;
      both(`$$\n${tex}\n$$`, '```text\n' + tex + '\n```');
      formulas++;
    }
    if (codes < 100) {
      const [lang, body] = CODE[codes % CODE.length];
      const text = body.replaceAll('{i}', String(i));
      both('```' + lang + '\n' + text + '\n```', '```\n' + text + '\n```');
      codes++;
    }
    if (diagrams < 50 && i % 2 === 0) {
      const source = DIAGRAMS[diagrams % DIAGRAMS.length].replaceAll('{i}', String(i));
      both('```mermaid\n' + source + '\n```', '```text\n' + source + '\n```');
      diagrams++;
    }
    both(`A closing paragraph for part ${i} with *emphasis* and **strong** words.`);
  }
  return { previews: withPreviews.join('\n\n') + '\n', plain: without.join('\n\n') + '\n' };
}

function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf' };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname).slice(1);
    let file = join(distDir, normalize(path || 'index.html'));
    if (!file.startsWith(distDir) || !existsSync(file) || statSync(file).isDirectory()) file = join(distDir, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// In the page: open a text as a document and wait for the previews in view (keys are timed by PAGE_HELPERS).
const PAGE = String.raw`
  window.__open = async (body) => {
    window.__bench.serve(body);
    const t0 = performance.now();
    await window.__inkora.shell.openPath('bench.md');
    while (!document.querySelector('.md-editor')?.firstChild) await new Promise((ok) => requestAnimationFrame(ok));
    await window.__bench.paint();
    const painted = performance.now() - t0;
    // Every preview whose element is in view is drawn, and every code block in view is coloured.
    const pane = document.querySelector('.rich-pane').getBoundingClientRect();
    const inView = (el) => { const r = el.getBoundingClientRect(); return r.bottom > pane.top && r.top < pane.bottom; };
    const done = () => {
      const math = [...document.querySelectorAll('.md-preview[data-kind="math"]')].filter(inView);
      const diagrams = [...document.querySelectorAll('.md-code-wrap[data-lang="mermaid"]')].filter(inView);
      const code = [...document.querySelectorAll('.md-code-wrap')].filter((w) => /^(javascript|python|typescript)$/.test(w.dataset.lang)).filter(inView);
      return math.every((m) => m.querySelector('.katex')) && diagrams.every((d) => d.querySelector('.md-preview svg')) &&
        code.every((c) => c.querySelector('pre [class^="md-hl-"]'));
    };
    while (!done()) await new Promise((ok) => setTimeout(ok, 5));
    await window.__bench.paint();
    return { painted, previews: performance.now() - t0 };
  };
  true;
`;

async function measure(browser, url, text) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // The host's engine has no named highlights: measure the decoration layer it uses.
  await page.addInitScript(() => (window.__inkoraHighlightPath = 'decorations'));
  await page.goto(url);
  await page.waitForSelector('.landing');
  await page.evaluate(PAGE_HELPERS);
  await page.evaluate(PAGE);
  const open = await page.evaluate((body) => window.__open(body), text);
  // Type at the end of the first line of a code block near the middle of the document.
  await page.evaluate(() => {
    const blocks = [...document.querySelectorAll('.md-code-wrap')].filter((w) => !w.querySelector('.md-preview svg, .md-preview .katex'));
    blocks[Math.floor(blocks.length / 2)].scrollIntoView({ block: 'center' });
  });
  await page.waitForTimeout(1500);
  const box = await page.evaluate(() => {
    const pane = document.querySelector('.rich-pane').getBoundingClientRect();
    const pre = [...document.querySelectorAll('.md-code-wrap pre.md-codeBlock')].find((p) => {
      const r = p.getBoundingClientRect();
      return p.getClientRects().length && r.top > pane.top + 40 && r.bottom < pane.bottom;
    });
    const r = pre.getBoundingClientRect();
    return { x: r.left + 30, y: r.top + 20 };
  });
  await page.mouse.click(box.x, box.y);
  await page.waitForFunction(() => document.activeElement?.classList.contains('cm-content'));
  await page.keyboard.press('End');
  await page.waitForTimeout(300);
  await page.evaluate(() => window.__bench.watch(document.querySelector('.md-editor')));
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 8 === 7 ? 'Space' : 'KeyA');
    await page.waitForTimeout(Number(process.env.BENCH_GAP_MS ?? 100));
  }
  await page.waitForTimeout(300);
  const times = await page.evaluate(() => window.__bench.times.slice().sort((a, b) => a - b));
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  await page.close();
  return { ...open, median: at(0.5), p95: at(0.95), count: times.length };
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: chromiumExecutable(), args: ['--disable-gpu', '--no-first-run'] });
const ms = (v) => `${v.toFixed(1)} ms`;
try {
  const { previews, plain } = documents();
  const runs = { previews: [], plain: [] };
  // Alternating runs, so that neither document gets the warmer browser.
  for (let r = 0; r < RUNS; r++) {
    runs.plain.push(await measure(browser, url, plain));
    runs.previews.push(await measure(browser, url, previews));
  }
  const sum = (list) => ({
    painted: median(list.map((x) => x.painted)),
    previews: median(list.map((x) => x.previews)),
    median: median(list.map((x) => x.median)),
    p95: median(list.map((x) => x.p95)),
    count: list[0].count,
  });
  const a = sum(runs.previews);
  const b = sum(runs.plain);
  console.log(`document: 50 diagrams, 200 formulas, 100 code blocks (${(previews.length / 1024).toFixed(0)} KB); medians of ${RUNS} runs`);
  console.log(`  open to first painted screen: with previews ${ms(a.painted)}, without ${ms(b.painted)}, ratio ${(a.painted / b.painted).toFixed(2)}`);
  console.log(`  open until every preview in view is drawn: ${ms(a.previews)} (without previews: ${ms(b.previews)})`);
  console.log(
    `  key to paint inside a code block (median / p95 over ${a.count}): with previews ${ms(a.median)} / ${ms(a.p95)}, ` +
      `without ${ms(b.median)} / ${ms(b.p95)}, median ratio ${(a.median / b.median).toFixed(2)}`,
  );
} finally {
  await browser.close();
  server.close();
}
