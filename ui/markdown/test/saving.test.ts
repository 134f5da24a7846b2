import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { EditorState, type Transaction } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import { markdownToDoc, parseBody } from '../parse';
import { splitFrontMatter, joinDocument } from '../frontMatter';
import { buildBaseline, docToMarkdownForBody, docToMarkdownIncremental, styleFromSource, writeWindow } from '../incremental';
import { roundtripText, normalizeText } from '../codec';
import { sameNode } from '../sameNode';
import { fitsRichView } from '../depth';
import { setSaveGuardLog, widen, type Widening } from '../saveGuard';
import type { PlanPiece, Unit } from '../savePlan';
import { generateSaveCases, runSaveCase, type BodyWriter } from './saveProperty';
import { setChunkSizes } from '../chunks';

type Edit = (state: EditorState) => Transaction;

/** Position right after the first occurrence of `anchor` in a text node (an explicit stack: documents nest deep). */
function after(doc: PMNode, anchor: string): number {
  const stack: Array<{ node: PMNode; pos: number }> = [{ node: doc, pos: -1 }];
  while (stack.length) {
    const { node, pos } = stack.pop()!;
    if (node.isText && node.text!.includes(anchor)) return pos + node.text!.indexOf(anchor) + anchor.length;
    const children: Array<{ node: PMNode; pos: number }> = [];
    node.forEach((child, offset) => children.push({ node: child, pos: pos + 1 + offset }));
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
  throw new Error('not in document: ' + anchor);
}

const type = (anchor: string, text: string): Edit => (state) => state.tr.insertText(text, after(state.doc, anchor));

function blockStart(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}
const removeBlock = (index: number): Edit => (state) => {
  const from = blockStart(state.doc, index);
  return state.tr.delete(from, from + state.doc.child(index).nodeSize);
};
const insertBlocks = (index: number, markdown: string): Edit => (state) => {
  const blocks: PMNode[] = [];
  markdownToDoc(markdown).forEach((block) => blocks.push(block));
  return state.tr.insert(blockStart(state.doc, index), blocks);
};

let widenings: Widening[] = [];
beforeEach(() => {
  widenings = [];
  setSaveGuardLog((w) => widenings.push(w));
});
afterEach(() => setSaveGuardLog(null));

/** A file as the editor saves it after the edits: front matter kept, the body saved incrementally. */
function save(file: string, ...edits: Edit[]): { saved: string; edited: PMNode } {
  const draft = splitFrontMatter(file);
  let state = EditorState.create({ doc: markdownToDoc(draft.body) });
  for (const edit of edits) state = state.apply(edit(state));
  const body = docToMarkdownIncremental(state.doc, buildBaseline(draft.body), styleFromSource(file));
  return { saved: joinDocument({ frontMatter: draft.frontMatter, body }), edited: state.doc };
}

/** The saved file read back is the edited document, block for block. */
function readsBack(saved: string, edited: PMNode): boolean {
  const doc = markdownToDoc(splitFrontMatter(saved).body);
  if (doc.childCount !== edited.childCount) return false;
  for (let i = 0; i < doc.childCount; i++) if (!sameNode(doc.child(i), edited.child(i))) return false;
  return true;
}

/** A long note: many short blocks, a table with odd padding in the middle. */
function longNote(eol = '\n'): string {
  const blocks: string[] = ['First paragraph.'];
  for (let i = 0; i < 700; i++) {
    blocks.push(`## Part ${i}`, `Text of part ${i} with *emphasis*.`);
    if (i === 350) blocks.push('|a|  b |\n|-|:-|\n|1|22|');
  }
  blocks.push('Last paragraph.');
  return blocks.join('\n\n').replace(/\n/g, eol) + eol;
}

describe('a save changes only what was edited and reads back as the edited document', () => {
  it.each<[string, string, Edit[], string]>([
    ['a file with CR line endings', '# Heading\r\rFirst paragraph.\r\rSecond paragraph.\r', [type('First paragraph.', ' BETA')], '# Heading\r\rFirst paragraph. BETA\r\rSecond paragraph.\r'],
    ['the smallest CR file', 'a\r\rb\r', [type('b', 'Z')], 'a\r\rbZ\r'],
    [
      'a byte-order mark without front matter',
      '\uFEFF# Heading\n- item\n\nSecond paragraph …\n',
      [type('…', ' BETA')],
      '\uFEFF# Heading\n- item\n\nSecond paragraph … BETA\n',
    ],
    [
      'a byte-order mark before raw HTML',
      '\uFEFF<div>\nraw\n</div>\n\na <b>bold</b> c\n',
      [type(' c', 'Z')],
      '\uFEFF<div>\nraw\n</div>\n\na <b>bold</b> cZ\n',
    ],
    ['the first block of a file with a byte-order mark', '\uFEFFone\n\ntwo\n', [type('one', 'Z')], '\uFEFFoneZ\n\ntwo\n'],
    [
      'a byte-order mark, front matter and CR LF',
      '\uFEFF---\r\ntitle: x\r\n---\r\n# H\r\n\r\npara\r\n',
      [type('para', ' BETA')],
      '\uFEFF---\r\ntitle: x\r\n---\r\n# H\r\n\r\npara BETA\r\n',
    ],
    ['front matter with CR line endings', '---\rtitle: x\r---\rOne.\r\rTwo.\r', [type('Two.', 'Z')], '---\rtitle: x\r---\rOne.\r\rTwo.Z\r'],
    ['mixed line endings, the new text in the most used one', 'a\r\nb\r\n\r\nc\n\r\nd\r\n', [type('c', 'Z')], 'a\r\nb\r\n\r\ncZ\n\r\nd\r\n'],
    ['code in a CR LF file', 'x\r\n\r\n```\r\na\r\nb\r\n```\r\n', [type('a', 'Z')], 'x\r\n\r\n```\r\naZ\r\nb\r\n```\r\n'],
    ['an indented item before one at column one', '  - one\n- two\n', [type('one', 'Z')], '  - oneZ\n- two\n'],
    ['an indented first item', '  * a\n  * b\n', [type('a', 'Z')], '  * aZ\n  * b\n'],
    ['an ordered list with ")" in a quote', '> 1) a\n> 2) b\n', [type('a', 'Z')], '> 1) aZ\n> 2) b\n'],
    ['nested lists with their own markers', '* a\n  + b\n  1) c\n', [type('a', 'Z')], '* aZ\n  + b\n  1) c\n'],
    ['a ")" list next to a "." list', '1) a\n\n1. b\n', [type('a', 'Z')], '1) aZ\n\n1. b\n'],
    ['an item of a "+" list keeps its bullet', '+ a\n\n  b\n\nend\n', [type('b', 'Z')], '+ a\n\n  bZ\n\nend\n'],
    ['empty paired tags in a paragraph', 'a <u></u> b <font></font> c\n', [type('a', 'Z')], 'aZ <u></u> b <font></font> c\n'],
    ['wiki links in an edited paragraph', 'See [[a note#part|alias]] and ![[pic.png]] here.\n', [type('here', 'Z')], 'See [[a note#part|alias]] and ![[pic.png]] hereZ.\n'],
    [
      'brackets in a paragraph with backslash math',
      'A [^n] note, \\(x\\) and \\[y\\].\n',
      [type('note', 'Z')],
      'A &#91;^n] noteZ, \\(x\\) and \\[y\\].\n',
    ],
    ['two edits far apart in a long note', longNote(), [type('First paragraph.', ' BETA'), type('Last paragraph.', ' BETA')], longNote().replace('First paragraph.', 'First paragraph. BETA').replace('Last paragraph.', 'Last paragraph. BETA')],
    ['two edits far apart in a long CR LF note', longNote('\r\n'), [type('First', 'Z'), type('part 699 with', 'Z')], longNote('\r\n').replace('First', 'FirstZ').replace('part 699 with', 'part 699 withZ')],
  ])('%s', (_name, file, edits, expected) => {
    expect(JSON.stringify(roundtripText(file))).toBe(JSON.stringify(file));
    const { saved, edited } = save(file, ...edits);
    expect(JSON.stringify(saved)).toBe(JSON.stringify(expected));
    expect(readsBack(saved, edited)).toBe(true);
    expect(widenings).toEqual([]);
  });

  it('keeps raw values whole after a byte-order mark', () => {
    const doc = markdownToDoc('\uFEFF<div>\nraw\n</div>\n\na <b>bold</b> c\n');
    expect(doc.child(0).attrs.value).toBe('<div>\nraw\n</div>');
    expect(doc.child(1).child(1).attrs.value).toBe('<b>');
  });

  it('gives block spans on every line ending that slice the body at the blocks', () => {
    for (const eol of ['\n', '\r\n', '\r']) {
      for (const mark of ['', '\uFEFF']) {
        const body = mark + ['# H', 'para', '- a', '- b', '```', 'code', '```'].join(eol) + eol;
        const { spans } = parseBody(body);
        expect(spans.map((span) => body.slice(span.from, span.to))).toEqual(['# H', 'para', ['- a', '- b'].join(eol), ['```', 'code', '```'].join(eol)]);
        expect(spans.map((span) => [span.startLine, span.endLine])).toEqual([[1, 1], [2, 2], [3, 4], [5, 7]]);
      }
    }
  });

  it('holds no CR in the document and writes a CR LF body afresh in CR LF only', () => {
    const body = 'a\r\nb\r\n\r\n```\r\nc\r\n```\r\n\r\n$$\r\nx\r\n$$\r\n\r\n<div>\r\ny\r\n</div>\r\n\r\n- i\r\n  j\r\n';
    const doc = markdownToDoc(body);
    expect(JSON.stringify(doc.toJSON())).not.toContain('\\r');
    const written = docToMarkdownForBody(doc, body);
    expect(written.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    expect(readsBack(written, doc)).toBe(true);
  });

  it('writes a body of empty paired tags back as it was', () => {
    for (const file of ['<u></u>\n', '<font></font>\n', '<u><font color="red"></font></u>\n', 'a <u> </u> b\n']) {
      expect(normalizeText(file)).toBe(file);
      expect(roundtripText(file)).toBe(file);
    }
  });

  it('reads a file through the command line exactly as the editor does', () => {
    expect(roundtripText('\uFEFF# a\r\rb\r')).toBe('\uFEFF# a\r\rb\r');
    expect(normalizeText('\uFEFF* a\r\rb\r')).toBe('\uFEFF* a\r\rb\r');
  });
});

/** Typing at the end of the first text of top-level block `index`. */
const typeInBlock = (index: number, text: string): Edit => (state) => {
  let at = -1;
  state.doc.child(index).descendants((node, pos) => {
    if (at < 0 && node.isText) at = blockStart(state.doc, index) + 1 + pos + node.text!.length;
    return at < 0;
  });
  return state.tr.insertText(text, at);
};

describe('a save next to labels defined later or inside containers changes only the edited block', () => {
  // Every document uses its labels before and after their definitions; each top-level block
  // with text is edited in turn, in chunks as the editor cuts them and cut at every chance.
  const documents: Array<[string, string]> = [
    ['a label in a callout', 'See [d] here.\n\nOther.\n\n:::info\n[d]: /u\n:::\n\nAfter [d].\n'],
    ['collapsed and full references to a label in a callout', 'See [d][] and [x][d].\n\nOther.\n\n:::info\n[d]: /u\n:::\n\nAfter [d][].\n'],
    ['a footnote in a callout', 'A note [^d] here.\n\nOther.\n\n:::info\n[^d]: note\n:::\n\nAfter [^d].\n'],
    ['a label two callouts deep', 'See [d].\n\nOther.\n\n:::info\n:::tip\n[d]: /u\n:::\n:::\n\nAfter [d].\n'],
    ['a label in a callout in a list item', '- item [d]\n\nOther.\n\n- :::info\n  [d]: /u\n  :::\n\n> After [d].\n'],
    ['a footnote in a callout in a quote', 'See [^d].\n\n> :::info\n> [^d]: note\n> :::\n\nAfter [^d].\n'],
    ['a label in a quote callout', 'See [d].\n\nOther.\n\n> [!NOTE]\n> [d]: /u\n\nAfter [d].\n'],
    ['a label in a details block', 'See [d].\n\n<details>\n\n[d]: /u\n\n</details>\n\nAfter [d].\n'],
    ['a label in an unclosed callout', 'See [d].\n\nOther.\n\n:::info\n[d]: /u\n'],
    ['labels at the end, one in a callout', 'See [a] and [b].\n\nOther.\n\n[a]: /a\n\n:::tip\n[b]: /b\n:::\n'],
    ['a label in a callout, CR LF and a byte-order mark', '\uFEFFSee [d].\r\n\r\nOther.\r\n\r\n:::info\r\n[d]: /u\r\n:::\r\n\r\nAfter [d].\r\n'],
  ];
  const cases = documents.flatMap(([name, file]) => {
    const doc = markdownToDoc(file);
    const out: Array<[string, string, number]> = [];
    doc.forEach((block, _offset, index) => {
      if (block.textContent) out.push([`${name}, block ${index} edited`, file, index]);
    });
    return out;
  });
  afterEach(() => setChunkSizes());
  it.each(cases)('%s', (_name, file, index) => {
    for (const sizes of [undefined, { min: 0, max: 0, oneIn: 1 }]) {
      setChunkSizes(sizes);
      const span = parseBody(file).spans[index];
      const { saved, edited } = save(file, typeInBlock(index, 'Z'));
      expect(JSON.stringify(saved.slice(0, span.from))).toBe(JSON.stringify(file.slice(0, span.from)));
      expect(JSON.stringify(saved.slice(saved.length - (file.length - span.to)))).toBe(JSON.stringify(file.slice(span.to)));
      expect(readsBack(saved, edited)).toBe(true);
      expect(widenings).toEqual([]);
    }
  });
});

describe('the end of a file stays as it was', () => {
  const appendBlock: Edit = (state) => state.tr.insert(state.doc.content.size, markdownToDoc('Gamma').firstChild!);
  const removeLast: Edit = (state) => removeBlock(state.doc.childCount - 1)(state);
  // Each file ends otherwise; every edit, wherever it is, keeps that end.
  const ends = ['\n', '\n\n', '\n\n\n', '\r\n\r\n', '', '\n \n\t\n'];
  const edits: Array<[string, Edit, (file: string, end: string) => string]> = [
    ['an edit elsewhere', type('Alpha.', ' X'), (file) => file.replace('Alpha.', 'Alpha. X')],
    ['an edit in the last block', type('Beta.', ' X'), (file) => file.replace('Beta.', 'Beta. X')],
    ['a block added at the end', appendBlock, (file, end) => file.slice(0, file.length - end.length) + (end.includes('\r') ? '\r\n\r\n' : '\n\n') + 'Gamma' + end],
    ['the last block removed', removeLast, (file, end) => file.replace(/(?:\r?\n)+Beta\.[\s\S]*$/, '') + end],
  ];
  const cases = ends.flatMap((end) =>
    edits.flatMap(([name, edit, expected]) =>
      ['', '---\na: 1\n---\n'].map((head): [string, string, Edit, string] => {
        const eol = end.includes('\r') ? '\r\n' : '\n';
        const file = (head + '# Title' + eol + eol + 'Alpha.' + eol + eol + 'Beta.' + end);
        return [`${name}, ending in ${JSON.stringify(end)}${head ? ', front matter' : ''}`, file, edit, expected(file, end)];
      }),
    ),
  );
  it.each(cases)('%s', (_name, file, edit, expected) => {
    const { saved, edited } = save(file, edit);
    expect(JSON.stringify(saved)).toBe(JSON.stringify(expected));
    expect(readsBack(saved, edited)).toBe(true);
  });
});

describe('the save guard', () => {
  it.each<[string, string, Edit[], string, string[]]>([
    ['a list inserted after a list with the same bullet takes another one', '- a\n\npara\n', [insertBlocks(1, '- new')], '- a\n\n* new\n\npara\n', []],
    [
      'lists that meet once the block between them is gone: the second takes another bullet',
      '- a\n\npara\n\n- b\n',
      [removeBlock(1)],
      '- a\n\n* b\n',
      ['list: lists meet with the same marker'],
    ],
    [
      'indented code that would run into a list above it is fenced',
      '- a\n\npara\n\n    code\n',
      [removeBlock(1)],
      '- a\n\n```\ncode\n```\n',
      ['list: an indented block meets a list above it'],
    ],
    [
      'a paragraph that would read as a list once the code above it is fenced is escaped',
      '    code\n\n3) three\n',
      [type('code', 'Z')],
      '```\ncodeZ\n```\n\n3\\) three\n',
      ['list: an ordered-list marker no longer follows indented code'],
    ],
  ])('%s', (_name, file, edits, expected, causes) => {
    const { saved, edited } = save(file, ...edits);
    expect(saved).toBe(expected);
    expect(readsBack(saved, edited)).toBe(true);
    expect(widenings.map((w) => `${w.stage}: ${w.cause}`)).toEqual(causes);
  });

  it('gives up on a place widened to the end, for the full serialisation', () => {
    const plan: PlanPiece[] = [{ base: 0, node: null, stage: 4 }];
    const unit: Unit = { from: 0, to: 1, rewritten: true, piece: 0, expected: { kind: 'written', text: 'a' } };
    expect(widen(plan, [unit], { first: 0, last: 0, before: -1, after: -1, cause: 'test' }, { body: 'a', spans: [], blocks: [] })).toBe(false);
    expect(widenings).toEqual([{ stage: 'whole', cause: 'test' }]);
  });
});

describe('random saves', () => {
  it('copy what was not edited and read back as the edited document', { timeout: 120_000 }, () => {
    const results = generateSaveCases(300, 20250101).map((c) => ({ c, r: runSaveCase(c) }));
    const failed = results.filter(({ r }) => !r.unchanged || !r.readsBack || (!r.confined && !r.widenings.length));
    expect(failed.map(({ c }) => c)).toEqual([]);
    // Widening is the exception: a handful of places where the file's own reading depends on its neighbours.
    expect(results.filter(({ r }) => r.widenings.length).length).toBeLessThan(results.length / 50);
  });

  // A long document edited in one place is written around the edit only; with a window of one or
  // two blocks on each side, every save of the cases above goes through that path where it can.
  it.each([1, 2, 4])('are the same written around the edit with %i blocks of context', { timeout: 120_000 }, (context) => {
    let windowed = 0;
    const write: BodyWriter = (doc, baseline, style) => {
      const written = writeWindow(doc, baseline, style, context);
      if (written === null) return docToMarkdownIncremental(doc, baseline, style);
      windowed++;
      return written.text;
    };
    const cases = generateSaveCases(300, 20250101);
    const results = cases.map((c) => ({ c, r: runSaveCase(c, write), full: runSaveCase(c) }));
    expect(windowed).toBeGreaterThan(50);
    const failed = results.filter(({ r }) => !r.unchanged || !r.readsBack || (!r.confined && !r.widenings.length));
    expect(failed.map(({ c }) => c)).toEqual([]);
    expect(results.filter(({ r, full }) => r.saved !== full.saved).map(({ c }) => c)).toEqual([]);
  });
});

describe('deep nesting', () => {
  it('leaves documents nested deeper than the rich view renders to the source editor', () => {
    expect(fitsRichView(markdownToDoc('>'.repeat(400) + ' a\n\n- b\n  - c\n'))).toBe(true);
    expect(fitsRichView(markdownToDoc('>'.repeat(3000) + ' a\n'))).toBe(false);
  });

  const deepList = (levels: number) => Array.from({ length: levels }, (_, i) => ' '.repeat(2 * i) + '- a').join('\n') + '\n';
  it.each<[string, string, boolean]>([
    ['3,000 ">" on one line', '>'.repeat(3000) + ' a\n', true],
    ['1,200 "- " on one line', '- '.repeat(1200) + 'a\n', false],
    ['a list 2,000 levels deep', deepList(2000), false],
    ['a list 300 levels deep', deepList(300), true],
    ['340,000 "*a " words', '*a '.repeat(340000).trimEnd() + '\n', false],
    ['2,000 nested emphasis delimiters', '*'.repeat(2000) + 'a' + '*'.repeat(2000) + '\n', true],
  ])('%s opens and saves unchanged (and after an edit)', { timeout: 120_000 }, (_name, file, rewrite) => {
    const doc = markdownToDoc(file);
    expect(doc.childCount).toBeGreaterThan(0);
    expect(roundtripText(file) === file).toBe(true);
    if (!rewrite) return;
    expect(sameNode(markdownToDoc(normalizeText(file)), doc)).toBe(true);
    const { saved, edited } = save(file, type('a', 'Z'));
    expect(readsBack(saved, edited)).toBe(true);
  });
});
