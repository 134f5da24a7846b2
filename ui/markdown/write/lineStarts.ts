// What a line starts when written at the start of a line: the blocks that
// can interrupt a paragraph (so that a block of raw source after a paragraph
// in a tight list item needs no blank line, and raw HTML in running text
// must not stand at a line's start).

const HTML_BLOCK_START =
  /^ {0,3}(?:<(?:script|pre|style|textarea)(?:[ \t>]|$)|<!--|<\?|<![A-Za-z]|<!\[CDATA\[|<\/?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul)(?:[ \t>]|\/>|$))/i;

/** Whether text at a line's start opens an HTML block of the kinds that interrupt a paragraph. */
export function opensHtmlBlock(text: string): boolean {
  return HTML_BLOCK_START.test(text);
}

const INTERRUPTING_START =
  /^ {0,3}(?:#{1,6}(?:[ \t]|$)|>|`{3,}|~{3,}|\${2,}|:{2,}[A-Za-z]|(?:\*[ \t]*){3,}$|(?:-[ \t]*){3,}$|(?:_[ \t]*){3,}$|[-+*][ \t]+\S|1[.)][ \t]+\S)/;

/** Whether a block whose text starts with `text` interrupts a paragraph written right above it. */
export function interruptsParagraphText(text: string): boolean {
  const firstLine = text.slice(0, text.indexOf('\n') >>> 0);
  return opensHtmlBlock(firstLine) || INTERRUPTING_START.test(firstLine);
}
