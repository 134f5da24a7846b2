// The flowchart library with its vector library, one chunk loaded with the first flowchart.
import flowchart from 'flowchart.js';

export interface FlowchartDiagram {
  drawSVG(container: HTMLElement, options: Record<string, unknown>): void;
  clean?(): void;
}

export interface FlowchartParser {
  parse(source: string): FlowchartDiagram;
}

export const flowcharts: FlowchartParser = flowchart as FlowchartParser;
