import { describe, expect, it } from 'vitest';
import { sanitizeHtml, readTag, readImageTag, filterStyle } from '../sanitize';

describe('sanitizeHtml refuses hostile fragments', () => {
  it.each([
    ['a script element', '<script>alert(1)</script>'],
    ['a script hidden in case', '<ScRiPt>alert(1)</ScRiPt>'],
    ['SVG with a script', '<svg><script>alert(1)</script></svg>'],
    ['an iframe', '<iframe src="https://x"></iframe>'],
    ['a style element', '<style>body{background:url(x)}</style>'],
    ['an unterminated comment', '<b>x</b><!-- hidden'],
    ['a declaration', '<!DOCTYPE html><b>x</b>'],
    ['a CDATA section', '<![CDATA[<script>]]><b>x</b>'],
    ['a processing instruction', '<?php echo 1 ?><b>x</b>'],
    ['an unterminated double quote', '<a href="x>y</a>'],
    ['an unterminated single quote', "<a title='x>y</a>"],
    ['a tag without end', '<b'],
    ['an unclosed element', '<span>x'],
    ['crossed elements', '<b><i>x</b></i>'],
    ['a stray closing tag', 'x</b>'],
    ['a self-closed normal element', '<span/>'],
    ['a stray slash in a tag', '<b / x>y</b>'],
    ['attributes run together', '<a href="x"title="y">z</a>'],
    ['plain text', 'no tags at all'],
    ['a block element inline', '<div>x</div>'],
    ['a bare "<" in text', 'a < 3 <b>c</b>'],
  ])('%s', (_name, html) => {
    expect(sanitizeHtml(html, html.includes('div') ? 'inline' : 'block')).toBeNull();
  });

  it('refuses a model viewer when models are not allowed, and inline', () => {
    expect(sanitizeHtml('<model-viewer src="a.glb"></model-viewer>', 'block', { allowModelViewer: false })).toBeNull();
    expect(sanitizeHtml('<model-viewer src="a.glb"></model-viewer>', 'inline')).toBeNull();
  });

  it.each([
    ['plain text', '<b>' + 'x'.repeat(200_000) + '</b>', 200_000],
    ['a data image', '<img src="data:image/png;base64,' + 'A'.repeat(32 * 1024 * 1024) + '">', 32 * 1024 * 1024],
  ])('refuses %s over its length limit and accepts it under', (_name, html, limit) => {
    expect(html.length).toBeGreaterThan(limit);
    expect(sanitizeHtml(html, 'block')).toBeNull();
    expect(sanitizeHtml(html.slice(0, limit - 200) + (html.startsWith('<b>') ? '</b>' : '">'), 'block')).not.toBeNull();
  });
});

