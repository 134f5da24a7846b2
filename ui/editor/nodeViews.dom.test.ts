import { describe, expect, it, afterEach, beforeAll } from 'vitest';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import type { Node as PMNode } from 'prosemirror-model';
import { markdownToDoc } from '../markdown/parse';
import { markdownSchema as s } from '../markdown/schema';
import { docToMarkdown } from '../markdown/serialize';
import { markdownViewProps } from './nodeViews';

const t = (key: string, vars?: Record<string, string | number>) =>
  key === 'callout.tip' ? 'Tipp' : vars ? `${key} ${JSON.stringify(vars)}` : key;
const views: EditorView[] = [];

function mount(doc: PMNode, editable = true): EditorView {
  const place = document.createElement('div');
  document.body.append(place);
  const view = new EditorView(place, {
    state: EditorState.create({ doc }),
    editable: () => editable,
    ...markdownViewProps({ t }),
  });
  views.push(view);
  return view;
}

beforeAll(() => {
  // jsdom has no layout; the editor asks for it after clicks.
  document.elementFromPoint ??= () => null;
});

afterEach(() => {
  while (views.length) views.pop()!.destroy();
  document.body.innerHTML = '';
});

describe('node views', () => {
  it('renders the root, paragraphs, quotes, lists, tables and rules with their classes', () => {
    const view = mount(markdownToDoc('p\n\n> q\n\n3. x\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n***'));
    const root = view.dom;
    expect(root.classList.contains('md-editor')).toBe(true);
    expect(root.querySelector('p.md-paragraph')?.textContent).toBe('p');
    expect(root.querySelector('blockquote.md-blockquote')).not.toBeNull();
    expect(root.querySelector('ol.md-list')?.getAttribute('start')).toBe('3');
    expect(root.querySelector('li.md-listItem > div.md-list-content')).not.toBeNull();
    expect(root.querySelector('div.md-table-wrap > table.md-table > tbody > tr.md-tableRow > th.md-tableHeader')).not.toBeNull();
    expect((root.querySelector('td.md-tableCell:last-child') as HTMLElement).style.textAlign).toBe('right');
    expect(root.querySelector('hr.md-horizontalRule')).not.toBeNull();
  });

  it.each([
    [9, 'H6'],
    [0, 'H1'],
    [3, 'H3'],
  ])('clamps heading level %d to %s and rebuilds on a level change', (level, tag) => {
    const view = mount(s.nodes.doc.create(null, s.nodes.heading.create({ level }, s.text('h'))));
    expect(view.dom.firstElementChild!.tagName).toBe(tag);
    view.dispatch(view.state.tr.setNodeMarkup(0, undefined, { level: 2 }));
    expect(view.dom.firstElementChild!.tagName).toBe('H2');
  });

  it('folds a quote callout in the view only', () => {
    const md = '> [!WARNING]- Careful\n> body';
    const view = mount(markdownToDoc(md));
    const callout = view.dom.querySelector('.md-callout.md-callout-quote.md-callout-warning')!;
    expect(callout.classList.contains('is-collapsed')).toBe(true);
    expect(callout.querySelector('.md-callout-title')?.textContent).toBe('Careful');
    expect(callout.querySelector('.md-callout-toggle')?.textContent).toBe('▸');
    expect(callout.querySelector('.md-callout-icon svg')).not.toBeNull();
    const before = view.state.doc;
    callout.querySelector('.md-callout-head')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(callout.classList.contains('is-collapsed')).toBe(false);
    expect(callout.querySelector('.md-callout-toggle')?.textContent).toBe('▾');
    expect(view.state.doc).toBe(before);
    expect(docToMarkdown(view.state.doc)).toBe(md + '\n');
  });

  it('names an untitled quote callout by its kind', () => {
    expect(mount(markdownToDoc('> [!TIP]\n> x')).dom.querySelector('.md-callout-title')?.textContent).toBe('Tip');
    expect(mount(markdownToDoc('> [!caution]\n> x')).dom.querySelector('.md-callout-title')?.textContent).toBe('Caution');
  });

  it('renders a fenced callout with its content directly inside', () => {
    const view = mount(markdownToDoc(':::success\nx\n:::'));
    expect(view.dom.querySelector('div.md-callout.md-callout-success > p')?.textContent).toBe('x');
  });

  it('renders a details block with a sanitised summary', () => {
    const view = mount(markdownToDoc('<details open><summary><b>S</b> <script>x</script></summary>\n\nbody\n\n</details>'));
    const details = view.dom.querySelector('details.md-details') as HTMLDetailsElement;
    expect(details.open).toBe(true);
    const summary = details.querySelector('summary.md-details-summary')!;
    expect(summary.querySelector('script')).toBeNull();
    expect(summary.textContent).toContain('<b>S</b>');
    expect(details.querySelector('div.md-details-body > p')?.textContent).toBe('body');
    const before = view.state.doc;
    (summary as HTMLElement).click();
    expect(details.open).toBe(false);
    expect(view.state.doc).toBe(before);
  });

  it('writes the new state when a task box is clicked, and disables it read-only', () => {
    const view = mount(markdownToDoc('- [ ] todo'));
    const box = view.dom.querySelector('li.md-listItem-task > input.md-task') as HTMLInputElement;
    expect(box.title).toBe('task.toggle');
    expect(box.disabled).toBe(false);
    box.click();
    expect(view.state.doc.firstChild!.firstChild!.attrs.checked).toBe(true);
    expect(docToMarkdown(view.state.doc)).toBe('- [x] todo\n');
    const readOnly = mount(markdownToDoc('- [x] done'), false);
    expect((readOnly.dom.querySelector('input.md-task') as HTMLInputElement).disabled).toBe(true);
  });

  it('applies the link target rules to links', () => {
    const view = mount(markdownToDoc('[a](javascript:alert(1)) [b](notes/a.md) [c](https://x.org "T")'));
    const [a, b, c] = Array.from(view.dom.querySelectorAll('a'));
    expect(a.hasAttribute('href')).toBe(false);
    expect(a.title).toBe('preview.unopenableLink {"href":"javascript:alert(1)"}');
    expect(b.getAttribute('data-md-href')).toBe('notes/a.md');
    expect(b.hasAttribute('href')).toBe(false);
    expect(c.getAttribute('href')).toBe('https://x.org');
    expect(c.getAttribute('rel')).toBe('noreferrer');
    expect(c.title).toBe('T');
  });

  it('renders raw source by its preview', () => {
    const md = 'a[^n] [r][x] ![i][x]\n\n[x]: https://x.org/p.png\n\n[^n]: note text\n\n<div>raw</div>\n\n:::unknown\nx\n:::';
    const root = mount(markdownToDoc(md)).dom;
    expect(root.querySelector('sup.md-raw.md-footnote-ref')?.textContent).toBe('[1]');
    expect(root.querySelector('a.md-raw.md-raw-link')?.getAttribute('href')).toBe('https://x.org/p.png');
    const chip = root.querySelector('.md-raw-image-wrap img.md-raw.md-raw-image') as HTMLImageElement;
    expect([chip.alt, chip.dataset.src, chip.referrerPolicy]).toEqual(['i', 'https://x.org/p.png', 'no-referrer']);
    expect(root.querySelector('div.md-raw.md-footnote > span')?.textContent).toBe('note text');
    expect(root.querySelector('div.md-html-block div')?.textContent).toBe('raw');
    const plain = Array.from(root.querySelectorAll('div.md-raw')).find((e) => e.textContent!.startsWith(':::unknown'))!;
    expect(plain.getAttribute('title')).toBe('preview.rawHint');
  });

  it('falls back to the source when inline HTML no longer passes the sanitiser', () => {
    const raw = (html: string) => s.nodes.rawInline.create({ value: html, preview: { kind: 'html', html } });
    const root = mount(s.nodes.doc.create(null, s.nodes.paragraph.create(null, [raw('<b>ok</b>'), raw('<script>x</script>')]))).dom;
    expect(root.querySelector('span.md-html-inline > b')?.textContent).toBe('ok');
    expect(root.querySelector('span.md-raw')?.textContent).toBe('<script>x</script>');
  });

  it('renders marks with their elements', () => {
    const root = mount(markdownToDoc('*e* **s** `c` ~~x~~ <u>u</u> <font color="red">f</font>')).dom;
    for (const tag of ['em', 'strong', 'code', 's', 'u']) expect(root.querySelector(tag)).not.toBeNull();
    expect(root.querySelector('span[style]')?.getAttribute('style')).toBe('color: red');
  });
});
