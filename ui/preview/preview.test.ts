import { describe, expect, it } from 'vitest';

import { markdownToDoc } from '../markdown/index';
import { highlightLanguage, LANGUAGE_SUGGESTIONS, lineCommentPrefix, suggestLanguages } from './languages';
import { blockMathBoxText, inlineMathAffixes, readBlockMath, readInlineMath } from './mathSource';
import { previewRequest, sameRequest, type PreviewRequest } from './request';
import { tokenKind, tokenRanges, type HighlightTree } from './tokens';
import { fenceLanguageMap, defaultEngineSettings, engineForFence } from '../settings/engines';

const firstBlock = (md: string) => markdownToDoc(md).firstChild!;
const firstInline = (md: string) => markdownToDoc(md).firstChild!.firstChild!;

describe('preview descriptors', () => {
  it.each([
    ['$$\nx^2\n$$', { kind: 'math', source: 'x^2', display: true, lang: '' }],
    ['```tex\n\\frac12\n```', { kind: 'math', source: '\\frac12', display: true, lang: 'tex' }],
    ['```LaTeX\na\n```', { kind: 'math', source: 'a', display: true, lang: 'LaTeX' }],
    ['```Mermaid \ngraph TD\n```', { kind: 'code', source: 'graph TD', display: false, lang: 'Mermaid' }],
    ['```js\nlet a\n```', { kind: 'code', source: 'let a', display: false, lang: 'js' }],
    ['```\nplain\n```', null],
    ['just text', null],
  ])('%j', (md, expected) => {
    expect(previewRequest(firstBlock(md))).toEqual(expected);
  });

  it.each([
    ['$x$', false],
    ['$$x$$ in a line', true],
    ['\\(x\\)', false],
    ['\\[x\\] in a line', true],
  ])('inline %j displays: %s', (md, display) => {
    const node = markdownToDoc(md).firstChild!.firstChild!;
    expect(node.type.name).toBe('mathInline');
    expect(previewRequest(node)?.display).toBe(display);
  });

  it('compares kind, source, display and language', () => {
    const a: PreviewRequest = { kind: 'code', source: 's', display: false, lang: 'js' };
    expect(sameRequest(a, { ...a })).toBe(true);
    for (const change of [{ kind: 'math' as const }, { source: 't' }, { display: true }, { lang: 'ts' }]) {
      expect(sameRequest(a, { ...a, ...change })).toBe(false);
    }
    expect(sameRequest(null, null)).toBe(true);
    expect(sameRequest(a, null)).toBe(false);
  });

  it('maps a fence language to an engine only when the engine is enabled', () => {
    const enabled = fenceLanguageMap(defaultEngineSettings());
    const disabled = fenceLanguageMap(defaultEngineSettings().map((e) => (e.id === 'mermaid' ? { ...e, enabled: false } : e)));
    expect(engineForFence(enabled, 'Mermaid ')).toBe('mermaid');
    expect(engineForFence(disabled, 'Mermaid ')).toBeNull();
    expect(engineForFence(enabled, 'flow')).toBe('flowchart');
  });
});

describe('code languages', () => {
  it.each([
    ['JS', 'javascript'], ['tsx', 'typescript'], ['language-py', 'python'], ['rb', 'ruby'], ['rs', 'rust'], ['kts', 'kotlin'],
    ['zsh', 'bash'], ['c++', 'cpp'], ['C#', 'csharp'], ['objc', 'objectivec'], ['yml', 'yaml'], ['mdx', 'markdown'],
    ['vue', 'xml'], ['json5', 'json'], ['gql', 'graphql'], ['golang', 'go'], ['mk', 'makefile'], ['txt', 'plaintext'],
    ['  python {.line-numbers}', 'python'], ['js,ts', 'javascript'], ['haskell', 'haskell'], ['', ''],
  ])('%j resolves to %j', (lang, expected) => {
    expect(highlightLanguage(lang)).toBe(expected);
  });

  it.each([
    ['javascript', '//'], ['go', '//'], ['jsonc', '//'], ['python', '#'], ['yaml', '#'], ['r', '#'],
    ['sql', '--'], ['elm', '--'], ['clojure', ';'], ['tex', '%'], ['markdown', null], ['xml', null],
  ])('%s comments lines with %j', (language, prefix) => {
    expect(lineCommentPrefix(language)).toBe(prefix);
  });

  it('suggests names without duplicates in locale order', () => {
    expect(new Set(LANGUAGE_SUGGESTIONS).size).toBe(LANGUAGE_SUGGESTIONS.length);
    expect([...LANGUAGE_SUGGESTIONS].sort((a, b) => a.localeCompare(b, 'en'))).toEqual(LANGUAGE_SUGGESTIONS);
    expect(LANGUAGE_SUGGESTIONS).toEqual(expect.arrayContaining(['mermaid', 'echarts', 'tex', 'wasm', 'c#', 'zsh']));
  });

  it.each([
    ['', LANGUAGE_SUGGESTIONS.slice(0, 8)],
    ['py', ['py', 'python']],
    ['ts', ['ts', 'tsx', 'echarts', 'typescript']],
    ['SQL', ['sql']],
    ['jsn', ['json', 'json5']],
    ['c', ['c', 'c#', 'cc', 'cs', 'c++', 'cpp', 'css', 'csharp']],
    ['zzz', []],
  ])('ranks suggestions for %j', (typed, expected) => {
    expect(suggestLanguages(typed)).toEqual(expected);
  });
});

