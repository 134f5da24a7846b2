/**
 * The source box of a formula, an image or an HTML block: a one-line input or a text area that
 * applies on Enter (Ctrl/Cmd+Enter in a text area) or when it loses focus, and cancels on Escape.
 * A text the owner refuses keeps the box open, marked invalid with the owner's message.
 */

import { element } from './viewKit';

export interface SourceBoxOptions {
  multiline: boolean;
  className: string;
  label: string;
  value: string;
  /** Applies a text: true when done, or the message of a refused text. */
  apply(text: string, by: 'enter' | 'blur'): true | string;
  cancel(): void;
  /** One-line box: its width follows the text between these character counts. */
  widthChars?: readonly [number, number];
  /** Text area: its rows follow the line count between these bounds. */
  rows?: readonly [number, number];
}

export interface SourceBox {
  readonly element: HTMLInputElement | HTMLTextAreaElement;
  /** Removes the box without applying. */
  close(): void;
}

const clamp = (value: number, [low, high]: readonly [number, number]) => Math.max(low, Math.min(high, value));

export function createSourceBox(options: SourceBoxOptions): SourceBox {
  const box = options.multiline ? element('textarea', options.className) : element('input', options.className);
  if (box instanceof HTMLInputElement) box.type = 'text';
  box.value = options.value;
  box.setAttribute('aria-label', options.label);
  box.title = options.label;
  box.spellcheck = false;
  let closed = false;
  const fit = () => {
    if (box instanceof HTMLTextAreaElement) box.rows = clamp(box.value.split('\n').length, options.rows ?? [2, 12]);
    else box.size = clamp(box.value.length + 1, options.widthChars ?? [2, 60]);
  };
  const refuse = (message: string) => {
    box.classList.add('is-invalid');
    box.title = message;
    box.setAttribute('aria-invalid', 'true');
  };
  const submit = (by: 'enter' | 'blur') => {
    if (closed) return;
    const result = options.apply(box.value, by);
    if (result !== true) refuse(result);
  };
  box.addEventListener('input', () => {
    box.classList.remove('is-invalid');
    box.removeAttribute('aria-invalid');
    box.title = options.label;
    fit();
  });
  box.addEventListener('keydown', (keyEvent) => {
    const event = keyEvent as KeyboardEvent;
    event.stopPropagation();
    if (event.isComposing || event.keyCode === 229) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      closed = true;
      options.cancel();
    } else if (event.key === 'Enter' && (!options.multiline || event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      submit('enter');
    }
  });
  box.addEventListener('blur', () => submit('blur'));
  fit();
  return {
    element: box,
    close() {
      closed = true;
      box.remove();
    },
  };
}

/**
 * The one source box a view may have open: it marks the view "is-editing" while open, puts the
 * box (or the element `wrap` builds around it) into the view, and Escape returns to the editor.
 */
export class SourceBoxSlot {
  private box: SourceBox | null = null;
  private placed: HTMLElement | null = null;

  constructor(
    private readonly owner: HTMLElement,
    private readonly returnToEditor: () => void,
  ) {}

  get isOpen(): boolean {
    return this.box !== null;
  }

  /** True for events inside the open box (they are the box's, not the editor's). */
  contains(target: EventTarget | null): boolean {
    return this.placed !== null && target instanceof Node && this.placed.contains(target);
  }

  open(options: Omit<SourceBoxOptions, 'cancel'>, wrap: (box: HTMLElement) => HTMLElement = (box) => box): void {
    if (this.box) return;
    const box = createSourceBox({
      ...options,
      cancel: () => {
        this.close();
        this.returnToEditor();
      },
    });
    this.box = box;
    this.placed = wrap(box.element);
    this.owner.classList.add('is-editing');
    this.owner.append(this.placed);
    box.element.focus();
  }

  close(): void {
    this.box?.close();
    this.placed?.remove();
    this.box = null;
    this.placed = null;
    this.owner.classList.remove('is-editing');
  }
}
