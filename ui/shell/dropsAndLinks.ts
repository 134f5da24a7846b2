/**
 * Where paths from outside the document lead: files dropped on the window (the first document is
 * opened, the rest reported) and links followed from the rich editor and the help pages (external
 * addresses, anchors of this document, other text documents with an optional anchor).
 */

import type { HostClient } from '../host';
import type { DropPosition } from '../host/types';
import type { RichEditorHandle } from '../editor/RichEditor';
import { classifyDrop, resolveLink } from './documents';
import { dropNameList } from './format';
import { nextFrame } from './frames';

/** A target document must be active within this many frames for its anchor to be revealed. */
const REVEAL_FRAMES = 30;

export interface DropAndLinkParts {
  host: Pick<HostClient, 'openExternal' | 'authorizeLink'>;
  t(key: string): string;
  statusKey(key: string, vars?: Record<string, unknown>): void;
  activePath(): string | null;
  rich(): RichEditorHandle | null;
  openPath(path: string, options: { authorized: boolean }): Promise<boolean>;
  openFromOutside(path: string): Promise<boolean>;
  /** Inserts dropped images into the rich editor and reports by `report` (a key and the names it lists). */
  dropImages(images: readonly string[], rejected: readonly string[], at: DropPosition, report: (key: string, names: string[]) => void): Promise<void>;
}

/** The document a link was followed in, when it is not the active one. */
export interface LinkOrigin {
  path: string | null;
  rich(): RichEditorHandle | null;
}

export class DropsAndLinks {
  constructor(private readonly parts: DropAndLinkParts) {}

  async handleDrop(paths: readonly string[], at: DropPosition): Promise<void> {
    const { parts } = this;
    const { documents, images, rejected } = classifyDrop(paths);
    const joiner = parts.t('drop.nameJoiner');
    if (documents.length > 0) {
      await parts.openFromOutside(documents[0]!);
      const skipped = [...documents.slice(1), ...images, ...rejected];
      if (skipped.length > 0) parts.statusKey('drop.partial', { names: dropNameList(skipped, joiner) });
      return;
    }
    if (images.length > 0) {
      await parts.dropImages(images, rejected, at, (key, names) =>
        parts.statusKey(key, names.length > 0 ? { names: dropNameList(names, joiner) } : undefined),
      );
      return;
    }
    parts.statusKey('drop.unsupported', { names: dropNameList(rejected, joiner) });
  }

  /**
   * Follows a link of the active document, or of `from` (the reference pane): a relative path is
   * read against that document's folder and an anchor is looked for in that view.
   */
  async openLink(href: string, from?: LinkOrigin): Promise<void> {
    const { parts } = this;
    const target = resolveLink(href, from ? from.path : parts.activePath());
    if (target.kind === 'external') {
      await parts.host.openExternal(target.url);
      return;
    }
    if (target.kind === 'anchor') {
      if (!(from ? from.rich() : parts.rich())?.revealAnchor(href)) parts.statusKey('app.anchorMissing', { href });
      return;
    }
    if (target.kind === 'refused') {
      parts.statusKey('app.linkRefused', { href });
      return;
    }
    try {
      // A link authorises at most the one file it leads to, never a folder.
      await parts.host.authorizeLink(target.path);
    } catch {
      parts.statusKey('app.linkRefused', { href });
      return;
    }
    if (!(await parts.openPath(target.path, { authorized: true })) || !target.anchor) return;
    for (let i = 0; i < REVEAL_FRAMES && !(parts.rich() && parts.activePath() === target.path); i++) await nextFrame();
    await nextFrame();
    if (!parts.rich()?.revealAnchor('#' + target.anchor)) parts.statusKey('app.anchorMissing', { href });
  }
}
