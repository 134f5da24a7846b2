import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Node as PMNode } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';

import { markdownToDoc } from '../../markdown/parse';
import { docToMarkdown } from '../../markdown/serialize';
import { defaultEngineSettings, fenceLanguageMap } from '../../settings/engines';
import { Highlighting } from '../../preview/highlighting';
import { PreviewRenderer } from '../../preview/renderer';
import { markdownViewProps } from '../nodeViews';
import { richBlockPlugins, type BlockServices } from './index';

const t = (key: string, vars?: Record<string, string | number>) => (vars ? `${key} ${JSON.stringify(vars)}` : key);
const views: EditorView[] = [];

/** Services with instant, recording stand-ins for the libraries. */
function services(): BlockServices {
  const renderer = new PreviewRenderer({
    fenceLanguages: () => fenceLanguageMap(defaultEngineSettings()),
    t,
    delayMs: 0,
    modules: {
      math: async () => ({ render: (source, el, display) => void (el.textContent = `${display ? 'D' : 'I'}[${source}]`) }),
      mermaid: async () => ({ render: async () => '<svg class="diagram"></svg>' }),
      flowchart: async () => ({ parse: () => ({ drawSVG: () => undefined }) }),
      echarts: async () => ({ parseOption: JSON.parse, create: () => ({ setOption() {}, resize() {}, dispose() {} }) }),
    },
  });
  return {
    renderer,
    highlighting: new Highlighting(async () => ({ highlight: async (_lang, text) => [{ from: 0, to: Math.min(3, text.length), kind: 'keyword' }] })),
    modelViewer: () => true,
    imageUrl: async (src) => `resolved:${src}`,
    modelUrl: async () => null,
    modelActions: null,
    commentKey: () => 'Mod-;',
    hint: () => undefined,
  };
}

function mount(markdown: string, editable = true): EditorView {
  const place = document.createElement('div');
  document.body.append(place);
  const blocks = services();
  const doc: PMNode = markdownToDoc(markdown);
  const view = new EditorView(place, {
    state: EditorState.create({ doc, plugins: richBlockPlugins(blocks, { t, openLink: () => undefined }) }),
    editable: () => editable,
    ...markdownViewProps({ t, blocks }),
  });
  views.push(view);
  return view;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 10));
const press = (el: Element) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));
const key = (el: Element, k: string, init: KeyboardEventInit = {}) =>
  el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }));
function type(input: HTMLInputElement | HTMLTextAreaElement, value: string) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

beforeAll(() => {
  document.elementFromPoint ??= () => null;
});

afterEach(() => {
  vi.useRealTimers();
  while (views.length) views.pop()!.destroy();
  document.body.innerHTML = '';
});

