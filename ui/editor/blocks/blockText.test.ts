import { describe, expect, it } from 'vitest';

import { anchorSlug, headingSlug } from '../anchors';
import { imageFilePath } from './imagePaths';
import { imageMarkdown, readInlineImage, readReferenceImage, referenceLabel } from './imageText';
import { toggleLineComments } from './lineComments';
import { modelSources, rewriteModelSources } from './modelSources';
import { editorKeyOf } from './services';
import { findTags, findWikiLinks, wikiLinkHref } from './wikiText';

describe('heading slugs', () => {
  it.each([
    ['Hello World', 'hello-world'],
    ['  Multiple   blanks\there ', 'multiple-blanks-here'],
    ['C++ & "quotes"!', 'c--quotes'],
    ['keep-dash_and_underscore', 'keep-dash_and_underscore'],
    ['中文 标题', '中文-标题'],
    ['Ünïcode Ärger', 'ünïcode-ärger'],
    ['(1.2) Setup?', '12-setup'],
  ])('%j → %j', (text, slug) => {
    expect(headingSlug(text)).toBe(slug);
  });

  it.each([
    ['#Hello%20World', 'hello-world'],
    ['Hello World', 'hello-world'],
    ['#%E4%B8%AD%E6%96%87', '中文'],
    ['#100%', '100'],
    ['#', ''],
    ['#!!!', ''],
  ])('anchor %j asks for %j', (href, slug) => {
    expect(anchorSlug(href)).toBe(slug);
  });
});

describe('tags', () => {
  const tags = (text: string) => findTags(text, findWikiLinks(text)).map((t) => t.tag);
  it.each([
    ['#todo/next', ['todo/next']],
    ['#123', []],
    ['#123abc #2024-01', ['123abc', '2024-01']],
    ['a#b x #c', ['c']],
    ['# heading-like', []],
    ['中文#标签', []],
    ['中文 #标签', ['标签']],
    ['文字\u3000#全角空格', ['全角空格']],
    ['（#a）【#b】「#c」『#d』《#e》', ['a', 'b', 'c', 'd', 'e']],
    ['"#q" \'#s\' “#l” ‘#m’', ['q', 's', 'l', 'm']],
    ['一，#a、#b。#c；#d：#e！#f？#g', ['a', 'b', 'c', 'd', 'e', 'f', 'g']],
    ['!#x ?#y (#z', ['x', 'y', 'z']],
    ['[[note#tag]] and #real', ['real']],
    ['snake_#no x_#no', []],
  ])('%j → %j', (text, expected) => {
    expect(tags(text)).toEqual(expected);
  });
});

describe('wiki links', () => {
  it.each([
    ['[[Note]]', { target: 'Note', anchor: null, alias: null, embed: false, from: 0, to: 8 }],
    ['see [[ Note # Part | shown ]]!', { target: 'Note', anchor: 'Part', alias: 'shown', embed: false, from: 4, to: 29 }],
    ['![[pic.png]]', { target: 'pic.png', anchor: null, alias: null, embed: true, from: 0, to: 12 }],
    ['[[#only anchor]]', null],
    ['[[ ]]', null],
    ['[[a\nb]]', null],
  ])('%j', (text, expected) => {
    const links = findWikiLinks(text);
    expect(links[0] ?? null).toEqual(expected);
  });

  it.each([
    ['Note', null, 'Note.md'],
    ['Note', 'Plan', 'Note.md#Plan'],
    ['notes/a.markdown', null, 'notes/a.markdown'],
    ['Read.TXT', 'x', 'Read.TXT#x'],
    ['https://x.org/a', null, 'https://x.org/a'],
  ])('opens %j (anchor %j) as %j', (target, anchor, href) => {
    expect(wikiLinkHref(target, anchor)).toBe(href);
  });
});

