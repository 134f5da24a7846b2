import type { Node as PMNode } from 'prosemirror-model';
import { EditorState } from 'prosemirror-state';
import { describe, expect, test } from 'vitest';

import { docToMarkdown, markdownToDoc } from '../../markdown/index';
import { markedMarkdown, markedState } from '../commands/markedDoc';
import { toViewDocument } from '../sections';
import { findInText, steppedMatch, type FindOptions } from './matching';
import { findInDoc, richFindKey, richFindPlugin, richFindState, searchDoc } from './richFind';
import { findStatus, replaceAll, replaceCurrent, setQuery, stepMatch } from './richFinder';
import { applyTextChanges, findInSource, replaceAllChanges } from './sourceFind';

const blind: FindOptions = { caseSensitive: false };
const exact: FindOptions = { caseSensitive: true };

describe('matching', () => {
  test.each([
    ['non-overlapping, left to right', 'aaaa', 'aa', blind, [[0, 2], [2, 4]]],
    ['case folded per character', 'Cat cAT dog', 'cat', blind, [[0, 3], [4, 7]]],
    ['with the case flag', 'Cat cat', 'cat', exact, [[4, 7]]],
    ['a letter that lower-cases to two units keeps the offsets', 'İx ix', 'ix', blind, [[3, 5]]],
    ['an empty query finds nothing', 'abc', '', blind, []],
  ])('%s', (_name, text, query, options, expected) => {
    expect(findInText(text, query, options.caseSensitive).map((m) => [m.from, m.to])).toEqual(expected);
  });

  test('next from no match takes the first at or after the selection end, previous the last before its start', () => {
    const matches = [{ from: 0, to: 2 }, { from: 10, to: 12 }, { from: 20, to: 22 }];
    expect(steppedMatch(matches, null, 1, { from: 5, to: 10 })).toBe(1);
    expect(steppedMatch(matches, null, -1, { from: 11, to: 11 })).toBe(0);
    expect(steppedMatch(matches, null, 1, { from: 25, to: 25 })).toBe(0);
    expect(steppedMatch(matches, 2, 1, { from: 0, to: 0 })).toBe(0);
    expect(steppedMatch(matches, 0, -1, { from: 0, to: 0 })).toBe(2);
  });
});