describe('code-block view', () => {
  it('builds the fence bars, the code, the preview and the copy button', async () => {
    const view = mount('```js title=x\nlet a = 1\n```');
    const wrap = view.dom.querySelector('div.md-code-wrap') as HTMLElement;
    const parts = Array.from(wrap.children).map((el) => el.className);
    expect(parts).toEqual(['md-code-fence md-code-fence-open', 'md-codeBlock', 'md-code-editor', 'md-code-fence md-code-fence-close', 'md-preview', 'md-code-copy']);
    expect(wrap.dataset).toMatchObject({ lang: 'js', preview: 'off', active: 'on', cm: 'off' });
    const lang = wrap.querySelector('input.md-code-lang') as HTMLInputElement;
    expect([lang.value, lang.placeholder, lang.getAttribute('role')]).toEqual(['js', 'codeBlock.langPlaceholder', 'combobox']);
    expect((wrap.querySelector('input.md-code-meta') as HTMLInputElement).value).toBe('title=x');
    expect(wrap.querySelector('pre.md-codeBlock')!.textContent).toBe('let a = 1');
    expect(wrap.querySelector('.md-code-to-text')!.textContent).toBe('codeBlock.toText');
    expect(wrap.querySelector('.md-code-copy > .md-code-copy-icon')).not.toBeNull();
  });

  it('previews a formula fence and marks the block active while the caret is inside', async () => {
    const view = mount('para\n\n```tex\n\\frac12\n```');
    await settle();
    const wrap = view.dom.querySelector('div.md-code-wrap') as HTMLElement;
    expect(wrap.dataset.preview).toBe('on');
    expect(wrap.querySelector('.md-preview')!.textContent).toBe('D[\\frac12]');
    expect((wrap.querySelector('.md-preview') as HTMLElement).dataset).toMatchObject({ kind: 'math', lang: 'tex' });
    const inside = view.state.doc.firstChild!.nodeSize + 2;
    expect(wrap.dataset.active).toBe('off');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, inside)));
    expect(wrap.dataset.active).toBe('on');
  });

  it('writes the language as it is typed, suggests names, and restores the box on leaving', () => {
    const view = mount('```\nx\n```');
    const lang = view.dom.querySelector('input.md-code-lang') as HTMLInputElement;
    lang.focus();
    type(lang, 'py');
    expect(view.state.doc.firstChild!.attrs.lang).toBe('py');
    const items = Array.from(view.dom.querySelectorAll('.md-code-lang-menu [role="option"]')).map((el) => el.textContent);
    expect(items).toEqual(['py', 'python']);
    key(lang, 'ArrowDown');
    key(lang, 'ArrowDown');
    key(lang, 'Enter');
    expect(view.state.doc.firstChild!.attrs.lang).toBe('python');
    type(lang, '');
    expect(view.state.doc.firstChild!.attrs.lang).toBeNull();
    lang.blur();
    expect(lang.value).toBe('');
    expect(docToMarkdown(view.state.doc)).toBe('```\nx\n```\n');
  });

  it('copies the code and says so for 1.4 seconds', async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const view = mount('```sh\necho hi\n```');
    vi.useFakeTimers();
    const copy = view.dom.querySelector('button.md-code-copy') as HTMLButtonElement;
    copy.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(writeText).toHaveBeenCalledWith('echo hi');
    expect([copy.classList.contains('is-copied'), copy.title]).toEqual([true, 'codeBlock.copied']);
    await vi.advanceTimersByTimeAsync(1399);
    expect(copy.classList.contains('is-copied')).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect([copy.classList.contains('is-copied'), copy.title]).toEqual([false, 'codeBlock.copy']);
  });

  it('converts the block to one paragraph per line', () => {
    const view = mount('```\na\n\nb\n```\n\nend');
    (view.dom.querySelector('button.md-code-to-text') as HTMLButtonElement).click();
    expect(docToMarkdown(view.state.doc)).toBe('a\n\n\n\nb\n\nend\n');
    expect(view.state.doc.childCount).toBe(4);
    expect(view.state.selection.from).toBe(1);
  });

  it('colours code with the decoration layer where named highlights are missing', async () => {
    const view = mount('```js\nlet a\n```');
    await settle();
    await settle();
    const mark = view.dom.querySelector('pre.md-codeBlock .md-hl-keyword');
    expect(mark?.textContent).toBe('let');
  });
});

