import { describe, expect, it } from 'vitest';

import { buildBaseline, markdownSchema, markdownToDoc, styleFromSource } from '../markdown/index';
import { FileLineMapper, mappedLineCount } from './fileLines';
import { caretToSourcePosition } from './lineMap';

const body = '# Title\n\n\n\nFirst  paragraph\nwith two lines\n\n*  item\n*  other\n\n```js\nx = 1\n```\n';

function mapperFor(text: string, frontMatterLines = 0) {
  const baseline = buildBaseline(text);
  return { baseline, mapper: new FileLineMapper(baseline, styleFromSource(text), frontMatterLines) };
}

describe('file line map', () => {
  it('places unchanged blocks on the lines the file has them, gaps included', () => {
    const { baseline, mapper } = mapperFor(body, 3);
    const doc = markdownSchema.nodes.doc.create(null, baseline.blocks);
    const map = mapper.map(doc);
    expect(map.map((e) => e.startLine)).toEqual([4, 8, 11, 14]);
    expect(map[2]!.lines).toEqual(['*  item', '*  other']);
    expect(mappedLineCount(map, 3)).toBe(16);
  });

  it('serialises changed blocks on their own, one blank line before them', () => {
    const { baseline, mapper } = mapperFor(body);
    const blocks = [...baseline.blocks];
    blocks[1] = markdownToDoc('Changed\n').firstChild!;
    const map = mapper.map(markdownSchema.nodes.doc.create(null, blocks));
    expect(map.map((e) => e.startLine)).toEqual([1, 3, 5, 8]);
    expect(map[1]!.lines).toEqual(['Changed']);
    expect(caretToSourcePosition(map, { blockIndex: 3, lineInBlock: 0, colInBlock: 3, lineText: 'x =' })).toEqual({ line: 9, column: 4 });
  });
});

describe('worker stand-in for the document', () => {
  it('decodes named character references as the browser element does', async () => {
    await import('./workerDom');
    const element = (globalThis as unknown as { document: { createElement(tag: string): { innerHTML: string; textContent: string } } }).document.createElement('i');
    element.innerHTML = '&amp;';
    expect(element.textContent).toBe('&');
    element.innerHTML = '&nosuchthing;';
    expect(element.textContent).toBe('&nosuchthing;');
  });
});