describe('image source text', () => {
  it.each([
    ['a.png', 'alt', null, '![alt](a.png)'],
    ['my pic (1).png', 'a [b] \\c', 'say "hi"', '![a \\[b\\] \\\\c](<my pic (1).png> "say \\"hi\\"")'],
  ])('writes %j', (src, alt, title, text) => {
    expect(imageMarkdown(src, alt, title)).toBe(text);
    expect(readInlineImage(text)).toEqual({ src, alt, title });
  });

  it.each([
    ['![a](b.png)', { src: 'b.png', alt: 'a', title: null }],
    ["  ![a](b.png 'T')  ", { src: 'b.png', alt: 'a', title: 'T' }],
    ['text before ![x](y.png)', { src: 'y.png', alt: 'x', title: null }],
    ['![x](a\\(1\\).png)', { src: 'a(1).png', alt: 'x', title: null }],
    ['![x](a(1).png)', { src: 'a(1).png', alt: 'x', title: null }],
    ['![x](<a b.png>"t")', null],
    ['![x]()', null],
    ['![x](<>)', null],
    ['![x](a.png) trailing', null],
    ['[x](a.png)', null],
    ['![x](a.png "t)', null],
  ])('reads %j', (text, expected) => {
    expect(readInlineImage(text)).toEqual(expected);
  });

  it.each([
    ['![alt][Label]', { alt: 'alt', label: 'Label', rawAlt: 'alt' }, 'LABEL'],
    ['![Alt Text][]', { alt: 'Alt Text', label: '', rawAlt: 'Alt Text' }, 'ALT TEXT'],
    ['![Alt]', { alt: 'Alt', label: '', rawAlt: 'Alt' }, 'ALT'],
    ['![a](b)', null, null],
    ['![a][b] x', null, null],
  ])('reference %j', (text, expected, label) => {
    const read = readReferenceImage(text);
    expect(read).toEqual(expected);
    if (read) expect(referenceLabel(read)).toBe(label);
  });
});

describe('image paths', () => {
  it.each([
    ['https://x.org/a.png', '/d/doc.md', null],
    ['data:image/png;base64,AA', '/d/doc.md', null],
    ['', '/d/doc.md', null],
    ['a.png', '/d/doc.md', '/d/a.png'],
    ['<./img/a b.png>', '/d/doc.md', '/d/img/a b.png'],
    ['../x/a%20b.png?v=1#f', '/d/e/doc.md', '/d/x/a b.png'],
    ['/abs/a.png', '/d/doc.md', '/abs/a.png'],
    ['file:///abs/a%20b.png', '/d/doc.md', '/abs/a b.png'],
    ['file:///C:/x/a.png', 'C:\\d\\doc.md', 'C:/x/a.png'],
    ['img\\a.png', 'C:\\d\\doc.md', 'C:\\d\\img\\a.png'],
    ['a.png', null, 'a.png'],
    ['a.png', '/doc.md', 'a.png'],
  ])('%j beside %j is %j', (src, doc, path) => {
    expect(imageFilePath(src, doc)).toBe(path);
  });
});

describe('line comments', () => {
  const apply = (text: string, prefix: string) => {
    let from = 0;
    const lines = text.split('\n').map((line) => {
      const entry = { from, text: line };
      from += line.length + 1;
      return entry;
    });
    let out = text;
    for (const change of [...toggleLineComments(lines, prefix)].reverse()) out = out.slice(0, change.from) + change.insert + out.slice(change.to);
    return out;
  };
  it.each([
    ['a\n  b', '//', '// a\n//   b'],
    ['  a\n\n    b', '#', '  # a\n\n  #   b'],
    ['// a\n  //b', '//', 'a\n  b'],
    ['-- a\nb', '--', '-- -- a\n-- b'],
    ['', ';', '; '],
  ])('%j with %j → %j', (text, prefix, expected) => {
    expect(apply(text, prefix)).toBe(expected);
  });
});

describe('model sources', () => {
  const html = `<model-viewer src="a.glb" alt="x"></model-viewer><model-viewer src='a.glb'></model-viewer><model-viewer src=b.glb></model-viewer>`;
  it('reads every model source', () => {
    expect(modelSources(html)).toEqual(['a.glb', 'a.glb', 'b.glb']);
  });
  it('rewrites the matching sources and keeps their quoting', () => {
    expect(rewriteModelSources(html, 'a.glb', 'Plan.assets/a "1".glb')).toBe(
      `<model-viewer src="Plan.assets/a &quot;1&quot;.glb" alt="x"></model-viewer><model-viewer src='Plan.assets/a "1".glb'></model-viewer><model-viewer src=b.glb></model-viewer>`,
    );
    expect(rewriteModelSources(html, 'b.glb', 'c.glb')).toContain('src=c.glb>');
  });
});

describe('key bindings', () => {
  it.each([
    ['Mod+;', 'Mod-;'],
    ['Mod+Shift+/', 'Mod-Shift-/'],
    ['Mod++', 'Mod-+'],
    ['', ''],
  ])('%j → %j', (binding, key) => {
    expect(editorKeyOf(binding)).toBe(key);
  });
});
