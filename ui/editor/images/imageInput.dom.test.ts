import { afterEach, describe, expect, it } from 'vitest';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';

import { markdownToDoc } from '../../markdown/parse';
import { docToMarkdown } from '../../markdown/serialize';
import { markdownViewProps } from '../nodeViews';
import { markdownSchema } from '../../markdown/schema';
import { imageInputPlugin, insertImageFiles, type ImageInputServices } from './imageInput';
import type { Plugin } from 'prosemirror-state';

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

function editor(markdown: string, services: ImageInputServices) {
  const view = new EditorView(document.createElement('div'), {
    state: EditorState.create({ doc: markdownToDoc(markdown), schema: markdownSchema, plugins: [imageInputPlugin(services)] }),
    ...markdownViewProps({ t: (key) => key }),
  });
  views.push(view);
  return view;
}

/** Services whose stores finish only when released, one source per file name. */
function slowServices() {
  const waiting: (() => void)[] = [];
  const services: ImageInputServices = {
    storeImage: (file) => new Promise((resolve) => waiting.push(() => resolve(`assets/${file.name}`))),
    readClipboardImage: async () => null,
  };
  const releaseAll = async () => {
    while (waiting.length) {
      waiting.shift()!();
      await new Promise((ok) => setTimeout(ok, 0));
    }
  };
  return { services, releaseAll };
}

const png = (name: string) => new File([new Uint8Array([0x89, 0x50])], name, { type: 'image/png' });

describe('inserting stored images', () => {
  it('puts them where they were dropped, however the text moved while they were stored', async () => {
    const { services, releaseAll } = slowServices();
    const view = editor('one two', services);
    const at = 5; // after "one "
    const inserting = insertImageFiles(view, services, [png('a.png'), png('b b.png')], { from: at, to: at });
    view.dispatch(view.state.tr.insertText('zero ', 1));
    await releaseAll();
    expect(await inserting).toBe(2);
    expect(docToMarkdown(view.state.doc)).toBe('zero one ![a](assets/a.png) ![b b](<assets/b b.png>)two\n');
  });

  it('replaces the selection of a paste and leaves the caret after the images', async () => {
    const { services, releaseAll } = slowServices();
    const view = editor('keep REPLACE keep', services);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 6, 13)));
    const inserting = insertImageFiles(view, services, [png('shot.png')]);
    await releaseAll();
    await inserting;
    expect(docToMarkdown(view.state.doc)).toBe('keep ![shot](assets/shot.png) keep\n');
    expect(view.state.selection.from).toBe(7);
  });

  it('inserts nothing once the editor went away', async () => {
    const { services, releaseAll } = slowServices();
    const view = editor('text', services);
    const inserting = insertImageFiles(view, services, [png('a.png')]);
    view.destroy();
    await releaseAll();
    expect(await inserting).toBe(0);
  });
});

describe('pasting', () => {
  /** A paste event as the editor gets it, carrying `files` and `types`. */
  const pasteEvent = (files: File[], types: string[] = files.length ? ['Files'] : []) =>
    ({
      clipboardData: { files, items: files.map((file) => ({ kind: 'file', getAsFile: () => file })), types },
      preventDefault() {},
    }) as unknown as ClipboardEvent;

  function pasting(markdown: string, clipboard: File | null) {
    const stored: string[] = [];
    let asked = 0;
    const services: ImageInputServices = {
      storeImage: async (file) => {
        stored.push(file.name);
        return `assets/${file.name}`;
      },
      readClipboardImage: async () => {
        asked++;
        return clipboard;
      },
    };
    const view = editor(markdown, services);
    const plugin = view.state.plugins[0] as Plugin;
    const paste = (event: ClipboardEvent) => plugin.props.handlePaste!.call(plugin, view, event, null as never);
    return { view, paste, stored, asked: () => asked };
  }

  const settle = () => new Promise((ok) => setTimeout(ok, 0));

  it('stores pasted image files, asks the host when the web view saw nothing, and leaves text to the editor', async () => {
    const p = pasting('text', png('system.png'));
    expect(p.paste(pasteEvent([png('a.png'), new File(['x'], 'notes.txt', { type: 'text/plain' })]))).toBe(true);
    expect(p.paste(pasteEvent([], ['text/plain']))).toBe(false);
    const empty = pasteEvent([]);
    expect(p.paste(empty)).toBe(true);
    expect(p.paste(empty)).toBe(false); // the same event reaching the handler again
    await settle();
    await settle();
    expect(p.stored).toEqual(['a.png', 'system.png']);
    expect(p.asked()).toBe(1);
    expect(docToMarkdown(p.view.state.doc)).toMatch(/!\[a\]\(assets\/a\.png\)/);
    expect(docToMarkdown(p.view.state.doc)).toMatch(/!\[system\]\(assets\/system\.png\)/);
  });

  it('ignores pastes in a read-only view', async () => {
    const p = pasting('text', png('system.png'));
    p.view.setProps({ editable: () => false });
    expect(p.paste(pasteEvent([png('a.png')]))).toBe(false);
    expect(p.paste(pasteEvent([]))).toBe(false);
    await settle();
    expect([p.stored, p.asked()]).toEqual([[], 0]);
  });
});
