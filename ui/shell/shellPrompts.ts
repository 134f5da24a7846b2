/**
 * The shell's modal prompts (unsaved changes, closing several tabs, a file above the size limit):
 * one on screen at a time. Asking while one is open answers the open one with "cancel".
 */

import type { Prompt, PromptAnswer } from './shellState';

export class ShellPrompts {
  private prompt: Prompt | null = null;
  private resolve: ((answer: PromptAnswer) => void) | null = null;

  /** `changed` is called whenever a prompt appears or goes. */
  constructor(private readonly changed: () => void) {}

  current(): Prompt | null {
    return this.prompt;
  }

  ask(prompt: Prompt): Promise<PromptAnswer> {
    this.resolve?.('cancel');
    return new Promise((resolve) => {
      this.resolve = (answer) => {
        this.resolve = null;
        this.prompt = null;
        this.changed();
        resolve(answer);
      };
      this.prompt = prompt;
      this.changed();
    });
  }

  answer(answer: PromptAnswer): void {
    this.resolve?.(answer);
  }
}
