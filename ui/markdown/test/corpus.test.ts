import { describe, expect, it } from 'vitest';
import { corpusSample } from './corpus';
import { editFile, serialiseFile } from './corpusCheck';

// Real README, CHANGELOG and documentation files of the installed packages
// (bench/engine/corpus.ts runs all of them).
const files = corpusSample(48);

describe('real-world Markdown files', () => {
  it('are enough to say something', () => {
    expect(files.length).toBe(48);
  });

  it('save an edit at the end of a block within that block, read back as the edited document', { timeout: 120_000 }, () => {
    const failed: string[] = [];
    for (const file of files) {
      for (const r of editFile(file.text, 6)) if (!r.local || !r.correct) failed.push(`${file.name} block ${r.block}: local ${r.local}, correct ${r.correct}`);
    }
    expect(failed).toEqual([]);
  });

  it('render the same HTML once fully re-serialised, and a second pass changes nothing', { timeout: 120_000 }, () => {
    const failed: string[] = [];
    for (const file of files) {
      const s = serialiseFile(file.text);
      if (!s.sameHtml || !s.idempotent) failed.push(`${file.name}: same HTML ${s.sameHtml}, idempotent ${s.idempotent}`);
    }
    expect(failed).toEqual([]);
  });
});
