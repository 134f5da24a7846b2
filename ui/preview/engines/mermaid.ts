// The diagram library, one chunk (its diagram types in chunks of their own) loaded with the first diagram.
import mermaid from 'mermaid';

export interface DiagramRenderer {
  /** The SVG of a diagram; `dark` picks the dark theme. Throws on invalid source. */
  render(id: string, source: string, dark: boolean): Promise<string>;
}

let initialised: boolean | null = null;

export const diagrams: DiagramRenderer = {
  async render(id, source, dark) {
    if (initialised !== dark) {
      // Literal colours: the diagram styles otherwise use relative colour syntax and color-mix(),
      // which older engines drop, leaving boxes black and text unreadable.
      mermaid.initialize({
        startOnLoad: false,
        securityLevel: 'strict',
        suppressErrorRendering: true,
        theme: dark ? 'dark' : 'default',
        output: { cssVariables: false },
      });
      initialised = dark;
    }
    const { svg } = await mermaid.render(id, source);
    return svg;
  },
};
