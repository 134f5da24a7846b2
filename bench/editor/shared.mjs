// What both editor benchmarks share: the generated documents and the scripts they run in the page.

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

// In-page helpers: the time from a key press (its event's own time stamp) to the first frame
// painted after the change.
export const PAGE_HELPERS = `
  window.__paint = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  window.__keyTimes = [];
  window.__watchKeys = (root) => {
    let pressed = null;
    window.addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
    new MutationObserver(() => {
      if (pressed === null) return;
      const t0 = pressed;
      pressed = null;
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - t0), 0));
    }).observe(root, { subtree: true, childList: true, characterData: true });
  };
  true;
`;

/** An expression that scrolls the pane holding `selector` elements to the middle of the document. */
export const scrollToMiddle = (selector) => `(() => {
  let scroller = document.querySelector(${JSON.stringify(selector)}).parentElement;
  while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  scroller ??= document.scrollingElement;
  scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2;
  return true;
})()`;

/** An expression giving, as JSON, a point inside a displayed paragraph near the middle of the window. */
export const shownParagraphPoint = (selector) => `(() => {
  const middle = innerHeight / 2;
  const shown = [...document.querySelectorAll(${JSON.stringify(selector)})].filter((p) => p.getClientRects().length > 0 && p.textContent.length > 40);
  const target = shown.find((p) => p.getBoundingClientRect().top >= middle - 200) ?? shown[0];
  const r = target.getBoundingClientRect();
  return JSON.stringify({ x: r.left + 40, y: r.top + 8 });
})()`;
