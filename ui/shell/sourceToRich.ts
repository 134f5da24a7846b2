/**
 * Handing the source editor's text to the rich editor. The text is parsed by the body parser (off
 * the main thread for all but small texts) and the rich editor then rewrites only the top-level
 * blocks that changed, so neither a mode switch nor mixed mode's updates freeze the window on a
 * long document. Applications run one after the other: one asked for while another runs waits
 * for it and then applies the text as it stands by then (often nothing is left to do).
 */

import type { Node as PMNode } from 'prosemirror-model';

import { markdownSchema, rangesOfSpans, reparseChanged, type BlockRanges, type ReadBody } from '../markdown/index';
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
  /** The rich editor's document (its top-level blocks in order), or null. */
  richDocument(): PMNode | null;
  /** Puts the parsed document into the rich editor as coming from the source, keeping the pane's scroll offset. */
  show(doc: PMNode): void;
  /** `text` was shown (`ok`) or could not be parsed; the shell updates the mode state and the status. */
  settled(text: string, ok: boolean): void;
}

export class SourceToRich {
  private tail: Promise<unknown> = Promise.resolve();
  /**
   * The source text the rich editor's blocks read from, with where each stands in it: an edit of
   * a long text is then read again around the edit only, on the spot, rather than parsed whole.
   * It stands only while the rich editor holds exactly those blocks.
   */
  private reading: ReadBody | null = null;
  /** A parse started ahead of need, for the text and the rich editor it was started for. */
  private prepared: { text: string; generation: number; parsed: Promise<ParsedDocument> } | null = null;

  constructor(private readonly parts: SourceToRichParts) {}

  /**
   * The source editor was given `text` (Markdown) from the rich editor's `blocks`, each at its
   * range; null ranges: not known, the next application parses the whole text.
   */
  sourceSet(text: string, blocks: readonly PMNode[] | null, ranges: BlockRanges | null): void {
    this.reading = blocks && ranges && ranges.length === 3 * blocks.length ? { text, blocks, ranges } : null;
  }

  /** The rich editor's blocks, when they are the ones the kept reading holds. */
  private currentReading(): ReadBody | null {
    const reading = this.reading;
    const doc = reading && this.parts.richDocument();
    if (!reading || !doc || doc.childCount !== reading.blocks.length) return null;
    for (let i = 0; i < reading.blocks.length; i++) if (doc.child(i) !== reading.blocks[i]) return null;
    return reading;
  }

  /** Keeps the reading of `text` by the blocks the rich editor now holds (the same in number and order as `read`). */
  private keepReading(text: string, ranges: BlockRanges): void {
    const doc = this.parts.richDocument();
    const blocks: PMNode[] = [];
    doc?.forEach((block) => blocks.push(block));
    this.sourceSet(text, doc ? blocks : null, ranges);
  }

  /**
   * Parses the pending source text ahead of need (in "source" mode, once typing pauses), so that
   * leaving the mode finds it parsed. The rich editor is not touched. Not needed when the text
   * can be read again around its edit.
   */
  prepare(): void {
    const { parts } = this;
    const modes = parts.modes();
    const text = sourceMarkdown(modes);
    if (!modes.sourcePending || text === null || !parts.hasRichEditor()) return;
    if (this.currentReading()) return;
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
    const kept = this.currentReading();
    const local = kept && reparseChanged(kept, text);
    if (local) {
      parts.show(markdownSchema.nodes.doc.create(null, [...local.blocks]));
      this.keepReading(text, local.ranges);
      parts.settled(text, true);
      return 'applied';
    }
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
    parts.show(parsed.doc);
    const { spans } = parsed.baseline;
    if (spans.length === parsed.doc.childCount) this.keepReading(text, rangesOfSpans(spans));
    else this.reading = null;
    parts.settled(text, true);
    return 'applied';
  }
}
