import { describe, expect, it } from 'vitest';
import { EditorState } from 'prosemirror-state';

import { markdownToDoc } from '../../markdown/parse';
import { docToMarkdown } from '../../markdown/serialize';
import { markdownSchema } from '../../markdown/schema';
import { applyImageSources, applyModelSources, imageSourcesOf, modelSourcesOf } from './documentImages';
import { altTextOf, dataUrlBase64, dataUrlBytes, proposedImageName, saveFormatOf, sniffImageMime, withExtension } from './imageBytes';

const bytes = (...values: (number | string)[]) =>
  new Uint8Array(values.flatMap((v) => (typeof v === 'string' ? [...v].map((c) => c.charCodeAt(0)) : [v])));

describe('image bytes', () => {
  it.each([
    [bytes(0x89, 'PNG\r\n', 0x1a, '\n'), 'image/png'],
    [bytes(0xff, 0xd8, 0xff, 0xe0), 'image/jpeg'],
    [bytes('GIF89a'), 'image/gif'],
    [bytes('GIF88a'), null],
    [bytes('RIFF', 0, 0, 0, 0, 'WEBP'), 'image/webp'],
    [bytes(0, 0, 0, 0x1c, 'ftypavis'), 'image/avif'],
    [bytes('BM'), 'image/bmp'],
    [bytes(0, 0, 1, 0), 'image/x-icon'],
    [bytes('<?xml version="1.0"?>\n<svg/>'), 'image/svg+xml'],
    [bytes('  <svg/>'), 'image/svg+xml'],
    [bytes('<html/>'), null],
  ])('%j sniffs as %j', (data, mime) => {
    expect(sniffImageMime(data)).toBe(mime);
  });

  it('reads data URLs of either encoding', () => {
    expect(dataUrlBytes('data:image/svg+xml,%3Csvg%2F%3E')).toEqual({ mime: 'image/svg+xml', bytes: bytes('<svg/>') });
    expect(dataUrlBytes('data:IMAGE/PNG;charset=x;BASE64,QU\nJD')).toEqual({ mime: 'image/png', bytes: bytes('ABC') });
    expect(dataUrlBase64('data:text/plain,hi')).toBe('aGk=');
    expect(dataUrlBytes('data:image/png;base64,@@@')).toBeNull();
    expect(dataUrlBytes('https://x.org/a.png')).toBeNull();
  });

  it.each([
    ['photo.jpeg?x=1', '', 'image/jpeg', 'photo.jpg'],
    ['https://x.org/dir/My%20Pic.final.png#top', '', 'image/png', 'My Pic.final.png'],
    ['data:image/png;base64,AAAA', 'a diagram', 'image/png', 'a diagram.png'],
    ['blob:inkora://x/1', '', 'image/gif', 'image.gif'],
    ['', 'what: "this"?', 'image/webp', 'what_ _this__.webp'],
    ['a.bin', '', 'image/vnd.microsoft.icon', 'a.ico'],
    ['a.bin', '', 'application/octet-stream', 'a.png'],
  ])('saving %j (alt %j, %s) proposes %j', (src, alt, mime, name) => {
    expect(proposedImageName(src, alt, saveFormatOf(mime).ext)).toBe(name);
  });

  it('names and extensions of chosen files', () => {
    expect(altTextOf('shot.png')).toBe('shot');
    expect(altTextOf('.png')).toBe('.png');
    expect(altTextOf('')).toBe('image');
    expect(withExtension('/tmp/pic', 'png')).toBe('/tmp/pic.png');
    expect(withExtension('/tmp.d/pic.jpg', 'png')).toBe('/tmp.d/pic.jpg');
    expect(withExtension('C:\\out\\.hidden', 'glb')).toBe('C:\\out\\.hidden.glb');
  });
});

describe('a document\'s images and models', () => {
  const markdown = [
    '![a](one.png) and ![b](two.png "t") and ![c](one.png)',
    '',
    '<div><model-viewer src=\'m.glb\' alt="x"></model-viewer><model-viewer src="m.glb"></model-viewer></div>',
    '',
    '> ![d](<deep one.png>)',
    '',
  ].join('\n');

  it('collects sources in document order and rewrites them in one step', () => {
    const state = EditorState.create({ doc: markdownToDoc(markdown), schema: markdownSchema });
    expect(imageSourcesOf(state.doc)).toEqual(['one.png', 'two.png', 'one.png', 'deep one.png']);
    expect(modelSourcesOf(state.doc)).toEqual(['m.glb', 'm.glb']);

    const images = applyImageSources(state, new Map([['one.png', 'Plan.assets/one.png'], ['two.png', 'two.png']]));
    expect(images.changed).toBe(2);
    const next = state.apply(images.tr);
    const models = applyModelSources(next, new Map([['m.glb', 'data:model/gltf-binary;base64,Z2xURg==']]), true);
    expect(models.changed).toBe(2);
    const written = docToMarkdown(next.apply(models.tr).doc);
    expect(written).toContain('![a](Plan.assets/one.png) and ![b](two.png "t") and ![c](Plan.assets/one.png)');
    expect(written).toContain(`<model-viewer src='data:model/gltf-binary;base64,Z2xURg==' alt="x"></model-viewer><model-viewer src="data:model/gltf-binary;base64,Z2xURg=="></model-viewer>`);
    expect(written).toContain('![d](<deep one.png>)');
  });
});
