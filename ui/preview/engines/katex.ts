// The math typesetter and its stylesheet, one chunk loaded with the first formula.
import 'katex/dist/katex.min.css';
import katex from 'katex';

export interface MathTypesetter {
  render(source: string, element: HTMLElement, display: boolean): void;
}

export const typesetter: MathTypesetter = {
  render(source, element, display) {
    katex.render(source, element, {
      displayMode: display,
      throwOnError: false,
      errorColor: '#c0392b',
      strict: 'ignore',
      trust: false,
      output: 'html',
    });
  },
};
