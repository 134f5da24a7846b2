import { describe, expect, it } from 'vitest';

import { buildBaseline, markdownSchema, markdownToDoc, styleFromSource } from '../markdown/index';
import { FileLineMapper, mappedLineCount } from './fileLines';
import { caretToSourcePosition, mapEntries } from './lineMap';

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
    expect(mapEntries(map).map((e) => e.startLine)).toEqual([4, 8, 11, 14]);
    expect(map.entry(2)!.lines).toEqual(['*  item', '*  other']);
    expect(mappedLineCount(map, 3)).toBe(16);
  });

  it('serialises changed blocks on their own, one blank line before them', () => {
    const { baseline, mapper } = mapperFor(body);
    const blocks = [...baseline.blocks];
    blocks[1] = markdownToDoc('Changed\n').firstChild!;
    const map = mapper.map(markdownSchema.nodes.doc.create(null, blocks));
    expect(mapEntries(map).map((e) => e.startLine)).toEqual([1, 3, 5, 8]);
    expect(map.entry(1)!.lines).toEqual(['Changed']);
    expect(caretToSourcePosition(map, { blockIndex: 3, lineInBlock: 0, colInBlock: 3, lineText: 'x =' })).toEqual({ line: 9, column: 4 });
  });
});

describe('file line map after edits', () => {
  it('a map built on the previous one equals a fresh map, edit after edit', () => {
    const text = Array.from({ length: 40 }, (_, i) => (i % 5 === 0 ? `## Part ${i}` : `Paragraph ${i}\nsecond line`)).join('\n\n') + '\n';
    const { baseline, mapper } = mapperFor(text, 2);
    let blocks = [...baseline.blocks];
    const lines = (map: ReturnType<FileLineMapper['map']>) => mapEntries(map).map((e) => [e.startLine, e.lineCount, e.lines.join('|')]);
    const edits: ((b: typeof blocks) => typeof blocks)[] = [
      (b) => b.map((block, i) => (i === 20 ? markdownToDoc('Changed\nover\nthree lines\n').firstChild! : block)),
      (b) => [...b.slice(0, 5), markdownToDoc('New one\n').firstChild!, ...b.slice(5)],
      (b) => b.filter((_, i) => i !== 30),
      (b) => b.map((block, i) => (i === 0 ? markdownToDoc('# First\n').firstChild! : block)),
    ];
    for (const edit of edits) {
      blocks = edit(blocks);
      const doc = markdownSchema.nodes.doc.create(null, blocks);
      const fresh = new FileLineMapper(baseline, styleFromSource(text), 2).map(doc);
      expect(lines(mapper.map(doc))).toEqual(lines(fresh));
    }
  });

  it('follows random edits, insertions, removals and blocks put back as they were, like a fresh map', () => {
    // Two blank lines between blocks: unchanged neighbours keep them, a changed block gets one.
    const body = Array.from({ length: 300 }, (_, i) => (i % 7 === 0 ? `## Part ${i}` : i % 5 === 0 ? `- a ${i}\n- b` : `Paragraph ${i}\nsecond line`)).join('\n\n\n') + '\n';
    const { baseline, mapper } = mapperFor(body, 1);
    let seed = 17;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const fresh = () => markdownToDoc(Array.from({ length: 1 + random(4) }, (_, i) => `new line ${i}`).join('\n') + '\n').firstChild!;
    let blocks = [...baseline.blocks];
    const lines = (map: ReturnType<FileLineMapper['map']>) => mapEntries(map).map((e) => `${e.startLine}+${e.lineCount}:${e.lines.join('|')}`);
    for (let round = 0; round < 60; round++) {
      // A document keeps the array it was made from: each gets a copy.
      blocks = [...blocks];
      const at = random(blocks.length);
      const kind = random(4);
      if (kind === 0) blocks[at] = fresh();
      else if (kind === 1) blocks.splice(at, 0, fresh(), fresh());
      else if (kind === 2) blocks.splice(at, 1 + random(20));
      else blocks[at] = baseline.blocks[Math.min(at, baseline.blocks.length - 1)]!;
      if (blocks.length === 0) blocks = [fresh()];
      const doc = markdownSchema.nodes.doc.create(null, blocks);
      expect(lines(mapper.map(doc))).toEqual(lines(new FileLineMapper(baseline, styleFromSource(body), 1).map(doc)));
    }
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
