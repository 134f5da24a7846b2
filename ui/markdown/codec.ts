// Whole-file conversions as the editor's save path does them: front matter
// split off and re-attached verbatim; normalising also ends the body in one
// line break.
import { splitFrontMatter, joinDocument, trailingBreaksStart } from './frontMatter';
import { markdownToDoc } from './parse';
import { buildBaseline, docToMarkdownForBody, docToMarkdownIncremental, styleFromSource } from './incremental';

/** A file parsed and written back unchanged (the incremental save over its own baseline). */
export function roundtripText(text: string): string {
  const draft = splitFrontMatter(text);
  const doc = markdownToDoc(draft.body);
  const body = docToMarkdownIncremental(doc, buildBaseline(draft.body), styleFromSource(text));
  return joinDocument({ frontMatter: draft.frontMatter, body });
}

/**
 * A file with its body fully re-serialised (in the body's line endings, its
 * byte-order mark kept) and ending in one line break (CR LF or CR when the
 * body's trailing line breaks end so).
 */
export function normalizeText(text: string): string {
  const draft = splitFrontMatter(text);
  const body = docToMarkdownForBody(markdownToDoc(draft.body), draft.body, styleFromSource(text));
  return joinDocument({ frontMatter: draft.frontMatter, body: withOneFinalBreak(body) });
}

function withOneFinalBreak(body: string): string {
  const end = trailingBreaksStart(body);
  if (end === 0) return '';
  const trailing = body.slice(end);
  return body.slice(0, end) + (trailing.endsWith('\r\n') ? '\r\n' : trailing.endsWith('\r') ? '\r' : '\n');
}

/** The document JSON of a file's body. */
export function documentJson(text: string): string {
  return JSON.stringify(markdownToDoc(splitFrontMatter(text).body).toJSON(), null, 2) + '\n';
}
