// Inputs that make naive Markdown code super-linear (the pathological
// benchmark runs them at growing sizes; the tests check that they come back
// byte for byte and render alike after a full serialisation).
/** Each input by name, made at about `size` characters. */
export const PATHOLOGICAL_INPUTS: Record<string, (size: number) => string> = {
  '"[" repeated': (size) => '['.repeat(size),
  '"[a](" repeated': (size) => '[a]('.repeat(size / 4),
  '"**a" repeated': (size) => '**a'.repeat(size / 3),
  'backtick runs of growing length': (size) => {
    let s = '';
    for (let k = 1; s.length < size; k++) s += '`'.repeat(k) + 'a';
    return s;
  },
  'footnote definitions and uses': (size) => {
    let s = '';
    let defined = 0;
    while (s.length < size / 2) s += `[^n${defined}]: note ${defined++}\n\n`;
    let uses = '';
    for (let i = 0; uses.length < size / 2; i++) uses += `use [^n${i % defined}] `;
    return s + uses + '\n';
  },
  'footnote definitions only': (size) => {
    let s = '';
    for (let i = 0; s.length < size; i++) s += `[^n${i}]: note ${i}\n\n`;
    return s;
  },
  'reference definitions only': (size) => {
    let s = '';
    for (let i = 0; s.length < size; i++) s += `[r${i}]: /u${i} "t${i}"\n`;
    return s;
  },
  'a long paragraph of collapsed references': (size) => longParagraph(size, (i) => `[a${i % 50}][] `),
  'a long paragraph of full references': (size) => longParagraph(size, (i) => `[w${i}][a${i % 50}] `),
  'a long paragraph of e-mail addresses': (size) => longParagraph(size, (i) => `a${i}@b.co `),
  'a long paragraph of "www." addresses': (size) => longParagraph(size, (i) => `www.a${i}.com `),
  'reference definitions and uses': (size) => {
    let s = '';
    let defined = 0;
    while (s.length < size / 2) s += `[r${defined}]: /u${defined++}\n`;
    s += '\n';
    for (let i = 0; s.length < size; i++) s += `[r${i % defined}] `;
    return s + '\n';
  },
};

/** One paragraph of `size` characters (a line break every few words) after the definitions of "a0" to "a49". */
function longParagraph(size: number, word: (i: number) => string): string {
  let s = '';
  for (let i = 0; i < 50; i++) s += `[a${i}]: /u${i}\n`;
  s += '\n';
  for (let i = 0; s.length < size; i++) s += word(i) + (i % 8 === 7 ? '\n' : '');
  return s.trimEnd() + '\n';
}
