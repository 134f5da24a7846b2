// The Markdown engine: pure TypeScript, no DOM, callable from a worker.

/**
 * The rich document model; node and mark lookups that throw on a missing
 * name; the raw preview record; which marks formatting commands keep apart.
 */
export { markdownSchema, nodeType, markType, rawPreviewOf, formattingExcludes, type RawPreview } from './schema';

/**
 * Parsing. `parseMarkdown` (body) → mdast after the four fix-up passes, with
 * positions into the body (exporters, paste helpers). `markdownToDoc` (body)
 * → document. `markdownToInline` (text) → inline nodes of a first paragraph.
 * `parseBody` (body) → the document plus one `BlockSpan` (lines and offsets in
 * the body) per top-level block, which is what rich/source position mapping
 * needs. `parseBodyHead` (body, chars, blocks) → the first blocks of a long
 * body exactly as `parseBody` has them, read from its first chunks (what a
 * long document opens with). Parses are cached by chunk text;
 * `clearParseCache` drops the cache.
 */
export { parseMarkdown, markdownToDoc, markdownToInline, parseBody, parseBodyHead, clearParseCache, type BlockSpan, type ParsedBody } from './parse';

/**
 * Serialisation. `docToMarkdown` (doc, style?) → the full serialisation;
 * `inlineMathText` / `blockMathText` → the Markdown of a formula.
 */
export { docToMarkdown, defaultStyle, styleKey, inlineMathText, blockMathText, type MarkdownStyle } from './serialize';

/**
 * The save path. `styleFromSource` (text) → marker style; `buildBaseline`
 * (body) → what a save copies from; `docToMarkdownIncremental` (doc,
 * baseline, style) → the body with only changed blocks rewritten, checked
 * to read back as the document, in the body's line endings;
 * `docToMarkdownForBody` (doc, body, style) → the full serialisation in
 * the body's line endings and with its byte-order mark;
 * `blockText` (block, style) → one top-level block's Markdown (cached per
 * block object, the lines the shell's line map uses); `emptyBaseline` for
 * plain text. `writeBody` (doc, baseline, style) → the same body with where
 * each block stands in it (`BlockRanges`, also from a parse's spans by
 * `rangesOfSpans`).
 */
export {
  styleFromSource,
  buildBaseline,
  docToMarkdownIncremental,
  docToMarkdownForBody,
  blockText,
  emptyBaseline,
  writeBody,
  rangesOfSpans,
  type SerialisationBaseline,
  type WrittenBody,
  type BlockRanges,
} from './incremental';

/**
 * Reading a body again after an edit in one place: `reparseChanged`
 * (reading of the old text, new text) → the new reading, only the blocks
 * around the change parsed again (null: parse the whole text).
 */
export { reparseChanged, type ReadBody } from './reparse';

/**
 * The save guard's figures (places checked, widenings by step and cause) and
 * where it logs each widening (the console unless replaced).
 */
export { saveGuardStats, resetSaveGuardStats, setSaveGuardLog, type Widening, type WideningStage } from './saveGuard';

/** Whether the rich view can show a document (its nesting within the depth the view takes). */
export { fitsRichView, MAX_RICH_VIEW_DEPTH } from './depth';

// How a body breaks its lines (every CR LF, lone CR and LF is a line break).
export { lineEndingOf, type LineEnding } from './lineEndings';

/** A document as a flat list of nodes (how a parsed document crosses to another thread; no depth limit). */
export { flattenDoc, unflattenDoc, type FlatNode } from './flatDoc';

/** The HTML allowlist sanitiser and the tag readers. */
export {
  sanitizeHtml,
  readTag,
  readImageTag,
  filterStyle,
  isSafeCssValue,
  decodeEntities,
  type SanitizeMode,
  type SanitizeOptions,
  type TagRecord,
  type TagAttribute,
  type ImageTag,
} from './sanitize';

/** Front matter split off before parsing and re-attached verbatim by the join. */
export {
  splitFrontMatter,
  joinDocument,
  joinLostBody,
  frontMatterLineCount,
  type FrontMatter,
  type DocumentDraft,
} from './frontMatter';

/** Whole-file conversions as the save path does them (what the command-line entry runs). */
export { roundtripText, normalizeText, documentJson } from './codec';

/** The syntax extensions of the dialect (for rendering the same Markdown elsewhere). */
export { syntaxExtensions } from './syntax';
