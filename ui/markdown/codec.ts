// Whole-file conversions as the editor's save path does them: front matter
// split off and re-attached verbatim, the body joined with one final line break.
import { splitFrontMatter, joinDocument } from './frontMatter';
import { markdownToDoc } from './parse';
import { buildBaseline, docToMarkdownForBody, docToMarkdownIncremental, styleFromSource } from './incremental';

/** A file parsed and written back unchanged (the incremental save over its own baseline). */
export function roundtripText(text: string): string {
  const draft = splitFrontMatter(text);
  const doc = markdownToDoc(draft.body);
  const body = docToMarkdownIncremental(doc, buildBaseline(draft.body), styleFromSource(text));
  return joinDocument({ frontMatter: draft.frontMatter, body });
}

/** A file with its body fully re-serialised (in the body's line endings, its byte-order mark kept). */
export function normalizeText(text: string): string {
  const draft = splitFrontMatter(text);
  const body = docToMarkdownForBody(markdownToDoc(draft.body), draft.body, styleFromSource(text));
  return joinDocument({ frontMatter: draft.frontMatter, body });
}

/** The document JSON of a file's body. */
export function documentJson(text: string): string {
  return JSON.stringify(markdownToDoc(splitFrontMatter(text).body).toJSON(), null, 2) + '\n';
}
