/**
 * The shell's modal prompts (unsaved changes, closing several tabs, a file above the size limit):
 * one on screen at a time. Asking while one is open answers the open one with "cancel".
 */

import type { Prompt, PromptAnswer } from './shellState';

export class ShellPrompts {
  private prompt: Prompt | null = null;
  private resolve: ((answer: PromptAnswer) => void) | null = null;
  private idleWaiters: (() => void)[] = [];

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
        for (const waiter of this.idleWaiters.splice(0)) waiter();
      };
      this.prompt = prompt;
      this.changed();
    });
  }

  /** Resolves once no prompt is on screen (at once when none is). */
  idle(): Promise<void> {
    if (!this.prompt) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  answer(answer: PromptAnswer): void {
    this.resolve?.(answer);
  }
}
