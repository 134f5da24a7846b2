/**
 * The top-level blocks of the rich editor's document: how many there are, each block, where it
 * starts, which one holds a position, and its element in the view. A long document holds its
 * blocks in invisible sections in the editor's own state (see sections.ts); these helpers see
 * through them, so editor code that means "a top-level block" goes through them and never through
 * the document's own children. Block indices are those of the flat document the rest of the
 * system sees; positions are the editor's own.
 */

export { forEachTopBlock, isSection, topBlock, topBlockAt, topBlockCount, topBlockPos, topDepth } from './sections';
export { blockElement } from './blockWindow';
