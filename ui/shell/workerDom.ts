/**
 * The one piece of DOM the Markdown tokeniser's browser build reaches for: an element whose
 * innerHTML decodes a named character reference. A worker has no document, so the same decoding
 * is done from the entity table. Imported by the worker before the engine.
 */

import { characterEntities } from 'character-entities';

interface DecodingElement {
  innerHTML: string;
  readonly textContent: string;
}

function decodingElement(): DecodingElement {
  let text = '';
  return {
    set innerHTML(value: string) {
      const name = value.slice(1, -1);
      text = Object.prototype.hasOwnProperty.call(characterEntities, name) ? characterEntities[name]! : value;
    },
    get innerHTML() {
      return text;
    },
    get textContent() {
      return text;
    },
  };
}

const scope = globalThis as { document?: unknown };
scope.document ??= { createElement: () => decodingElement() };

export {};
