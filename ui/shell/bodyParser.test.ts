import { describe, expect, it } from 'vitest';

import { ABANDON_AFTER_MS, BodyParser, HEAD_CHARS, MAIN_THREAD_PARSE_CHARS, isAbandoned, type ParsedHead } from './bodyParser';
import { packSpans, unpackSpans, type ParseReply } from './parseSession';
import { parserWithWorkers } from './testShell';

/** A body long enough for the worker: sections of a heading, a paragraph and a repeated list. */
function body(edit = '') {
  const sections = [];
  for (let i = 0; sections.join('').length < MAIN_THREAD_PARSE_CHARS + 2000; i++) {
    sections.push(`## Section ${i}\n\nParagraph ${i}${i === 7 ? edit : ''} with *some* text.\n\n- same\n- list\n\n`);
  }
  return sections.join('');
}

const freshCount = (reply: ParseReply | undefined) => (reply?.ok ? reply.fresh.count : -1);

describe('the body parser', () => {
  it('hands back unchanged blocks as the same nodes; only changed ones cross as JSON', async () => {
    const { parser, workers } = parserWithWorkers();
    const first = await parser.parse(body());
    const blocks = first.doc.childCount;
    expect(freshCount(workers[0]!.replies[0])).toBe(blocks);
    const second = await parser.parse(body(' edited'));
    expect(second.doc.childCount).toBe(blocks);
    expect(freshCount(workers[0]!.replies[1])).toBe(1);
    const changed: number[] = [];
    second.doc.forEach((block, _offset, index) => {
      if (block !== first.doc.child(index)) changed.push(index);
    });
    expect(changed).toEqual([22]);
    expect(second.doc.child(22).textContent).toBe('Paragraph 7 edited with some text.');
    // The baseline's blocks are the document's own, so a save copies every unchanged block.
    expect(second.baseline.blocks[5]).toBe(second.doc.child(5));
    expect(second.baseline.spans).toHaveLength(blocks);
  });

  it('gives the baseline alone over the blocks it is given', async () => {
    const { parser } = parserWithWorkers();
    const parsed = await parser.parse(body());
    const blocks: import('prosemirror-model').Node[] = [];
    parsed.doc.forEach((block) => blocks.push(block));
    const baseline = await parser.baseline(body(), blocks);
    expect(baseline.blocks[3]).toBe(blocks[3]);
    expect(baseline.spans).toEqual(parsed.baseline.spans);
    expect((await parser.baseline(body(), blocks.slice(1))).spans).toEqual([]);
  });

  it('drops an aborted queued parse, and replaces the worker of a running one that does not end soon', async () => {
    const { parser, workers } = parserWithWorkers();
    await parser.parse(body());
    workers[0]!.hold = true;
    const slow = new AbortController();
    const queued = new AbortController();
    const running = parser.parse(body(' slow'), { signal: slow.signal });
    const waiting = parser.parse(body(' queued'), { signal: queued.signal });
    queued.abort();
    await expect(waiting).rejects.toSatisfy(isAbandoned);
    slow.abort();
    await expect(running).rejects.toSatisfy(isAbandoned);
    const next = parser.parse(body(' next'));
    await new Promise((ok) => setTimeout(ok, ABANDON_AFTER_MS + 50));
    expect(workers[0]!.terminated).toBe(true);
    expect(parser.workersReplaced).toBe(1);
    const parsed = await next;
    expect(parsed.doc.child(22).textContent).toBe('Paragraph 7 next with some text.');
    expect(workers).toHaveLength(2);
    expect(workers[0]!.requests).toHaveLength(2);
  });

  it('keeps the worker when an aborted parse ends soon after; the blocks it named are sent again', async () => {
    const { parser, workers } = parserWithWorkers();
    await parser.parse(body());
    const controller = new AbortController();
    const abandoned = parser.parse(body(' again'), { signal: controller.signal });
    controller.abort();
    await expect(abandoned).rejects.toSatisfy(isAbandoned);
    const parsed = await parser.parse(body(' again'));
    expect(parsed.doc.child(22).textContent).toBe('Paragraph 7 again with some text.');
    expect(freshCount(workers[0]!.replies[2])).toBe(1);
    expect(workers).toHaveLength(1);
    expect(parser.workersReplaced).toBe(0);
  });

  it('parses small bodies and everything without a worker on the calling thread', async () => {
    const { parser, workers } = parserWithWorkers();
    expect((await parser.parse('# Small\n')).doc.firstChild?.textContent).toBe('Small');
    expect(workers).toHaveLength(0);
    const alone = new BodyParser(null);
    expect((await alone.parse(body())).doc.childCount).toBeGreaterThan(100);
  });
});

/** A body that gets a head: headings, paragraphs and lists well past four heads. */
function longBody() {
  const sections = [];
  for (let i = 0, size = 0; size < 5 * HEAD_CHARS; i++) {
    const section = `## Part ${i}\n\nParagraph ${i} with **strong** text.\n\n- one\n- two ${i}\n\n`;
    sections.push(section);
    size += section.length;
  }
  return sections.join('');
}

describe('a long body', () => {
  it('comes first as its head, then whole: the head blocks are the whole one\'s own nodes, and only the rest crosses again', async () => {
    const { parser, workers } = parserWithWorkers();
    const heads: ParsedHead[] = [];
    const whole = await parser.parse(longBody(), { onHead: (head) => heads.push(head) });
    expect(heads).toHaveLength(1);
    const head = heads[0]!;
    const count = head.doc.childCount;
    expect(count).toBeGreaterThan(10);
    expect(count).toBeLessThan(whole.doc.childCount);
    for (let i = 0; i < count; i++) expect(whole.doc.child(i)).toBe(head.doc.child(i));
    expect(head.spans).toEqual(whole.baseline.spans.slice(0, count));
    const replies = workers[0]!.replies;
    expect(replies.map(freshCount)).toEqual([count, whole.doc.childCount - count]);
    // Without a caller for it, no head is cut.
    await parser.parse(longBody() + 'More.\n');
    expect(replies).toHaveLength(3);
  });
});

describe('packed spans', () => {
  it('come back as they went, list items included', () => {
    const spans = [
      { startLine: 1, endLine: 1, from: 0, to: 9 },
      { startLine: 3, endLine: 4, from: 11, to: 20, items: [{ from: 11, to: 15 }, { from: 16, to: 20 }] },
      { startLine: 6, endLine: 6, from: 22, to: 30, items: [] },
    ];
    expect(unpackSpans(packSpans(spans))).toEqual(spans);
  });
});
