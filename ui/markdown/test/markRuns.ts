// Rendered HTML compared by meaning rather than by nesting: the inline
// marks of the model (emphasis, strong, code, strikethrough, underline,
// font and links) are read as a set per text run, so that "<em><strong>"
// and "<strong><em>", or an emphasis nested in an emphasis, compare equal,
// as the model cannot tell them apart. Everything else (block tags, their
// attributes, atoms such as images and breaks, the text) must be the same.

const MARK_TAGS = new Set(['em', 'strong', 'code', 'del', 'u', 'font', 'a']);
const TOKEN = /<!--[\s\S]*?-->|<\/?([A-Za-z][A-Za-z0-9-]*)(?:[^>"']|"[^"]*"|'[^']*')*>|[^<]+|</g;

/** The HTML as a list of runs: block tags and atoms as written, text prefixed by the marks it carries. */
export function markRuns(html: string): string[] {
  const open: Array<{ name: string; tag: string }> = [];
  const runs: string[] = [];
  let lastMarks: string | null = null;
  const marks = () => [...new Set(open.map((m) => m.tag))].sort().join('');
  const push = (run: string, text: boolean) => {
    const set = marks();
    if (text && lastMarks === set && runs.length) runs[runs.length - 1] += run;
    else runs.push(set + '\u0001' + run);
    lastMarks = text ? set : null;
  };
  for (const m of html.matchAll(TOKEN)) {
    const token = m[0];
    const name = m[1]?.toLowerCase();
    if (name && MARK_TAGS.has(name)) {
      if (token.startsWith('</')) {
        for (let i = open.length - 1; i >= 0; i--) {
          if (open[i].name === name) {
            open.splice(i, 1);
            break;
          }
        }
      } else {
        open.push({ name, tag: token });
      }
      continue;
    }
    push(token, !name && !token.startsWith('<!--'));
  }
  return runs;
}

/** Whether two renderings hold the same runs. */
export function sameRuns(a: string, b: string): boolean {
  const x = markRuns(a);
  const y = markRuns(b);
  return x.length === y.length && x.every((run, i) => run === y[i]);
}
