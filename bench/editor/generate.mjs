// The generated documents of the editor benchmarks.

/** A CommonMark document of about `mb` megabytes: headings, paragraphs with marks, lists, quotes, code. */
export function generate(mb) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < mb * 1024 * 1024; i++) {
    const block = [
      `## Section ${i}`,
      `This is paragraph ${i} with *emphasis*, **strong text**, \`inline code\` and a [link](https://example.com/${i}). It goes on for a while so that lines wrap in the view.`,
      `- first item ${i}\n- second item with **bold**\n- third item`,
      `> A quoted line in section ${i}.`,
      '```js\nconst value = ' + i + ';\nconsole.log(value);\n```',
      `1. one\n2. two\n3. three`,
    ].join('\n\n');
    parts.push(block);
    size += block.length + 2;
  }
  return parts.join('\n\n') + '\n';
}
