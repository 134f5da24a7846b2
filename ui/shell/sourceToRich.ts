/**
 * Handing the source editor's text to the rich editor. The text is parsed by the body parser (off
 * the main thread for all but small texts) and the rich editor then rewrites only the top-level
 * blocks that changed, so neither a mode switch nor mixed mode's updates freeze the window on a
 * long document. Applications run one after the other: one asked for while another runs waits
 * for it and then applies the text as it stands by then (often nothing is left to do).
 */

import { isAbandoned, type ParsedDocument } from './bodyParser';
import { sourceMarkdown, type ModeState } from './modes';

/** How an application ended: shown, not parsable, or moot (another document, a rich editor gone). */
export type ApplyOutcome = 'applied' | 'failed' | 'gone';

/** What the hand-over needs from the shell. */
export interface SourceToRichParts {
  modes(): ModeState;
  hasRichEditor(): boolean;
  /** Changes whenever the rich editor is rebuilt for another text (open, tab switch, close). */
  generation(): number;
  parse(markdown: string): Promise<ParsedDocument>;
  /**
   * Puts the parsed document into the rich editor as coming from the source, keeping the pane's
   * scroll offset; its baseline (of the source text) is what a later save copies unchanged blocks
   * from, so that they keep the spelling the user typed.
   */
  show(parsed: ParsedDocument): void;
  /** `text` was shown (`ok`) or could not be parsed; the shell updates the mode state and the status. */
  settled(text: string, ok: boolean): void;
}

export class SourceToRich {
  private tail: Promise<unknown> = Promise.resolve();
  /** A parse started ahead of need, for the text and the rich editor it was started for. */
  private prepared: { text: string; generation: number; parsed: Promise<ParsedDocument> } | null = null;

  constructor(private readonly parts: SourceToRichParts) {}

  /**
   * Parses the pending source text ahead of need (in "source" mode, once typing pauses), so that
   * leaving the mode finds it parsed. The rich editor is not touched.
   */
  prepare(): void {
    const { parts } = this;
    const modes = parts.modes();
    const text = sourceMarkdown(modes);
    if (!modes.sourcePending || text === null || !parts.hasRichEditor()) return;
    const generation = parts.generation();
    if (this.prepared?.text === text && this.prepared.generation === generation) return;
    const parsed = parts.parse(text);
    parsed.catch(() => undefined);
    this.prepared = { text, generation, parsed };
  }

  /** Applies the pending source text, after any application still running. */
  applyPending(): Promise<ApplyOutcome> {
    const next = this.tail.then(() => this.applyOnce());
    this.tail = next.catch(() => undefined);
    return next;
  }

  /**
   * Applies until no source edit is pending (edits made while a parse runs are applied in the next
   * round, up to `rounds`); the outcome of the last round.
   */
  async applyAll(rounds = 4): Promise<ApplyOutcome> {
    let outcome: ApplyOutcome = 'applied';
    for (let i = 0; i < rounds && this.parts.modes().sourcePending; i++) {
      outcome = await this.applyPending();
      if (outcome !== 'applied') return outcome;
    }
    return outcome;
  }

  private async applyOnce(): Promise<ApplyOutcome> {
    const { parts } = this;
    const modes = parts.modes();
    const text = sourceMarkdown(modes);
    if (!modes.sourcePending || text === null || !parts.hasRichEditor()) return 'applied';
    const generation = parts.generation();
    const ready = this.prepared?.text === text && this.prepared.generation === generation ? this.prepared.parsed : null;
    this.prepared = null;
    let parsed: ParsedDocument;
    try {
      parsed = await (ready ?? parts.parse(text));
    } catch (error) {
      if (isAbandoned(error) || generation !== parts.generation()) return 'gone';
      parts.settled(text, false);
      return 'failed';
    }
    if (generation !== parts.generation() || !parts.hasRichEditor()) return 'gone';
    parts.show(parsed);
    parts.settled(text, true);
    return 'applied';
  }
}
