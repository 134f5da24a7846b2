import { describe, expect, it } from 'vitest';

import {
  applyPlaceholder,
  choosePlaceholder,
  PLACEHOLDER_CANDIDATES,
  restorePlaceholder,
  SPACE_ENTITY,
  toSourceText,
} from './spacePlaceholder';

const all = PLACEHOLDER_CANDIDATES.join('');

describe('choosePlaceholder', () => {
  it.each([
    ['no entity', 'plain text\u2002', null],
    ['entity, no candidate used', `a${SPACE_ENTITY}b`, '\u2007'],
    ['first candidate used', `a${SPACE_ENTITY}b\u2007`, '\u2002'],
    ['all but the last used', `${SPACE_ENTITY}${all.slice(0, 8)}`, '\u2003'],
    ['all nine used', `${SPACE_ENTITY}${all}`, null],
  ])('%s', (_name, text, placeholder) => {
    expect(choosePlaceholder(text)).toBe(placeholder);
  });
});

describe('applying and restoring', () => {
  it.each([
    ['one entity', `a${SPACE_ENTITY}b`],
    ['entities at the ends and side by side', `${SPACE_ENTITY}x${SPACE_ENTITY}${SPACE_ENTITY}`],
    ['other candidates kept apart', `\u2007 ${SPACE_ENTITY} \u2002`],
    ['all nine used: shown as is', `${all}${SPACE_ENTITY}`],
    ['nothing to replace', 'just text'],
  ])('%s round-trips', (_name, text) => {
    const shown = toSourceText(text);
    const expectedShown = shown.placeholder === null ? text : text.split(SPACE_ENTITY).join(shown.placeholder);
    expect(shown.text).toBe(expectedShown);
    expect(restorePlaceholder(shown.text, shown.placeholder)).toBe(text);
  });

  it('turns a typed placeholder into the entity on the way back', () => {
    const { text, placeholder } = toSourceText(`a${SPACE_ENTITY}b`);
    expect(text).toBe('a\u2007b');
    expect(restorePlaceholder(`${text}\u2007`, placeholder)).toBe(`a${SPACE_ENTITY}b${SPACE_ENTITY}`);
  });

  it('leaves text alone without a placeholder', () => {
    expect(applyPlaceholder(`a${SPACE_ENTITY}`, null)).toBe(`a${SPACE_ENTITY}`);
    expect(restorePlaceholder('a\u2007', null)).toBe('a\u2007');
  });
});
