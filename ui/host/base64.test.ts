import { describe, expect, it } from 'vitest';

import { base64ToText, bytesToBase64, textToBase64 } from './base64';

describe('base64', () => {
  it('encodes text longer than one slice the same as the whole text', () => {
    const text = 'Markdown 文本 ✓ '.repeat(5000); // well over 32768 UTF-8 bytes
    const bytes = new TextEncoder().encode(text);
    expect(bytes.length).toBeGreaterThan(32768 * 2);
    expect(textToBase64(text)).toBe(Buffer.from(text, 'utf8').toString('base64'));
    expect(base64ToText(textToBase64(text))).toBe(text);
  });

  it('keeps padding and binary bytes', () => {
    expect(bytesToBase64(new Uint8Array([0, 255, 1]))).toBe('AP8B');
    expect(bytesToBase64(new Uint8Array([250]))).toBe('+g==');
  });
});