describe('finding in the rich document', () => {
  const state = (markdown: string) => markedState(markdown, [richFindPlugin()]);
  const apply = (s: EditorState, tr: ReturnType<typeof stepMatch>) => (tr ? s.apply(tr) : s);

  test('matches lie inside single text runs and skip the Markdown syntax', () => {
    const doc = markdownToDoc('a **cat** and a c*at*\n\n`cat` [cat](cat.md)');
    const texts = findInDoc(doc, 'cat', blind).map(({ from, to }) => doc.textBetween(from, to));
    expect(texts).toEqual(['cat', 'cat', 'cat']);
  });

  test('a task filter limits to task items; an empty query matches each one', () => {
    const doc = markdownToDoc('- [ ] buy milk\n- [x] buy bread\n- plain buy\n\nbuy');
    const texts = (query: string, tasks: FindOptions['tasks']) => findInDoc(doc, query, { caseSensitive: false, tasks }).map(({ from, to }) => doc.textBetween(from, to));
    expect(texts('', { done: true, todo: false })).toEqual(['buy bread']);
    expect(texts('buy', { done: true, todo: true })).toEqual(['buy', 'buy']);
    expect(texts('buy', { done: false, todo: false })).toHaveLength(4);
  });

  // Each text node searched on its own: what the joined text of the document must agree with.
  const byTextNode = (doc: PMNode, query: string, options: FindOptions) => {
    const found: [number, number][] = [];
    doc.descendants((node, pos) => {
      if (node.isText) for (const m of findInText(node.text!, query, options.caseSensitive)) found.push([pos + m.from, pos + m.to]);
      return true;
    });
    return found;
  };
  const found = (doc: PMNode, query: string, options: FindOptions) => searchDoc(doc, query, options).map((m) => [m.from, m.to]);

  test('the text kept of the document before an edit finds what each text node finds, in blocks and long sectioned documents', () => {
    let s = state('ab x\n\nAb **ab**\n\nnone\n\n- abc\n- x ab\n\nabc');
    expect(found(s.doc, 'ab', blind)).toEqual(byTextNode(s.doc, 'ab', blind));
    s = s.apply(s.tr.insertText('abc ', 1));
    expect(found(s.doc, 'abc', blind)).toEqual(byTextNode(s.doc, 'abc', blind));
    expect(found(s.doc, 'abc', blind)).toHaveLength(3);
    s = s.apply(s.tr.delete(1, 5));
    expect(found(s.doc, 'Ab', exact)).toEqual(byTextNode(s.doc, 'Ab', exact));
    // A long document is split into sections; positions are those of its own form.
    const flat = markdownToDoc(Array.from({ length: 500 }, (_, i) => `Block ${i} has ab in it.`).join('\n\n'));
    const long = EditorState.create({ doc: toViewDocument(flat), plugins: [richFindPlugin()] });
    expect(long.doc.firstChild!.type.name).not.toBe('paragraph');
    expect(found(long.doc, 'ab', blind)).toEqual(byTextNode(long.doc, 'ab', blind));
    const edited = long.apply(long.tr.insertText('ab', 300));
    expect(found(edited.doc, 'ab', blind)).toEqual(byTextNode(edited.doc, 'ab', blind));
  });

  test('setting the query selects the first match; next and previous cycle', () => {
    let s = state('x one y one z one‸');
    s = s.apply(setQuery(s, 'one', blind));
    expect(findStatus(s)).toEqual({ active: 1, total: 3 });
    expect(markedMarkdown(s)).toBe('x ⟦one⟧ y one z one');
    s = apply(s, stepMatch(s, -1));
    expect(findStatus(s).active).toBe(3);
    s = apply(s, stepMatch(s, 1));
    expect(findStatus(s).active).toBe(1);
  });

  test('with 3 matches and the second active, replacing it leaves 2 with the second (former third) active', () => {
    let s = state('a cat, *b cat*, c cat');
    s = s.apply(setQuery(s, 'cat', blind));
    s = apply(s, stepMatch(s, 1));
    s = apply(s, replaceCurrent(s, 'dog'));
    expect(findStatus(s)).toEqual({ active: 2, total: 2 });
    // The replacement takes the formatting at the match's start.
    expect(docToMarkdown(s.doc).trim()).toBe('a cat, *b dog*, c cat');
    expect(markedMarkdown(s)).toBe('a cat, *b dog*, c ⟦cat⟧');
  });

  test('replace all keeps formatting, untouched blocks keep their nodes, and the count clears', () => {
    let s = state('one **Cat** two\n\nno match here\n\ncat cat');
    const untouched = s.doc.child(1);
    s = s.apply(setQuery(s, 'cat', blind));
    const result = replaceAll(s, 'dog')!;
    expect(result.count).toBe(3);
    s = s.apply(result.tr);
    expect(docToMarkdown(s.doc).trim()).toBe('one **dog** two\n\nno match here\n\ndog dog');
    expect(s.doc.child(1)).toBe(untouched);
    expect(findStatus(s)).toEqual({ active: 0, total: 0 });
  });

  test('replacing with nothing removes the text and its empty run', () => {
    let s = state('a **cat** b');
    s = s.apply(setQuery(s, 'cat', blind));
    s = s.apply(replaceAll(s, '')!.tr);
    expect(s.doc.textContent).toBe('a  b');
  });

  test('replace all on a 1 MB document: every match replaced in one step', () => {
    const paragraph = 'The quick brown fox jumps over the lazy dog and the fox runs. ';
    const body = Array.from({ length: 4000 }, (_, i) => `${paragraph.repeat(4)}${i}`).join('\n\n');
    expect(body.length).toBeGreaterThan(1_000_000);
    let s = state(body);
    s = s.apply(setQuery(s, 'fox', blind));
    expect(findStatus(s).total).toBe(4000 * 8);
    const result = replaceAll(s, 'cat')!;
    expect(result.tr.steps).toHaveLength(1);
    s = s.apply(result.tr);
    expect(s.doc.textContent.includes('fox')).toBe(false);
    expect(findInDoc(s.doc, 'cat', blind)).toHaveLength(4000 * 8);
    // A document this long is searched again a moment after an edit: until then the matches the
    // edit left alone are carried to where they now stand.
    expect(findStatus(s).total).toBe(0);
    expect(richFindState(s).stale).toBe(true);
    s = s.apply(s.tr.setMeta(richFindKey, { refresh: true }));
    expect(findStatus(s).total).toBe(0);
    s = s.apply(setQuery(s, 'cat', blind));
    const typed = s.apply(s.tr.insertText('a cat ', 1));
    expect(findStatus(typed).total).toBe(4000 * 8);
    expect(richFindState(typed).matches[0]!.from).toBe(richFindState(s).matches[0]!.from + 6);
    const fresh = typed.apply(typed.tr.setMeta(richFindKey, { refresh: true }));
    expect(findStatus(fresh).total).toBe(4000 * 8 + 1);
    expect(richFindState(fresh).stale).toBeFalsy();
  });
});

describe('finding in the source text', () => {
  test('offsets are those of the text as given (CRLF kept)', () => {
    const text = 'one\r\ntwo one\r\n';
    expect(findInSource(text, 'ONE', blind)).toEqual([{ from: 0, to: 3 }, { from: 9, to: 12 }]);
  });

  test.each(['\n', '\r\n', '\r'])('task lines: the text after the box, by state (lines broken by %j)', (eol) => {
    const text = ['- [ ] buy milk', '* [x] buy bread', '1. [X] done', '- plain buy', '> - [ ] quoted', ''].join(eol);
    const texts = (query: string, tasks: FindOptions['tasks']) => findInSource(text, query, { caseSensitive: false, tasks }).map(({ from, to }) => text.slice(from, to));
    expect(texts('', { done: false, todo: true })).toEqual(['buy milk', 'quoted']);
    expect(texts('buy', { done: true, todo: true })).toEqual(['buy', 'buy']);
  });

  test('replace all on a 1 MB text', () => {
    const text = 'alpha beta gamma\n'.repeat(70_000);
    const matches = findInSource(text, 'beta', blind);
    expect(matches).toHaveLength(70_000);
    const next = applyTextChanges(text, replaceAllChanges(matches, 'BETA'));
    expect(next).toBe('alpha BETA gamma\n'.repeat(70_000));
  });
});
