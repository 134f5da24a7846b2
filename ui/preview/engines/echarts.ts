// The chart library and the option parser, one chunk loaded with the first chart.
import * as echarts from 'echarts';
import JSON5 from 'json5';

export interface Chart {
  setOption(option: unknown): void;
  resize(): void;
  dispose(): void;
}

export interface ChartLibrary {
  /** The chart option of a JSON5 text; throws the parser's error when invalid. */
  parseOption(source: string): unknown;
  create(element: HTMLElement, dark: boolean): Chart;
}

export const charts: ChartLibrary = {
  parseOption: (source) => JSON5.parse(source),
  create: (element, dark) => echarts.init(element, dark ? 'dark' : undefined, { renderer: 'canvas' }),
};
