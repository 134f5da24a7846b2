import JSON5 from 'json5';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { defaultEngineSettings, fenceLanguageMap } from '../settings/engines';
import type { Chart } from './engines/echarts';
import { PreviewRenderer, type RendererModules } from './renderer';
import type { PreviewRequest } from './request';

const en = (key: string, vars?: Record<string, string | number>) => (key === 'preview.failed' ? `${vars?.lang} failed to render` : key);
const code = (lang: string, source: string): PreviewRequest => ({ kind: 'code', source, display: false, lang });

/** Fake libraries that record what they were asked and can be made to fail. */
function fakeModules(options: { mermaid?: (source: string) => Promise<string>; mathThrows?: boolean } = {}) {
  const charts: { option: unknown; disposed: boolean; resized: number }[] = [];
  const modules: RendererModules = {
    math: async () => ({
      render(source, element, display) {
        if (options.mathThrows) throw new Error('typesetter broke');
        element.textContent = `${display ? 'D' : 'I'}:${source}`;
      },
    }),
    mermaid: async () => ({ render: (_id, source) => (options.mermaid ? options.mermaid(source) : Promise.resolve(`<svg data-src="${source}"></svg>`)) }),
    flowchart: async () => ({ parse: () => ({ drawSVG: (el: HTMLElement) => (el.innerHTML = '<svg class="flow"></svg>') }) }),
    echarts: async () => ({
      parseOption: (source) => JSON5.parse(source),
      create: () => {
        const chart = { option: null as unknown, disposed: false, resized: 0 };
        charts.push(chart);
        return { setOption: (o: unknown) => (chart.option = o), resize: () => chart.resized++, dispose: () => (chart.disposed = true) } satisfies Chart;
      },
    }),
  };
  return { modules, charts };
}

function laidOut(width = 400): HTMLElement {
  const element = document.createElement('div');
  Object.defineProperty(element, 'clientWidth', { configurable: true, get: () => width });
  document.body.append(element);
  return element;
}

const renderer = (modules: RendererModules, engines = defaultEngineSettings()) =>
  new PreviewRenderer({ fenceLanguages: () => fenceLanguageMap(engines), t: en, modules, dark: () => false });

describe('preview renderer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it('typesets formulas at once and declines code without an engine', async () => {
    const r = renderer(fakeModules().modules);
    const el = laidOut();
    expect(await r.render(el, { kind: 'math', source: 'x', display: true, lang: '' }, () => true)).toBe(true);
    expect(el.textContent).toBe('D:x');
    expect(await r.render(el, code('python', 'print()'), () => true)).toBe(false);
  });

  it('answers false when the typesetter throws, so the source is shown', async () => {
    const r = renderer(fakeModules({ mathThrows: true }).modules);
    expect(await r.render(laidOut(), { kind: 'math', source: 'x', display: false, lang: '' }, () => true)).toBe(false);
  });

  it('draws after a quiet period that a newer request restarts', async () => {
    const r = renderer(fakeModules().modules);
    const el = laidOut();
    expect(await r.render(el, code('Mermaid ', 'graph A'), () => true)).toBe(true);
    await vi.advanceTimersByTimeAsync(200);
    await r.render(el, code('mermaid', 'graph B'), () => true);
    await vi.advanceTimersByTimeAsync(200);
    expect(el.innerHTML).toBe('');
    await vi.advanceTimersByTimeAsync(60);
    expect(el.innerHTML).toBe('<svg data-src="graph B"></svg>');
  });

  it('shows the failure box when a renderer throws', async () => {
    const r = renderer(fakeModules({ mermaid: () => Promise.reject(new Error('Parse error on line 2')) }).modules);
    const el = laidOut();
    await r.render(el, code('mermaid', 'graph ??'), () => true);
    await vi.advanceTimersByTimeAsync(300);
    const box = el.querySelector('div.md-preview-error')!;
    expect(box.querySelector('strong')?.textContent).toBe('mermaid failed to render');
    expect(box.querySelector('span')?.textContent).toBe('Parse error on line 2');
  });

  it('drops a result that arrives after the element changed', async () => {
    let answer!: (svg: string) => void;
    const r = renderer(fakeModules({ mermaid: () => new Promise((ok) => (answer = ok)) }).modules);
    const el = laidOut();
    el.textContent = 'kept';
    let current = true;
    await r.render(el, code('mermaid', 'graph A'), () => current);
    await vi.advanceTimersByTimeAsync(300);
    current = false;
    answer('<svg></svg>');
    await vi.advanceTimersByTimeAsync(0);
    expect(el.textContent).toBe('kept');
  });

  it('shows the parser message for invalid chart options', async () => {
    const { modules, charts } = fakeModules();
    const r = renderer(modules);
    const el = laidOut();
    await r.render(el, code('echarts', '{ series: [ }'), () => true);
    await vi.advanceTimersByTimeAsync(300);
    expect(el.querySelector('.md-preview-error strong')?.textContent).toBe('echarts failed to render');
    expect(el.querySelector('.md-preview-error span')?.textContent).toMatch(/^JSON5: invalid character/);
    expect(charts).toHaveLength(0);
  });

  it('creates a chart only once the element has a width, and frees it on dispose', async () => {
    const { modules, charts } = fakeModules();
    const r = renderer(modules);
    let width = 0;
    const el = document.createElement('div');
    Object.defineProperty(el, 'clientWidth', { get: () => width });
    await r.render(el, code('echarts', '{ series: [] }'), () => true);
    await vi.advanceTimersByTimeAsync(600);
    expect(charts).toHaveLength(0);
    width = 300;
    await vi.advanceTimersByTimeAsync(100);
    expect(charts).toHaveLength(1);
    expect(charts[0]!.option).toEqual({ backgroundColor: 'transparent', series: [] });
    r.refresh(el);
    expect(charts[0]!.resized).toBe(1);
    r.dispose(el);
    expect(charts[0]!.disposed).toBe(true);
  });

  it('stops waiting for a width when a newer request comes', async () => {
    const { modules, charts } = fakeModules();
    const r = renderer(modules);
    let width = 0;
    const el = document.createElement('div');
    Object.defineProperty(el, 'clientWidth', { get: () => width });
    await r.render(el, code('echarts', '{ a: 1 }'), () => true);
    await vi.advanceTimersByTimeAsync(400);
    await r.render(el, { kind: 'math', source: 'y', display: false, lang: '' }, () => true);
    width = 300;
    await vi.advanceTimersByTimeAsync(1000);
    expect(charts).toHaveLength(0);
    expect(el.textContent).toBe('I:y');
  });

  it('reads the engine settings at each render', async () => {
    const engines = defaultEngineSettings().map((e) => (e.id === 'mermaid' ? { ...e, enabled: false } : e));
    const r = renderer(fakeModules().modules, engines);
    expect(await r.render(laidOut(), code('mermaid', 'graph A'), () => true)).toBe(false);
    expect(await r.render(laidOut(), code('flow', 'st=>start: A'), () => true)).toBe(true);
  });
});
