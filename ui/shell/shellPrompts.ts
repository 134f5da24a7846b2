/**
 * The shell's modal prompts (unsaved changes, closing several tabs, a file above the size limit,
 * a line of text): one on screen at a time. Asking while one is open answers the open one with
 * "cancel".
 */

import type { Prompt, PromptAnswer } from './shellState';

export class ShellPrompts {
  private prompt: Prompt | null = null;
  private resolve: ((answer: PromptAnswer, text: string) => void) | null = null;
  private idleWaiters: (() => void)[] = [];

  /** `changed` is called whenever a prompt appears or goes. */
  constructor(private readonly changed: () => void) {}

  current(): Prompt | null {
    return this.prompt;
  }

  ask(prompt: Prompt): Promise<PromptAnswer> {
    return this.show(prompt).then(({ answer }) => answer);
  }

  /** Asks for a line of text, preset to `preset`: the text confirmed, or null when cancelled. */
  askText(title: string, preset: string): Promise<string | null> {
    return this.show({ kind: 'text', title, preset }).then(({ answer, text }) => (answer === 'confirm' ? text : null));
  }

  /** Resolves once no prompt is on screen (at once when none is). */
  idle(): Promise<void> {
    if (!this.prompt) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  /** Answers the prompt on screen; `text` is what a text prompt was confirmed with. */
  answer(answer: PromptAnswer, text = ''): void {
    this.resolve?.(answer, text);
  }

  private show(prompt: Prompt): Promise<{ answer: PromptAnswer; text: string }> {
    this.resolve?.('cancel', '');
    return new Promise((resolve) => {
      this.resolve = (answer, text) => {
        this.resolve = null;
        this.prompt = null;
        this.changed();
        resolve({ answer, text });
        for (const waiter of this.idleWaiters.splice(0)) waiter();
      };
      this.prompt = prompt;
      this.changed();
    });
  }
}
