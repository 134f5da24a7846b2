import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, mkdirSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { splitFrontMatter, joinDocument, joinLostBody, frontMatterLineCount } from '../frontMatter';

describe('front matter', () => {
  it.each([
    ['yaml', '---\ntitle: x\n---\n# Body\n', { syntax: 'yaml', raw: '---\ntitle: x\n---\n', content: 'title: x\n' }, '# Body\n'],
    ['toml', '+++\na = 1\n+++\nbody', { syntax: 'toml', raw: '+++\na = 1\n+++\n', content: 'a = 1\n' }, 'body'],
    ['closed by dots, CRLF, byte-order mark', '\uFEFF--- \r\na: 1\r\n...\r\nb', { syntax: 'yaml', raw: '\uFEFF--- \r\na: 1\r\n...\r\n', content: 'a: 1\r\n' }, 'b'],
    ['closing line at the end', '---\na: 1\n---', { syntax: 'yaml', raw: '---\na: 1\n---', content: 'a: 1\n' }, ''],
    ['CR line endings', '---\ra: 1\r---\rbody\r', { syntax: 'yaml', raw: '---\ra: 1\r---\r', content: 'a: 1\r' }, 'body\r'],
  ])('splits %s', (_name, text, frontMatter, body) => {
    expect(splitFrontMatter(text)).toEqual({ frontMatter, body });
  });

  it.each([
    ['without a closing fence', '---\ntitle: x\n# Body\n'],
    ['with "+++" closing "---"', '---\na\n+++\nb'],
    ['not on the first line', '\n---\na\n---\n'],
    ['a plain-text document', '---\na\n---\n'],
  ])('leaves the text whole %s', (name, text) => {
    expect(splitFrontMatter(text, name.includes('plain'))).toEqual({ frontMatter: null, body: text });
  });

  it.each([
    ['no line break added', 'body'],
    ['trailing blank lines kept', 'body\n\n\n'],
    ['a CRLF run kept', 'body\r\n\r\n'],
    ['a CR run kept', 'body\r\r'],
    ['blanks on the last lines kept', 'body\n \n\t\n'],
  ])('joins with %s', (_name, body) => {
    expect(joinDocument({ frontMatter: null, body })).toBe(body);
    expect(joinDocument({ ...splitFrontMatter('---\na: 1\n---\n'), body })).toBe('---\na: 1\n---\n' + body);
  });

  it('joins a body of nothing but line breaks as nothing', () => {
    expect(joinDocument({ frontMatter: null, body: '\r\n\n' })).toBe('');
    expect(joinDocument(splitFrontMatter('---\na: 1\n---\n\n\n'))).toBe('---\na: 1\n---\n');
  });

  it('re-attaches the front matter verbatim and counts its lines', () => {
    const draft = splitFrontMatter('---\r\na: 1\r\n---\r\n\r\ntext\r\n');
    expect(joinDocument(draft)).toBe('---\r\na: 1\r\n---\r\n\r\ntext\r\n');
    expect(frontMatterLineCount(draft.frontMatter)).toBe(3);
    expect(frontMatterLineCount(splitFrontMatter('---\ra: 1\r---\rtext').frontMatter)).toBe(3);
  });

  it('notices a join that lost the body', () => {
    expect(joinLostBody({ frontMatter: null, body: '\n' }, '')).toBe(true);
    expect(joinLostBody({ frontMatter: null, body: '' }, '')).toBe(false);
  });
});

describe('command-line entry', () => {
  const ui = join(__dirname, '..', '..');
  const md = (...args: string[]) =>
    spawnSync(process.execPath, [join(ui, 'node_modules', 'tsx', 'dist', 'cli.mjs'), join(ui, 'markdown', 'cli.ts'), ...args], {
      encoding: 'utf8',
    });
  const dir = mkdtempSync(join(tmpdir(), 'inkora-md-'));
  const source = '---\ntitle: T\n---\n\n* a\n*  b\n\n| x |  y |\n|---|---|\n';
  writeFileSync(join(dir, 'one.md'), source);

  it('prints exactly the round-tripped text of one file', () => {
    const result = md('roundtrip', join(dir, 'one.md'));
    expect(result.status).toBe(0);
    expect(result.stdout).toBe(source);
    expect(result.stderr).toBe('');
  });

  it('reads a file as the editor opens it: a byte-order mark and CR line endings are kept', () => {
    const file = join(dir, 'classic.md');
    const text = '\uFEFF# Heading\r\r* one\r* two\r\rLast.\r';
    writeFileSync(file, text);
    expect(JSON.stringify(md('roundtrip', file).stdout)).toBe(JSON.stringify(text));
  });

  it('prints the full serialisation and the tree', () => {
    expect(md('normalize', join(dir, 'one.md')).stdout).toBe('---\ntitle: T\n---\n* a\n* b\n\n| x | y |\n| - | - |\n');
    expect(JSON.parse(md('tree', join(dir, 'one.md')).stdout).type).toBe('doc');
  });

  it('writes a folder to --out and reports the files it cannot read', () => {
    const tree = join(dir, 'tree');
    mkdirSync(join(tree, 'sub'), { recursive: true });
    writeFileSync(join(tree, 'a.md'), '# a\n');
    writeFileSync(join(tree, 'sub', 'b.markdown'), '- b\n');
    writeFileSync(join(tree, 'skip.txt'), 'x');
    writeFileSync(join(tree, 'bad.md'), Buffer.from([0xff, 0xfe, 0x00]));
    const out = join(dir, 'out');
    const result = md('roundtrip', tree, '--out', out);
    expect(readFileSync(join(out, 'a.md'), 'utf8')).toBe('# a\n');
    expect(readFileSync(join(out, 'sub', 'b.markdown'), 'utf8')).toBe('- b\n');
    expect(existsSync(join(out, 'skip.txt'))).toBe(false);
    expect(existsSync(join(out, 'bad.md'))).toBe(false);
    expect(result.stderr).toContain('bad.md: not UTF-8 text');
    expect(result.status).toBe(1);
  });

  it('fails loudly on a file it cannot read', () => {
    const result = md('roundtrip', join(dir, 'missing.md'));
    expect(result.status).not.toBe(0);
    expect(result.stdout).toBe('');
    expect(result.stderr).toMatch(/missing\.md: ENOENT/);
  });
});
