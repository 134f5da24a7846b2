import { describe, expect, test } from 'vitest';

import { docToMarkdown, markdownToDoc } from '../markdown/index';
import { htmlToMarkdown } from './paste';

/** The Markdown the pasted HTML becomes once the engine has read it (as the editor inserts it). */
const pasted = (html: string) => docToMarkdown(markdownToDoc(htmlToMarkdown(html))).trim();

describe('HTML from other programs becomes Markdown content', () => {
  test.each([
    ['paragraphs and inline formats', '<p>A <b>bold</b> and <i>italic</i> <u>under</u> <s>gone</s> <code>x</code></p><p>Two</p>', 'A **bold** and *italic* <u>under</u> ~~gone~~ `x`\n\nTwo'],
    ['headings and links', '<h2>Title <a href="https://a.test/x" title="T">link</a></h2>', '## Title [link](https://a.test/x "T")'],
    ['lists with tasks and nesting', '<ul><li><input type="checkbox" checked>done</li><li>b<ol><li>c</li></ol></li></ul>', '- [x] done\n- b\n  1. c'],
    ['code with its language', '<pre><code class="language-js">let a = 1;\n</code></pre>', '```js\nlet a = 1;\n```'],
    ['a table', '<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2 | 3</td></tr></table>', '| a | b      |\n| - | ------ |\n| 1 | 2 \\| 3 |'],
    ['scripts and styles are dropped, text syntax is escaped', '<style>p{}</style><p>*not* <script>x()</script>em</p>', '\\*not\\* em'],
    ['an image and a quote', '<blockquote><p>q <img src="a.png" alt="pic"></p></blockquote>', '> q ![pic](a.png)'],
  ])('%s', (_name, html, markdown) => {
    expect(pasted(html)).toBe(markdown);
  });
});
