/** Key presses as binding texts ("Mod+Shift+S") and the page-side shortcut listener. */

const PUNCTUATION_CODES: Record<string, string> = {
  Comma: ',',
  Period: '.',
  Slash: '/',
  Semicolon: ';',
  Quote: "'",
  BracketLeft: '[',
  BracketRight: ']',
  Minus: '-',
  Equal: '=',
  Backslash: '\\',
  Backquote: '`',
};

export interface KeyLike {
  code: string;
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

function keyPart(event: KeyLike): string | null {
  const code = event.code;
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  if (code in PUNCTUATION_CODES) return PUNCTUATION_CODES[code];
  if (/^[A-Za-z0-9]$/.test(event.key)) return event.key.toUpperCase();
  return null;
}

/**
 * The binding text of a key press: only when exactly one of Ctrl and Cmd is held; the key comes
 * from the physical key code. Null when the press is no binding.
 */
export function bindingFromKeyEvent(event: KeyLike): string | null {
  if (event.ctrlKey === event.metaKey) return null;
  const key = keyPart(event);
  if (!key) return null;
  let binding = 'Mod';
  if (event.shiftKey) binding += '+Shift';
  if (event.altKey) binding += '+Alt';
  return binding + '+' + key;
}

/** True for presses that belong to an input method's composition. */
export function isComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

/**
 * Listens to key presses on `target`; a press whose binding is in `table()` has its default
 * prevented and goes to `run` with the mapped menu id. Returns the remover.
 */
export function listenForShortcuts(
  target: Window,
  table: () => Record<string, string>,
  run: (id: string) => void,
): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || isComposing(event)) return;
    const binding = bindingFromKeyEvent(event);
    if (!binding) return;
    const id = table()[binding];
    if (!id) return;
    event.preventDefault();
    run(id);
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
