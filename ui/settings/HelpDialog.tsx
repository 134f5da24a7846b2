/**
 * The help dialog with its two pages: the usage guide (with the shortcut list) and the about page.
 * Props-driven: bindings, the guide address and the external opener come from the parent.
 */
import { textFor, type Language, type MessageKey } from '../i18n/catalog';
import { displayBinding } from './bindings';
import { GUIDE_URL, PRODUCT_NAME, PRODUCT_VERSION, TAGLINE } from './buildInfo';
import { Modal } from './Modal';

export type HelpPage = 'usage' | 'about';

/** One line of the usage page's shortcut list. */
export interface HelpShortcut {
  readonly labelKey: MessageKey;
  /** The current binding ("Mod+Shift+S"), empty when unset. */
  readonly binding: string;
}

export interface HelpDialogProps {
  readonly language: Language;
  readonly page: HelpPage;
  /** The current binding of the "open" shortcut. */
  readonly openBinding: string;
  /** Every entry of the shortcut table with its current binding, in table order. */
  readonly shortcuts: readonly HelpShortcut[];
  /** Opens an address in the default browser. */
  readonly onOpenExternal: (url: string) => void;
  readonly onClose: () => void;
  /** The online guide's address; defaults to the build's value, and no link is shown when empty. */
  readonly guideUrl?: string;
  /** The about page's tagline; defaults to the build's value. */
  readonly tagline?: string;
}

/** The fixed history shortcuts listed before the shortcut table. */
const HISTORY_SHORTCUTS: readonly HelpShortcut[] = [
  { labelKey: 'menu.undo', binding: 'Mod+Z' },
  { labelKey: 'menu.redo', binding: 'Mod+Shift+Z' },
];

export function HelpDialog(props: HelpDialogProps) {
  const t = textFor(props.language);
  const title = props.page === 'usage' ? t('help.usageTitle') : t('help.aboutTitle');
  return (
    <Modal title={title} closeLabel={t('help.close')} onClose={props.onClose} className="help-dialog">
      {props.page === 'usage' ? <UsagePage {...props} /> : <AboutPage {...props} />}
    </Modal>
  );
}

function UsagePage({ language, openBinding, shortcuts, onOpenExternal, guideUrl = GUIDE_URL }: HelpDialogProps) {
  const t = textFor(language);
  return (
    <div className="help-usage">
      <p>{t('help.usageIntro', { accel: displayBinding(openBinding) })}</p>
      {guideUrl !== '' && (
        <p>
          {t('help.usageOnline')}
          <button type="button" className="link-button" onClick={() => onOpenExternal(guideUrl)}>
            {guideUrl}
          </button>
        </p>
      )}
      <p>{t('help.usageModes')}</p>
      <p>{t('help.usageListTask')}</p>
      <p>{t('help.usageCode')}</p>
      <p>{t('help.usageImage')}</p>
      <h3 className="help-heading">{t('help.usageShortcuts')}</h3>
      <table className="help-shortcuts">
        <tbody>
          {[...HISTORY_SHORTCUTS, ...shortcuts].map((shortcut, index) => (
            <tr key={`${shortcut.labelKey}-${index}`}>
              <th scope="row">{t(shortcut.labelKey)}</th>
              <td>{shortcut.binding.trim() !== '' && <kbd>{displayBinding(shortcut.binding)}</kbd>}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function AboutPage({ language, tagline = TAGLINE }: HelpDialogProps) {
  const t = textFor(language);
  return (
    <div className="help-about">
      <p className="help-about-body">{t('help.aboutBody', { name: PRODUCT_NAME, tagline })}</p>
      <p className="help-about-name">{PRODUCT_NAME}</p>
      <p>{t('help.aboutDesc')}</p>
      <p className="help-about-version">{t('help.aboutVersion', { version: PRODUCT_VERSION })}</p>
      <p className="help-about-license">{t('help.aboutLicense')}</p>
    </div>
  );
}
