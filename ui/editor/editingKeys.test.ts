import { describe, expect, test } from 'vitest';

import { runMarked } from './commands/markedDoc';
import { editingKeys } from './editingKeys';

const keys = editingKeys();

describe('structural keys', () => {
  test.each([
    ['Enter in an empty item leaves the list', '- a\n- ‸', 'Enter', '- a\n\n‸'],
    ['Enter in a non-empty item is left to the item split', '- a‸', 'Enter', null],
    ['Backspace in an empty task removes its box first', '- [ ] ‸', 'Backspace', '- ‸'],
    ['Backspace at an item start lifts it out', '- a\n- ‸b', 'Backspace', '- a\n\n‸b'],
    ['Backspace after a list moves the paragraph into its last item', '- a\n\n‸b', 'Backspace', '- a\n\n  ‸b'],
    ['Tab in a code block indents four spaces at the caret', '```\nx‸\n```', 'Tab', '```\nx    ‸\n```'],
    ['Tab on selected code lines indents each', '```\n⟦a\nb⟧\n```', 'Tab', '```\n    ⟦a\n    b⟧\n```'],
    ['Shift+Tab removes up to four spaces', '```\n      ‸x\n```', 'Shift-Tab', '```\n  ‸x\n```'],
    ['Tab nests a list item', '- a\n- b‸', 'Tab', '- a\n  - b‸'],
    ['Tab in the first item inserts two spaces', '- a‸', 'Tab', '- a  ‸'],
    ['Tab elsewhere inserts two spaces', 'a‸b', 'Tab', 'a  ‸b'],
  ])('%s', (_name, before, key, after) => {
    expect(runMarked(before, keys[key]!)).toBe(after);
  });
});