describe('sanitizeHtml rebuilds harmless what it keeps', () => {
  it.each([
    ['event handlers in every quoting form', '<b onclick="a()" ONMOUSEOVER=\'b()\' onload=c onfocus>x</b>', '<b>x</b>'],
    ['a javascript: href', '<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['a javascript: href with blanks and case', '<a href=" JaVa Script :alert(1)">x</a>', '<a>x</a>'],
    ['an entity-obfuscated scheme', '<a href="&#106;avascript&#58;alert(1)">x</a>', '<a>x</a>'],
    ['a hex entity scheme without semicolons', '<a href="&#x6A&#x61vascript:alert(1)">x</a>', '<a>x</a>'],
    ['named entities hiding the colon', '<a href="javascript&colon;alert(1)">x</a>', '<a>x</a>'],
    ['a tab inside the scheme', '<a href="java&tab;script:alert(1)">x</a>', '<a>x</a>'],
    ['a vbscript href', '<a href="vbscript:x">x</a>', '<a>x</a>'],
    ['a data href', '<a href="data:text/html,<script>">x</a>', '<a>x</a>'],
    ['a javascript: image source', '<img src="javascript:alert(1)">', '<img>'],
    ['an entity-obfuscated image source', '<img src="&#x6a;avascript:alert(1)">', '<img>'],
    ['an HTML data image', '<img src="data:text/html;base64,PHNjcmlwdD4=">', '<img>'],
    ['an image error handler', '<img src=x onerror=y>', '<img src="x" referrerpolicy="no-referrer">'],
    ['a url() in style', '<span style="background: url(x); color: red">x</span>', '<span style="color: red">x</span>'],
    ['an expression() in style', '<span style="width: expression(alert(1))">x</span>', '<span>x</span>'],
    ['a CSS escape in style', '<span style="background: \\75rl(x)">x</span>', '<span>x</span>'],
    ['an entity-hidden url() in style', '<span style="color: red; background: &#117;rl(x)">x</span>', '<span style="color: red">x</span>'],
    ['an unknown function in style', '<span style="color: calc(1px)">x</span>', '<span>x</span>'],
    ['an @import in style', '<span style="color: @import">x</span>', '<span>x</span>'],
    ['an unknown CSS property', '<span style="position: fixed; color: rgb(1,2,3)">x</span>', '<span style="color: rgb(1,2,3)">x</span>'],
    ['a display value outside the list', '<span style="display: none">x</span>', '<span>x</span>'],
    ['an attribute with a control character', '<abbr title="a\u0001b">x</abbr>', '<abbr>x</abbr>'],
    ['an overlong attribute', `<abbr title="${'t'.repeat(501)}">x</abbr>`, '<abbr>x</abbr>'],
    ['a disallowed attribute', '<b class="c" id="d" data-x="e">x</b>', '<b>x</b>'],
    ['a model viewer with a remote source', '<model-viewer src="https://x/a.glb"></model-viewer>', '<model-viewer></model-viewer>'],
    ['a quote breaking out of a value', '<abbr title=\'a"><script>\'>x</abbr>', '<abbr title="a&quot;&gt;&lt;script&gt;">x</abbr>'],
    ['a duplicate attribute (the first counts)', '<a href="/ok" href="javascript:x">y</a>', '<a href="/ok">y</a>'],
    ['a comment', '<b>x<!-- y --></b>', '<b>x</b>'],
  ])('%s', (_name, html, expected) => {
    expect(sanitizeHtml(html, 'block')).toBe(expected);
  });
});

describe('sanitizeHtml keeps the allowed forms exactly', () => {
  it.each([
    ['inline bold', '<b>x</b>', 'inline', '<b>x</b>'],
    ['a lone br', '<br>', 'inline', '<br>'],
    ['a self-closed br', 'a<br/>b', 'inline', 'a<br>b'],
    ['a div in block mode', '<div>x</div>', 'block', '<div>x</div>'],
    ['an https link', '<a href="https://x.org" title="T">x</a>', 'inline', '<a href="https://x.org" target="_blank" rel="noopener noreferrer" title="T">x</a>'],
    ['relative, anchor, mailto and tel links', '<a href="a/b.md">1</a><a href="#h">2</a><a href="mailto:a@b">3</a><a href="tel:1">4</a>', 'inline', '<a href="a/b.md">1</a><a href="#h">2</a><a href="mailto:a@b">3</a><a href="tel:1">4</a>'],
    ['an image with size', "<img src='pic.png' alt=\"A &amp; B\" width=20 height=50%>", 'inline', '<img src="pic.png" referrerpolicy="no-referrer" alt="A &amp; B" width="20" height="50%">'],
    ['a data image', '<img src="data:image/png;base64,AAAA">', 'inline', '<img src="data:image/png;base64,AAAA" referrerpolicy="no-referrer">'],
    ['a file image', '<img src="file:///tmp/a.png">', 'inline', '<img src="file:///tmp/a.png" referrerpolicy="no-referrer">'],
    ['styles', '<span style="COLOR:Red;font-family: \'Noto Sans\', serif ;display:inline-block">x</span>', 'inline', '<span style="color: Red; font-family: \'Noto Sans\', serif; display: inline-block">x</span>'],
    ['table attributes', '<table><tr><td colspan="2" rowspan=3>x</td></tr></table>', 'block', '<table><tr><td colspan="2" rowspan="3">x</td></tr></table>'],
    ['list attributes', '<ol start="-3"><li value="7">x</li></ol>', 'block', '<ol start="-3"><li value="7">x</li></ol>'],
    ['details open', '<details open=""><summary>S</summary>x</details>', 'block', '<details open><summary>S</summary>x</details>'],
    ['time, dir and lang', '<time datetime="2024-01-02 10:00">t</time><bdo dir="RTL" lang="ar-EG">x</bdo>', 'inline', '<time datetime="2024-01-02 10:00">t</time><bdo dir="rtl" lang="ar-EG">x</bdo>'],
    ['a model viewer', '<model-viewer src="m.glb" camera-controls auto-rotate="x" camera-orbit="0deg 75deg 2m"></model-viewer>', 'block', '<model-viewer src="m.glb" camera-controls auto-rotate camera-orbit="0deg 75deg 2m"></model-viewer>'],
    ['a Windows model path', '<model-viewer src="C:\\m\\a.glb"></model-viewer>', 'block', '<model-viewer src="C:\\m\\a.glb"></model-viewer>'],
    ['text with entities', '<b>a &amp; b &lt; c</b>', 'inline', '<b>a &amp; b &lt; c</b>'],
  ] as const)('%s', (_name, html, mode, expected) => {
    expect(sanitizeHtml(html, mode)).toBe(expected);
  });

  it('maps and reports accepted image and model sources', () => {
    const seen: string[] = [];
    const html = sanitizeHtml('<div><img src="`a.png`"><model-viewer src="m.glb"></model-viewer></div>', 'block', {
      onImage: (src) => seen.push(src),
      imageUrl: (src) => 'asset:' + src,
      modelUrl: (src) => 'model:' + src,
    });
    expect(seen).toEqual(['a.png']);
    expect(html).toBe('<div><img src="asset:a.png" referrerpolicy="no-referrer"><model-viewer src="model:m.glb"></model-viewer></div>');
  });
});

describe('tag readers', () => {
  it('reads a tag with every quoting form', () => {
    expect(readTag('x<FONT Color="red" size=5 face=\'A B\' hidden>', 1)).toEqual({
      name: 'font',
      attrs: [
        { name: 'color', value: 'red' },
        { name: 'size', value: '5' },
        { name: 'face', value: 'A B' },
        { name: 'hidden', value: null },
      ],
      selfClosing: false,
      length: '<FONT Color="red" size=5 face=\'A B\' hidden>'.length,
    });
    expect(readTag('<br/>', 0)).toMatchObject({ name: 'br', selfClosing: true, length: 5 });
    expect(readTag('<b x="y>', 0)).toBeNull();
    expect(readTag('<1b>', 0)).toBeNull();
  });

  it.each([
    ['  <img src="a.png" alt="A &amp; B" title=\'T\'>  ', { src: 'a.png', alt: 'A & B', title: 'T' }],
    ['<IMG SRC=`b.png` />', { src: 'b.png', alt: '', title: null }],
    ['<img src="a&lt;b&nbsp;c&quot;.png">', { src: 'a b c".png', alt: '', title: null }],
    ['<img alt="no source">', null],
    ['<img src="">', null],
    ['<img src="a.png"> tail', null],
    ['<span>x</span>', null],
  ])('reads the lone image tag %j', (text, expected) => {
    expect(readImageTag(text)).toEqual(expected);
  });

  it('filters a declaration list', () => {
    expect(filterStyle('color: red; ; nonsense; margin: 0 auto; width: 10px !important')).toBe('color: red; margin: 0 auto');
  });
});
