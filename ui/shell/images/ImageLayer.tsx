/** The image support's overlays: the context menu of document images and the image viewer. */

import { useSyncExternalStore } from 'react';

import { ContextMenu } from '../ContextMenu';
import type { EditMode } from '../modes';
import type { ShellText } from '../text';
import { ImageViewer } from './ImageViewer';
import type { ShellImages } from './ShellImages';

export function ImageLayer({ images, mode, t }: { images: ShellImages; mode: EditMode; t: ShellText }) {
  const menu = useSyncExternalStore(images.menu.subscribe, images.menu.get);
  const viewed = useSyncExternalStore(images.viewer.subscribe, images.viewer.get);
  return (
    <>
      {menu && <ContextMenu t={t} x={menu.x} y={menu.y} items={images.menuItems(menu, mode)} onClose={images.closeMenu} />}
      {viewed && <ImageViewer key={viewed.src} t={t} src={viewed.src} alt={viewed.alt} onClose={images.closeViewer} />}
    </>
  );
}
