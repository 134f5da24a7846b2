import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from 'prosemirror-model';
import { parseBody } from '../parse';
import { rangesOfSpans } from '../incremental';
import { commonPrefix, commonSuffix, reparseChanged, type ReadBody } from '../reparse';
import { generateSaveCases } from './saveProperty';
import { random } from './generate';

function readBody(text: string): ReadBody {
  const { doc, spans } = parseBody(text);
  const blocks: PMNode[] = [];
  doc.forEach((block) => blocks.push(block));
  return { text, blocks, ranges: rangesOfSpans(spans) };
}

/** The reading as a whole-body parse gives it: block JSON and ranges. */
function wholeReading(text: string): { blocks: unknown[]; ranges: number[] } {
  const read = readBody(text);
  return { blocks: read.blocks.map((b) => b.toJSON()), ranges: [...read.ranges] };
}

const INSERTS = ['x', ' ', '\n', '\n\n', '- ', '1. ', '# ', '> ', '```', '```\n', '    ', '|', '---\n', '<div>', '$$', ':::note\n', '*', '\\'];

describe('reading a body again after an edit', () => {
  it('finds the common ends of long texts', () => {
    const a = 'a'.repeat(10000) + 'XY' + 'b'.repeat(9000);
    const b = 'a'.repeat(10000) + 'Z' + 'b'.repeat(9000);
    expect(commonPrefix(a, b)).toBe(10000);
    expect(commonSuffix(a, b, Math.min(a.length, b.length) - 10000)).toBe(9000);
    expect(commonPrefix('same', 'same')).toBe(4);
  });

  // Random files of every construct with random typing: what is parsed again, spliced into
  // what was kept, must be what a parse of the whole new text gives, blocks and places alike.
  it.each([1, 3])('reads as the whole body reads, with %i blocks of context', { timeout: 120_000 }, (context) => {
    const next = random(7 + context);
    let spliced = 0;
    const wrong: string[] = [];
    for (const c of generateSaveCases(200, 20251230 + context)) {
      let read = readBody(c.file.replace(/^\uFEFF/, ''));
      for (let edit = 0; edit < 3; edit++) {
        const at = Math.floor(next() * (read.text.length + 1));
        const cut = next() < 0.3 ? Math.floor(next() * 6) : 0;
        const text = read.text.slice(0, at) + INSERTS[Math.floor(next() * INSERTS.length)] + read.text.slice(at + cut);
        // Some blocks marked as not known (written anew from a document): they are read again too.
        if (read.blocks.length > 0 && next() < 0.4) {
          const ranges = read.ranges.slice();
          ranges[3 * Math.floor(next() * read.blocks.length) + 2] = 1;
          read = { ...read, ranges };
        }
        const again = reparseChanged(read, text, context);
        if (again === null) {
          read = readBody(text);
          continue;
        }
        spliced++;
        const whole = wholeReading(text);
        if (JSON.stringify({ blocks: again.blocks.map((b) => b.toJSON()), ranges: [...again.ranges] }) !== JSON.stringify(whole)) wrong.push(JSON.stringify(text));
        read = again;
      }
    }
    expect(wrong).toEqual([]);
    expect(spliced).toBeGreaterThan(150);
  });

  it('keeps the block objects outside the edit and parses whole where definitions are', () => {
    const paragraphs = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} with *words*.`);
    const read = readBody(paragraphs.join('\n\n') + '\n');
    const text = read.text.replace('Paragraph 20 with', 'Paragraph 20 now with');
    const again = reparseChanged(read, text)!;
    expect(again.blocks.length).toBe(40);
    const kept = again.blocks.filter((block, i) => block === read.blocks[i]).length;
    expect(kept).toBe(39);
    expect(again.blocks[20]!.textContent).toBe('Paragraph 20 now with words.');
    expect(reparseChanged(read, read.text + '\n[a]: /x\n')).toBeNull();
    // A text written from a document marks the blocks written anew: those are read again too.
    const marked = { ...read, ranges: read.ranges.slice() };
    marked.ranges[3 * 2 + 2] = 1;
    const remarked = reparseChanged(marked, text)!;
    expect(remarked.blocks.filter((block, i) => block === read.blocks[i]).length).toBe(39);
    expect([...remarked.ranges].filter((_, k) => k % 3 === 2).every((flag) => flag === 0)).toBe(true);
  });
});
