/**
 * The preview renderer shared by the rich views: formulas are typeset into their element;
 * fenced blocks whose language maps to an engine are drawn after a quiet period per element.
 * Every library loads on first use. A render checks `isCurrent` after each load or wait and
 * leaves the element alone once it is stale; a failure shows the "preview.failed" box.
 */

import { engineForFence, type EngineId, type FenceLanguageMap } from '../settings/engines';
import type { PreviewRequest } from './request';
import { afterPaint } from './schedule';
import type { MathTypesetter } from './engines/katex';
import type { DiagramRenderer } from './engines/mermaid';
import type { FlowchartParser } from './engines/flowchart';
import type { Chart, ChartLibrary } from './engines/echarts';

/** Quiet time before a diagram or chart is drawn; a newer request for the element restarts it. */
export const PREVIEW_DELAY_MS = 250;
/** How often a drawing waits for its element to be laid out. */
export const WIDTH_POLL_MS = 100;

/** The libraries, each loaded once on first use (tests pass their own). */
export interface RendererModules {
  math(): Promise<MathTypesetter>;
  mermaid(): Promise<DiagramRenderer>;
  flowchart(): Promise<FlowchartParser>;
  echarts(): Promise<ChartLibrary>;
}

function once<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    // A failed load is tried again on the next render.
    pending ??= load().catch((error: unknown) => {
      pending = null;
      throw error;
    });
    return pending;
  };
}

export const bundledModules = (): RendererModules => ({
  math: once(() => afterPaint().then(() => import('./engines/katex')).then((m) => m.typesetter)),
  mermaid: once(() => import('./engines/mermaid').then((m) => m.diagrams)),
  flowchart: once(() => import('./engines/flowchart').then((m) => m.flowcharts)),
  echarts: once(() => import('./engines/echarts').then((m) => m.charts)),
});

export interface RendererOptions {
  /** The current fence-language map (read at every render). */
  fenceLanguages: () => FenceLanguageMap;
  /** Message lookup ("preview.failed"). */
  t: (key: string, vars?: Record<string, string | number>) => string;
  modules?: RendererModules;
  /** True when the page shows the dark theme. */
  dark?: () => boolean;
  delayMs?: number;
  pollMs?: number;
}

/** What the renderer keeps per element: the newest request's number, its timers and its chart. */
interface ElementState {
  generation: number;
  timer: ReturnType<typeof setTimeout> | null;
  chart: Chart | null;
  resize: ResizeObserver | null;
}

const pageIsDark = () => typeof document !== 'undefined' && document.documentElement.getAttribute('data-theme') === 'dark';

/** A CSS variable of the page, or the fallback. */
function cssVariable(element: HTMLElement, name: string, fallback: string): string {
  const value = getComputedStyle(element).getPropertyValue(name).trim();
  return value || fallback;
}

export class PreviewRenderer {
  private readonly states = new WeakMap<HTMLElement, ElementState>();
  private readonly modules: RendererModules;
  private diagramCounter = 0;

  constructor(private readonly options: RendererOptions) {
    this.modules = options.modules ?? bundledModules();
  }

  /**
   * Renders `request` into `element`. Resolves true when the element shows (or will show) a
   * preview, false when the caller must show the source instead.
   */
  async render(element: HTMLElement, request: PreviewRequest, isCurrent: () => boolean): Promise<boolean> {
    const state = this.stateOf(element);
    const generation = ++state.generation;
    this.cancelTimer(state);
    const current = () => state.generation === generation && isCurrent();
    if (request.kind === 'math') {
      this.freeChart(state);
      return this.renderMath(element, request, current);
    }
    const engine = engineForFence(this.options.fenceLanguages(), request.lang);
    if (!engine) {
      this.freeChart(state);
      return false;
    }
    state.timer = setTimeout(() => {
      state.timer = null;
      void this.draw(element, state, engine, request, current);
    }, this.options.delayMs ?? PREVIEW_DELAY_MS);
    return true;
  }

  /** Lays a chart out again after its element became visible. */
  refresh(element: HTMLElement): void {
    this.states.get(element)?.chart?.resize();
  }

  /** Cancels pending work for the element and frees its chart. */
  dispose(element: HTMLElement): void {
    const state = this.states.get(element);
    if (!state) return;
    state.generation++;
    this.cancelTimer(state);
    this.freeChart(state);
    this.states.delete(element);
  }

