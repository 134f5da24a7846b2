/**
 * A page that mounts the source editor alone, the way the shell drives it: the reported text is
 * kept in state and handed back as the value. End-to-end tests steer it through `window.__sourceDev`.
 */

import { useCallback, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';

import type { SourceCaret, SourcePosition, Span } from '../lineMap';
import { SourceEditor, type SourceEditorHandle, type TextRange } from '../SourceEditor';

const SAMPLE = `# Source editor

Some **strong**, *emphasis*, ~~struck~~ and \`inline code\` text, a [link](https://example.com "title")
and an autolink <https://example.com>, an escape \\* and an entity &amp; &#x20;.

## Lists

- first item
- [ ] a task
- [x] a done task
  1. nested
  2. numbered

> A quote with **bold** text
> over two lines

<!-- a comment -->

\`\`\`ts
const answer: number = 42; // code
\`\`\`

| a | b |
| - | - |
| c | d |

---

[label]: https://example.com
`;

/** About 5 MB of Markdown: numbered copies of the sample, blank lines and all, as a long document has them. */
function bigText(bytes = 5 * 1024 * 1024): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 1; size < bytes; i += 1) {
    const part = SAMPLE.replace('# Source editor', `# Part ${i}`);
    parts.push(part);
    size += part.length + 1;
  }
  return parts.join('\n');
}

interface DevState {
  value: string;
  plainText: boolean;
  highlight: Span | null;
  findHits: TextRange[];
  findActive: number | null;
  revealAt: SourcePosition | null;
  focusOnReveal: boolean;
  revealRange: TextRange | null;
  key: number;
}

interface DevApi {
  reported(): string;
  caret(): SourceCaret | null;
  changes(): number;
  set(patch: Partial<DevState>): void;
  remount(value: string): void;
  bigText(bytes?: number): string;
  handle(): SourceEditorHandle | null;
}

declare global {
  interface Window {
    __sourceDev: DevApi;
  }
}

const t = (key: string) => (key === 'source.aria' ? 'Source mode' : key);

function DevPage() {
  const [state, setState] = useState<DevState>({
    value: SAMPLE,
    plainText: false,
    highlight: null,
    findHits: [],
    findActive: null,
    revealAt: null,
    focusOnReveal: true,
    revealRange: null,
    key: 1,
  });
  const [caret, setCaret] = useState<SourceCaret | null>(null);
  const handle = useRef<SourceEditorHandle>(null);
  const reported = useRef(SAMPLE);
  const caretRef = useRef<SourceCaret | null>(null);
  const changes = useRef(0);

  const onChange = useCallback((text: string) => {
    reported.current = text;
    changes.current += 1;
    setState((s) => ({ ...s, value: text }));
  }, []);
  const onCaretChange = useCallback((next: SourceCaret) => {
    caretRef.current = next;
    setCaret(next);
  }, []);

  window.__sourceDev = {
    reported: () => reported.current,
    caret: () => caretRef.current,
    changes: () => changes.current,
    set: (patch) => {
      if (patch.value !== undefined) reported.current = patch.value;
      setState((s) => ({ ...s, ...patch }));
    },
    remount: (value) => {
      reported.current = value;
      setState((s) => ({ ...s, value, key: s.key + 1 }));
    },
    bigText,
    handle: () => handle.current,
  };

  return (
    <>
      <div className="dev-bar">{caret ? `${caret.line}:${caret.column} / ${caret.lines}` : '—'}</div>
      <SourceEditor
        key={state.key}
        ref={handle}
        value={state.value}
        plainText={state.plainText}
        highlight={state.highlight}
        findHits={state.findHits}
        findActive={state.findActive}
        revealAt={state.revealAt}
        focusOnReveal={state.focusOnReveal}
        revealRange={state.revealRange}
        onChange={onChange}
        onCaretChange={onCaretChange}
        t={t}
      />
    </>
  );
}

createRoot(document.getElementById('root')!).render(<DevPage />);