describe('highlight tokens', () => {
  it.each([
    [['hljs-comment'], 'comment'], [['hljs-quote'], 'comment'], [['hljs-doctag'], 'comment'], [['hljs-deletion'], 'comment'],
    [['hljs-keyword'], 'keyword'], [['hljs-selector-tag'], 'keyword'],
    [['hljs-built_in'], 'builtin'], [['hljs-symbol'], 'builtin'], [['hljs-bullet'], 'builtin'],
    [['hljs-literal'], 'number'], [['hljs-number'], 'number'], [['hljs-string'], 'string'], [['hljs-addition'], 'string'],
    [['hljs-regexp'], 'regex'], [['hljs-variable'], 'variable'], [['hljs-template-variable'], 'variable'], [['hljs-params'], 'variable'],
    [['hljs-attr'], 'attribute'], [['hljs-attribute'], 'attribute'], [['hljs-property'], 'attribute'],
    [['hljs-tag'], 'tag'], [['hljs-name'], 'tag'], [['hljs-selector-id'], 'tag'], [['hljs-selector-class'], 'tag'],
    [['hljs-section'], 'function'], [['hljs-title', 'function_'], 'function'], [['hljs-title'], 'function'],
    [['hljs-title', 'class_'], 'type'], [['hljs-title', 'class_', 'inherited__'], 'type'], [['hljs-meta'], 'meta'],
    [['hljs-punctuation'], null], [['hljs-subst'], null],
  ])('%j is %j', (names, kind) => {
    expect(tokenKind(names)).toBe(kind);
  });

  it('flattens nested elements, the innermost kind winning, and merges neighbours of one kind', () => {
    const el = (className: string[], children: HighlightTree[]): HighlightTree => ({ type: "element", properties: { className }, children });
    const text = (value: string) => ({ type: 'text', value });
    const tree = {
      type: 'root',
      children: [
        el(['hljs-keyword'], [text('let')]),
        text(' x = '),
        el(['hljs-string'], [text('`a'), el(['hljs-subst'], [text('${'), el(['hljs-number'], [text('1')]), text('}')]), text('`')]),
        el(['hljs-comment'], [text('//a')]),
        el(['hljs-comment'], [text('//b')]),
      ],
    };
    expect(tokenRanges(tree)).toEqual([
      { from: 0, to: 3, kind: 'keyword' },
      { from: 8, to: 12, kind: 'string' },
      { from: 12, to: 13, kind: 'number' },
      { from: 13, to: 15, kind: 'string' },
      { from: 15, to: 21, kind: 'comment' },
    ]);
  });
});

describe('formula source boxes', () => {
  it.each([
    ['$x+1$', { value: 'x+1', style: 'dollar', delimiters: 1 }],
    ['$$x$$', { value: 'x', style: 'dollar', delimiters: 2 }],
    ['  \\(a\\)  ', { value: 'a', style: 'paren', delimiters: 1 }],
    ['\\[a\\]', { value: 'a', style: 'bracket', delimiters: 2 }],
    ['$$', null], ['$', null], ['$x', null], ['\\(x', null], ['x', null], ['', null], ['$$$$', null],
  ])('inline %j reads as %j', (text, expected) => {
    expect(readInlineMath(text)).toEqual(expected);
  });

  it.each([
    ['$$\nx\n$$', 'dollar', { value: 'x', style: 'dollar', delimiters: 2 }],
    ['$$\n\na\nb\n\n$$', 'dollar', { value: '\na\nb\n', style: 'dollar', delimiters: 2 }],
    ['$$  \nx  \n  $$', 'dollar', { value: 'x  ', style: 'dollar', delimiters: 2 }],
    ['\\[\nx\n\\]', 'dollar', { value: '\nx\n', style: 'bracket', delimiters: 2 }],
    ['\\(x\\)', 'bracket', { value: 'x', style: 'dollar', delimiters: 2 }],
    ['E = mc^2', 'bracket', { value: 'E = mc^2', style: 'bracket', delimiters: 2 }],
    ['E = mc^2', 'dollar', { value: 'E = mc^2', style: 'dollar', delimiters: 2 }],
    ['$$x', 'dollar', null],
    ['   ', 'dollar', null],
  ])('block %j (style %s) reads as %j', (text, style, expected) => {
    expect(readBlockMath(text, style)).toEqual(expected);
  });

  it('shows a block box with its delimiters and the inline affixes by style', () => {
    expect(blockMathBoxText('x', 'dollar')).toBe('$$\nx\n$$');
    expect(blockMathBoxText('x', 'bracket')).toBe('\\[x\\]');
    expect(readBlockMath(blockMathBoxText('a\nb', 'dollar'), 'dollar')?.value).toBe('a\nb');
    expect(inlineMathAffixes('dollar', 1)).toEqual(['$', '$']);
    expect(inlineMathAffixes('dollar', 2)).toEqual(['$$', '$$']);
    expect(inlineMathAffixes('paren', 1)).toEqual(['\\(', '\\)']);
    expect(inlineMathAffixes('bracket', 2)).toEqual(['\\[', '\\]']);
  });

  it('reads what the parser produced back unchanged', () => {
    const node = firstInline('$a^2$');
    const [open, close] = inlineMathAffixes(node.attrs.style, node.attrs.delimiters);
    expect(readInlineMath(open + node.attrs.value + close)).toEqual({ value: 'a^2', style: 'dollar', delimiters: 1 });
  });
});
