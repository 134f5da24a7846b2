import { describe, expect, test } from 'vitest';

import { ReferencePane, shownReference, splitRatio } from './referencePane';

describe('the reference share of the width', () => {
  test.each([
    // pointer x, body right edge, body width, share
    [500, 1000, 1000, 0.5],
    [100, 1000, 1000, 0.68],
    [950, 1000, 1000, 0.24],
    [300, 1000, 1000, 0.68],
    [700, 1000, 1000, 0.3],
    [100, 500, 500, 0.5],
    [0, 1000, null, 0.5],
  ])('pointer at %d, right edge %d, width %s: %d', (x, right, width, ratio) => {
    expect(splitRatio(x, right, width)).toBeCloseTo(ratio, 5);
  });
});

describe('which tab is the reference', () => {
  const tabs = [
    { id: 'a', plainText: false },
    { id: 'notes', plainText: true },
    { id: 'b', plainText: false },
    { id: 'c', plainText: false },
  ];

  test('the toggle takes the first other tab that is not plain text, and closes a shown one', () => {
    const pane = new ReferencePane();
    expect(pane.toggle('a', tabs)).toBe(true);
    expect(pane.get()).toEqual({ tabId: 'b', ratio: 0.5 });
    pane.setRatio(0.3);
    expect(pane.toggle('a', tabs)).toBe(true);
    expect(pane.get().tabId).toBeNull();
  });

  test('with one tab (or only plain text beside it) there is nothing to show', () => {
    const pane = new ReferencePane();
    expect(pane.toggle('a', tabs.slice(0, 2))).toBe(false);
    expect(pane.get().tabId).toBeNull();
  });

  test('open in split keeps the share of a shown reference and resets it otherwise', () => {
    const pane = new ReferencePane();
    pane.openInSplit('b', 'a', tabs);
    pane.setRatio(0.3);
    pane.openInSplit('c', 'a', tabs);
    expect(pane.get()).toEqual({ tabId: 'c', ratio: 0.3 });
    pane.close();
    pane.openInSplit('b', 'a', tabs);
    expect(pane.get()).toEqual({ tabId: 'b', ratio: 0.5 });
  });

  test.each([
    ['b', 'a', 'b'],
    ['a', 'a', null],
    ['notes', 'a', null],
    ['gone', 'a', null],
    [null, 'a', null],
  ])('reference %s beside active %s is shown as %s', (tabId, activeId, shown) => {
    expect(shownReference(tabId, activeId, tabs)).toBe(shown);
  });
});