  private stateOf(element: HTMLElement): ElementState {
    let state = this.states.get(element);
    if (!state) {
      state = { generation: 0, timer: null, chart: null, resize: null };
      this.states.set(element, state);
    }
    return state;
  }

  private cancelTimer(state: ElementState): void {
    if (state.timer !== null) clearTimeout(state.timer);
    state.timer = null;
  }

  private freeChart(state: ElementState): void {
    state.resize?.disconnect();
    state.resize = null;
    state.chart?.dispose();
    state.chart = null;
  }

  private async renderMath(element: HTMLElement, request: PreviewRequest, current: () => boolean): Promise<boolean> {
    try {
      const math = await this.modules.math();
      if (!current()) return true;
      math.render(request.source, element, request.display);
      return true;
    } catch {
      return false;
    }
  }

  private async draw(element: HTMLElement, state: ElementState, engine: EngineId, request: PreviewRequest, current: () => boolean): Promise<void> {
    try {
      if (engine === 'mermaid') await this.drawMermaid(element, request, current);
      else if (engine === 'flowchart') await this.drawFlowchart(element, request, current);
      else await this.drawChart(element, state, request, current);
    } catch (error) {
      if (!current()) return;
      this.freeChart(state);
      this.showFailure(element, request.lang, error);
    }
  }

  private async drawMermaid(element: HTMLElement, request: PreviewRequest, current: () => boolean): Promise<void> {
    const diagrams = await this.modules.mermaid();
    if (!current()) return;
    const svg = await diagrams.render(`md-diagram-${++this.diagramCounter}`, request.source, (this.options.dark ?? pageIsDark)());
    if (!current()) return;
    element.innerHTML = svg;
  }

  private async drawFlowchart(element: HTMLElement, request: PreviewRequest, current: () => boolean): Promise<void> {
    const flowcharts = await this.modules.flowchart();
    if (!current()) return;
    const diagram = flowcharts.parse(request.source);
    const target = document.createElement('div');
    target.className = 'md-flow';
    element.replaceChildren(target);
    if (!(await this.waitForWidth(element, current))) return;
    const fg = cssVariable(element, '--fg', '#1f2328');
    const bg = cssVariable(element, '--bg', '#ffffff');
    diagram.drawSVG(target, { font: `14px ${getComputedStyle(element).fontFamily}`, 'font-color': fg, 'line-color': fg, 'element-color': fg, fill: bg, 'yes-text': 'yes', 'no-text': 'no' });
  }

  private async drawChart(element: HTMLElement, state: ElementState, request: PreviewRequest, current: () => boolean): Promise<void> {
    const charts = await this.modules.echarts();
    if (!current()) return;
    const option = charts.parseOption(request.source);
    if (!(await this.waitForWidth(element, current))) return;
    this.freeChart(state);
    element.replaceChildren();
    const host = document.createElement('div');
    host.className = 'md-chart';
    element.append(host);
    const chart = charts.create(host, (this.options.dark ?? pageIsDark)());
    state.chart = chart;
    chart.setOption(withTransparentBackground(option));
    let width = element.clientWidth;
    if (typeof ResizeObserver === 'function') {
      state.resize = new ResizeObserver(() => {
        const next = element.clientWidth;
        if (next > 0 && next !== width) {
          width = next;
          chart.resize();
        }
      });
      state.resize.observe(element);
    }
  }

  /** Resolves true once the element has a width, false when the request went stale first. */
  private waitForWidth(element: HTMLElement, current: () => boolean): Promise<boolean> {
    return new Promise((resolve) => {
      const check = () => {
        if (!current()) resolve(false);
        else if (element.clientWidth > 0) resolve(true);
        else setTimeout(check, this.options.pollMs ?? WIDTH_POLL_MS);
      };
      check();
    });
  }

  private showFailure(element: HTMLElement, lang: string, error: unknown): void {
    const box = document.createElement('div');
    box.className = 'md-preview-error';
    const title = document.createElement('strong');
    title.textContent = this.options.t('preview.failed', { lang });
    const message = document.createElement('span');
    message.textContent = error instanceof Error ? error.message : String(error);
    box.append(title, message);
    element.replaceChildren(box);
  }
}

/** A chart option keeps its own background; otherwise the chart shows the page through it. */
function withTransparentBackground(option: unknown): unknown {
  if (option && typeof option === 'object' && !Array.isArray(option) && !('backgroundColor' in option)) {
    return { backgroundColor: 'transparent', ...option };
  }
  return option;
}