describe('formula views', () => {
  it('typesets inline and block formulas, with the fallback when the typesetter declines', async () => {
    const view = mount('$$\nx\n$$\n\nsee $y$');
    await settle();
    const block = view.dom.querySelector('div.md-preview[data-kind="math"]') as HTMLElement;
    expect([block.dataset.display, block.textContent, block.contentEditable]).toEqual(['block', 'D[x]', 'false']);
    expect(view.dom.querySelector('span.md-preview.md-preview-inline')!.textContent).toBe('I[y]');
  });

  it('edits an inline formula in its box: Enter applies, clearing is refused', async () => {
    const view = mount('see $a$ here');
    const math = view.dom.querySelector('span.md-preview-inline')!;
    press(math);
    const affixes = Array.from(math.querySelectorAll('.md-source-affix')).map((el) => el.textContent);
    expect(affixes).toEqual(['$', '$']);
    const input = math.querySelector('input') as HTMLInputElement;
    expect([input.value, input.getAttribute('aria-label')]).toEqual(['a', 'math.editSource']);
    type(input, '');
    key(input, 'Enter');
    expect([input.classList.contains('is-invalid'), input.title]).toEqual([true, 'math.invalidSource']);
    type(input, 'x+1');
    key(input, 'Enter');
    const node = view.state.doc.firstChild!.child(1);
    expect([node.attrs.value, node.attrs.delimiters]).toEqual(['x+1', 1]);
    expect(docToMarkdown(view.state.doc)).toBe('see $x+1$ here\n');
    expect(view.state.selection.from).toBe(6);
  });

  it('edits a block formula: Ctrl+Enter applies, Enter alone does not, Escape cancels', async () => {
    const view = mount('$$\na\n$$');
    press(view.dom.querySelector('div.md-preview')!);
    const area = view.dom.querySelector('textarea.md-math-source') as HTMLTextAreaElement;
    expect(area.value).toBe('$$\na\n$$');
    type(area, '\\[b\\]');
    key(area, 'Enter');
    expect(view.state.doc.firstChild!.attrs.value).toBe('a');
    key(area, 'Enter', { ctrlKey: true });
    expect(view.state.doc.firstChild!.attrs).toMatchObject({ value: 'b', style: 'bracket' });
    press(view.dom.querySelector('div.md-preview')!);
    const again = view.dom.querySelector('textarea.md-math-source') as HTMLTextAreaElement;
    type(again, 'changed');
    key(again, 'Escape');
    expect(view.dom.querySelector('textarea')).toBeNull();
    expect(view.state.doc.firstChild!.attrs.value).toBe('b');
  });

  it('opens no box in a read-only editor', () => {
    const view = mount('$$\na\n$$', false);
    press(view.dom.querySelector('div.md-preview')!);
    expect(view.dom.querySelector('textarea')).toBeNull();
  });
});

describe('image views', () => {
  it('shows an image through the loader with its alt, title and source', async () => {
    const view = mount('![Alt](pics/a.png "Tip")');
    await settle();
    const img = view.dom.querySelector('span.md-image-wrap > img.md-image') as HTMLImageElement;
    expect([img.alt, img.title, img.dataset.src, img.getAttribute('src'), img.referrerPolicy]).toEqual(['Alt', 'Tip', 'pics/a.png', 'resolved:pics/a.png', 'no-referrer']);
  });

  it('edits an image node through its Markdown', () => {
    const view = mount('x ![a](b.png) y');
    press(view.dom.querySelector('img.md-image')!);
    const box = view.dom.querySelector('input.md-image-source') as HTMLInputElement;
    expect([box.value, box.title]).toEqual(['![a](b.png)', 'image.editSource']);
    type(box, 'not an image');
    key(box, 'Enter');
    expect(box.title).toBe('image.invalidSource');
    type(box, '![new alt](<c d.png> "T")');
    key(box, 'Enter');
    expect(docToMarkdown(view.state.doc)).toBe('x ![new alt](<c d.png> "T") y\n');
  });

  it('turns a reference chip into an image node, and refuses a changed label', () => {
    const view = mount('a ![i][x] b\n\n[x]: https://x.org/p.png');
    press(view.dom.querySelector('img.md-raw-image')!);
    const box = view.dom.querySelector('input.md-image-source') as HTMLInputElement;
    expect(box.value).toBe('![i][x]');
    type(box, '![i][other]');
    key(box, 'Enter');
    expect(box.title).toBe('image.invalidReference');
    type(box, '![renamed][X]');
    key(box, 'Enter');
    expect(docToMarkdown(view.state.doc)).toContain('a ![renamed][X] b');
    press(view.dom.querySelector('img.md-raw-image')!);
    const next = view.dom.querySelector('input.md-image-source') as HTMLInputElement;
    type(next, '![inline](q.png)');
    key(next, 'Enter');
    expect(view.state.doc.firstChild!.child(1).type.name).toBe('image');
    expect(docToMarkdown(view.state.doc)).toContain('a ![inline](q.png) b');
  });
});

