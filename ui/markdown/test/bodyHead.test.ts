import { describe, expect, it } from 'vitest';

import { parseBody, parseBodyHead } from '../parse';

/** Paragraphs of filler, about `chars` long. */
function filler(chars: number, tag = 'p'): string {
  const parts: string[] = [];
  for (let i = 0, size = 0; size < chars; i++) {
    const part = `Filler ${tag} ${i} with *some* text and a [link](https://example.com/${i}).\n`;
    parts.push(part);
    size += part.length + 1;
  }
  return parts.join('\n');
}

const HEAD = 4000;
const BLOCKS = 300;

/**
 * Documents with something that runs across where a head of `HEAD` characters would be cut, and
 * what the head must (not) hold. Each body is long enough to get a head.
 */
const cases: { name: string; body: string; check?: (head: string[]) => void }[] = [
  { name: 'plain paragraphs', body: filler(40000) },
  {
    name: 'a fence with blank lines and fresh-looking lines inside, across the cut',
    body: `${filler(HEAD - 500)}\n\`\`\`js\n${'line\n\n# not a heading\n\n'.repeat(200)}\`\`\`\n\n${filler(30000)}`,
  },
  {
    name: 'a raw HTML block with blank lines, across the cut',
    body: `${filler(HEAD - 500)}\n<pre>\n${'text\n\n<p>inside</p>\n\n'.repeat(200)}</pre>\n\n${filler(30000)}`,
  },
  {
    name: 'a loose list across the cut (one list in the whole parse)',
    body: `${filler(HEAD - 500)}\n${Array.from({ length: 300 }, (_, i) => `- item ${i}\n`).join('\n')}\n${filler(30000)}`,
    check: (head) => expect(head.some((text) => text.startsWith('item 0'))).toBe(false),
  },
  {
    name: 'references and footnotes used above their definitions',
    body: `Uses [far] and [^note] and ![pic][img].\n\n${filler(40000)}\n[far]: https://example.com/far\n[img]: pic.png\n\n[^note]: The note.\n`,
  },
  {
    name: 'a details block opened near the top and closed at the end',
    body: `${filler(1500)}\n<details>\n<summary>More</summary>\n\n${filler(40000, 'inner')}\n</details>\n`,
    check: (head) => expect(head.some((text) => text.includes('inner'))).toBe(false),
  },
  {
    name: 'a long body that defines nothing, cut from its first part; a list across the cut',
    body: `${filler(HEAD - 300)}\n${Array.from({ length: 300 }, (_, i) => `- item ${i}\n`).join('\n')}\n${filler(400000)}`.replace(/\n/g, '\r\n'),
    check: (head) => expect(head.some((text) => text.startsWith('item 0'))).toBe(false),
  },
  { name: 'CR LF line endings', body: `${filler(40000)}`.replace(/\n/g, '\r\n') },
  { name: 'a byte-order mark and CR LF', body: `\ufeff# Title\r\n\r\n${filler(40000).replace(/\n/g, '\r\n')}` },
];

describe('the head of a long body', () => {
  it.each(cases)('is the first blocks of the whole parse, with their spans: $name', ({ body, check }) => {
    const whole = parseBody(body);
    const head = parseBodyHead(body, HEAD, BLOCKS);
    expect(head).not.toBeNull();
    const count = head!.doc.childCount;
    expect(count).toBeGreaterThan(0);
    expect(count).toBeLessThan(whole.doc.childCount);
    for (let i = 0; i < count; i++) expect(head!.doc.child(i).eq(whole.doc.child(i))).toBe(true);
    expect(head!.spans).toEqual(whole.spans.slice(0, count));
    const texts: string[] = [];
    head!.doc.forEach((block) => texts.push(block.textContent));
    check?.(texts);
  });

  it('holds at least the characters asked for when nothing stops it, and at most the blocks', () => {
    const body = filler(40000);
    const head = parseBodyHead(body, HEAD, BLOCKS)!;
    expect(head.spans[head.spans.length - 1]!.to).toBeGreaterThanOrEqual(HEAD - 200);
    expect(parseBodyHead(body, HEAD, 3)!.doc.childCount).toBe(3);
  });

  it('is not cut from a body that is one construct, or no longer than the head', () => {
    expect(parseBodyHead('```\n' + 'code\n\n'.repeat(20000) + '```\n', HEAD, BLOCKS)).toBeNull();
    expect(parseBodyHead(filler(HEAD / 2), HEAD, BLOCKS)).toBeNull();
  });
});
