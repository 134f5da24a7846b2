import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, test } from 'vitest';

import { parseBody } from '../markdown/index';
import { generateDocuments } from '../markdown/test/generate';
import { packBlocks, unpackBlocks } from './blockCodec';

/** Packs, moves through a structured clone with the array transferred, as a worker reply does, and unpacks. */
function roundTrip(body: string) {
  const blocks = parseBody(body).doc.content.content;
  const packed = packBlocks(blocks);
  const moved = structuredClone(packed, { transfer: [packed.nodes.buffer] });
  return { blocks, back: unpackBlocks(moved) };
}

describe('packed blocks', () => {
  test('every kind of block, mark and attribute comes back equal', () => {
    const fixture = readFileSync(join(__dirname, '../e2e/fixtures/blocks.md'), 'utf8');
    const extra = '# T\n\n- [x] done\n- [ ] todo\n\n| a | b |\n| :- | -: |\n| **x** | [l](u "t") |\n\n$$\nx\n$$\n\n<div>raw</div>\n\nAn ![img](a.png) and `code` and ~~s~~ é 字 😀.\n';
    for (const body of [fixture, extra, ...generateDocuments(20, 7)]) {
      const { blocks, back } = roundTrip(body);
      expect(back.length).toBe(blocks.length);
      back.forEach((block, i) => expect(block.eq(blocks[i]!), `block ${i} of ${JSON.stringify(body.slice(0, 40))}`).toBe(true));
    }
  });

  test('no blocks pack to an empty form', () => {
    expect(unpackBlocks(packBlocks([]))).toEqual([]);
  });
});
