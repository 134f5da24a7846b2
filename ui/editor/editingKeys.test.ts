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
    ['Backspace at a task item with text lifts it out, box and all', '- [ ] a\n- [x] ‸b', 'Backspace', '- [ ] a\n\n‸b'],
    ['Backspace at a nested item start lifts it one level', '- a\n  - ‸b', 'Backspace', '- a\n- ‸b'],
    ['Backspace later in an item is left to the base key map', '- a\n\n  ‸b', 'Backspace', null],
    // "↳" marks an item without a marker of its own.
    ['Backspace at an item without marker joins it to the previous text', '- a\n- ↳‸b\n- c', 'Backspace', '- a‸b\n- c'],
    ['and its other blocks follow into the previous item', '- a\n\n  c\n- ↳‸b\n\n  d', 'Backspace', '- a\n\n  c‸b\n\n  d'],
    ['the previous text may sit in a nested list', '- a\n  - x\n- ↳‸b', 'Backspace', '- a\n  - x‸b'],
    ['the first item without marker is lifted out', '- ↳‸b\n- c', 'Backspace', '‸b\n\n- c'],
    ['after an item ending in code it is lifted out', '- ```\n  x\n  ```\n- ↳‸b', 'Backspace', '- ```\n  x\n  ```\n\n‸b'],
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