describe('HTML block view', () => {
  it('shows sanitised HTML with images through the loader, and edits its source', async () => {
    const view = mount('<div><b>x</b> <img src="a.png"></div>');
    await settle();
    const block = view.dom.querySelector('div.md-html-block') as HTMLElement;
    expect(block.title).toBe('preview.htmlHint');
    expect(block.querySelector('b')!.textContent).toBe('x');
    const img = block.querySelector('img')!;
    expect([img.dataset.src, img.getAttribute('src')]).toEqual(['a.png', 'resolved:a.png']);
    press(block.querySelector('b')!);
    const area = view.dom.querySelector('textarea.md-html-source') as HTMLTextAreaElement;
    expect(area.getAttribute('aria-label')).toBe('html.editSource');
    type(area, '<div><script>x</script></div>');
    key(area, 'Enter', { ctrlKey: true });
    expect(area.title).toBe('html.invalidSource');
    type(area, '<p>new</p>');
    key(area, 'Enter', { metaKey: true });
    expect(docToMarkdown(view.state.doc)).toBe('<p>new</p>\n');
    expect(view.dom.querySelector('div.md-html-block p')!.textContent).toBe('new');
  });

  it('wraps 3D models in a frame with the tool bar while models are on', async () => {
    const view = mount('<model-viewer src="m.glb" camera-controls></model-viewer>');
    const block = view.dom.querySelector('div.md-html-block') as HTMLElement;
    expect(block.classList.contains('md-has-model')).toBe(true);
    const model = block.querySelector('.md-model-frame > model-viewer') as HTMLElement;
    expect([model.dataset.modelSrc, model.hasAttribute('src')]).toEqual(['m.glb', false]);
    const tools = Array.from(block.querySelectorAll('.md-model-toolbar > *')).map((el) => el.getAttribute('title') ?? el.className);
    expect(tools).toEqual(['model.toRelative', 'model.toAbsolute', 'model.toInline', 'md-model-tool-sep', 'model.saveModel', 'model.toImage']);
    // No picture before the model's first frame: "To Image" waits for the model's "load".
    const toImage = block.querySelector('.md-model-tool[data-action="image"]') as HTMLButtonElement;
    expect(toImage.disabled).toBe(true);
    model.dispatchEvent(new CustomEvent('load'));
    expect(toImage.disabled).toBe(false);
  });
});

describe('wiki links and tags', () => {
  it('decorates ordinary text only', () => {
    const view = mount('See [[Note#Part|alias]], ![[pic.png]] and #todo/next `#code [[x]]` #123');
    const link = view.dom.querySelector('.md-wikilink') as HTMLElement;
    expect([link.dataset.wikilink, link.dataset.anchor, link.title]).toEqual(['Note', 'Part', 'obsidian.wikilinkHint {"target":"Note"}']);
    expect(view.dom.querySelector('.md-embed')?.getAttribute('title')).toBe('obsidian.embedHint {"target":"pic.png"}');
    expect(view.dom.querySelector('img.md-embed-image')?.getAttribute('data-src')).toBe('pic.png');
    expect(Array.from(view.dom.querySelectorAll('.md-tag')).map((el) => el.getAttribute('data-tag'))).toEqual(['todo/next']);
    expect(view.dom.querySelectorAll('.md-wikilink')).toHaveLength(1);
  });

  it('follows the edits of the text', () => {
    const view = mount('plain');
    view.dispatch(view.state.tr.insertText(' #tag', 6));
    expect(view.dom.querySelector('.md-tag')?.textContent).toBe('#tag');
    view.dispatch(view.state.tr.delete(6, 8));
    expect(view.dom.querySelector('.md-tag')).toBeNull();
  });
});
