/**
 * The preferences dialog. Props-driven: the parent owns the settings, the language preference and
 * the association status, and receives every change through the callbacks; nothing here calls the host.
 */
import { useEffect, useId, useState, type ReactNode } from 'react';
import { textFor, type Language, type MessageKey, type TextFn } from '../i18n/catalog';
import { ASSOC_OUTCOME_KEYS, defaultAppSummary, type AssocStatus } from './assoc';
import { aliasConflicts, ENGINES, engineInfo, formatAliases, parseAliasText, type EngineSetting } from './engines';
import { parseLimitInput, parseMarginInput } from './fields';
import { FONT_SCALES } from './fontScale';
import { HelpMark } from './HelpMark';
import type { LanguagePreference } from './language';
import { Modal } from './Modal';
import {
  defaultSettings,
  EDITOR_MARGIN_MAX,
  EDITOR_MARGIN_MIN,
  LIMIT_MB_MAX,
  LIMIT_MB_MIN,
  withEngine,
  type Settings,
} from './settings';

export interface PreferencesDialogProps {
  /** The UI language the dialog is written in. */
  readonly language: Language;
  readonly languagePreference: LanguagePreference;
  readonly settings: Settings;
  /** The last association status, or null while unknown or unavailable (the rows are then left out). */
  readonly assocStatus: AssocStatus | null;
  readonly onLanguagePreferenceChange: (value: LanguagePreference) => void;
  /** Called with the complete new settings after every committed change. */
  readonly onSettingsChange: (next: Settings) => void;
  /** "Set in system": resolves on success, rejects (or throws) on failure. */
  readonly onSetDefaultApp?: () => unknown;
  /** "Clear Open With": resolves on success, rejects (or throws) on failure. */
  readonly onClearOpenWith?: () => unknown;
  /** The keyboard-shortcut editor, rendered in its own section. */
  readonly shortcutEditor?: ReactNode;
  readonly onClose: () => void;
}

const LANGUAGE_CHOICES: readonly { value: LanguagePreference; labelKey: MessageKey }[] = [
  { value: 'auto', labelKey: 'menu.langAuto' },
  { value: 'zh-CN', labelKey: 'menu.langZh' },
  { value: 'en', labelKey: 'menu.langEn' },
];

export function PreferencesDialog(props: PreferencesDialogProps) {
  const t = textFor(props.language);
  return (
    <Modal title={t('settings.title')} closeLabel={t('help.close')} onClose={props.onClose} className="settings-dialog">
      <GeneralSection {...props} t={t} />
      <ChartsSection settings={props.settings} onSettingsChange={props.onSettingsChange} t={t} />
      <section className="settings-section" aria-labelledby="settings-model-viewer">
        <h3 className="settings-section-title" id="settings-model-viewer">
          {t('settings.modelViewer')}
          <HelpMark text={t('settings.modelViewerHint')} />
        </h3>
        <label className="settings-check">
          <input
            type="checkbox"
            checked={props.settings.modelViewer}
            onChange={(e) => props.onSettingsChange({ ...props.settings, modelViewer: e.currentTarget.checked })}
          />
          {t('settings.modelViewerEnabled')}
        </label>
      </section>
      {props.shortcutEditor !== undefined && (
        <section className="settings-section" aria-labelledby="settings-shortcuts">
          <h3 className="settings-section-title" id="settings-shortcuts">
            {t('settings.shortcuts')}
          </h3>
          {props.shortcutEditor}
        </section>
      )}
    </Modal>
  );
}

function GeneralSection(props: PreferencesDialogProps & { t: TextFn }) {
  const { t, settings, onSettingsChange } = props;
  const ids = { language: useId(), margin: useId(), markdown: useId(), text: useId(), font: useId() };
  return (
    <section className="settings-section" aria-labelledby="settings-general">
      <h3 className="settings-section-title" id="settings-general">
        {t('settings.general')}
      </h3>
      <div className="settings-grid">
        <Row label={t('settings.language')} htmlFor={ids.language}>
          <select
            id={ids.language}
            value={props.languagePreference}
            onChange={(e) => props.onLanguagePreferenceChange(e.currentTarget.value as LanguagePreference)}
          >
            {LANGUAGE_CHOICES.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {t(choice.labelKey)}
              </option>
            ))}
          </select>
        </Row>

        <Row label={t('settings.fontSize')} labelId={ids.font} hint={t('settings.fontSizeHint')}>
          <div className="settings-segmented" role="radiogroup" aria-labelledby={ids.font}>
            {FONT_SCALES.map((scale) => (
              <label key={scale.id} className={scale.id === settings.fontScale ? 'is-active' : undefined}>
                <input
                  type="radio"
                  name="settings-font-scale"
                  value={scale.id}
                  checked={scale.id === settings.fontScale}
                  onChange={() => onSettingsChange({ ...settings, fontScale: scale.id })}
                />
                {t(scale.labelKey)}
              </label>
            ))}
          </div>
        </Row>

        <Row label={t('settings.editorMargin')} htmlFor={ids.margin} hint={t('settings.editorMarginHint')}>
          <NumberField
            id={ids.margin}
            value={settings.editorMargin}
            min={EDITOR_MARGIN_MIN}
            max={EDITOR_MARGIN_MAX}
            step={8}
            placeholder={t('settings.editorMarginAuto')}
            parse={parseMarginInput}
            onCommit={(editorMargin) => onSettingsChange({ ...settings, editorMargin })}
          />
        </Row>

        <Row label={t('settings.markdownLimit')} htmlFor={ids.markdown} hint={t('settings.markdownLimitHint')}>
          <LimitField
            id={ids.markdown}
            unit={t('settings.limitUnit')}
            value={settings.markdownLimitMB}
            onCommit={(markdownLimitMB) => onSettingsChange({ ...settings, markdownLimitMB })}
          />
        </Row>
        <Row label={t('settings.textLimit')} htmlFor={ids.text} hint={t('settings.textLimitHint')}>
          <LimitField
            id={ids.text}
            unit={t('settings.limitUnit')}
            value={settings.textLimitMB}
            onCommit={(textLimitMB) => onSettingsChange({ ...settings, textLimitMB })}
          />
        </Row>

        <AssociationRows {...props} />
      </div>
    </section>
  );
}

interface RowProps {
  readonly label: string;
  /** The id of the control the label names (a real label element), or … */
  readonly htmlFor?: string;
  /** … the id the label text gets, for a control group that refers to it. */
  readonly labelId?: string;
  /** Help text of the row's "?" mark, placed after the control. */
  readonly hint?: string;
  readonly children: ReactNode;
}

/** One label/control row of the general grid. */
function Row({ label, htmlFor, labelId, hint, children }: RowProps) {
  return (
    <>
      {htmlFor !== undefined ? (
        <label className="settings-label" htmlFor={htmlFor}>
          {label}
        </label>
      ) : (
        <span className="settings-label" id={labelId}>
          {label}
        </span>
      )}
      <div className="settings-control settings-control-wrap">
        {children}
        {hint !== undefined && <HelpMark text={hint} />}
      </div>
    </>
  );
}

const parseLimitField = (text: string) => {
  const value = parseLimitInput(text);
  return value === null ? null : { value };
};

function LimitField({ id, unit, value, onCommit }: { id: string; unit: string; value: number; onCommit: (value: number) => void }) {
  return (
    <>
      <NumberField id={id} value={value} min={LIMIT_MB_MIN} max={LIMIT_MB_MAX} step={1} parse={parseLimitField} onCommit={onCommit} />
      <span className="settings-unit">{unit}</span>
    </>
  );
}

interface NumberFieldProps<T extends number | null> {
  readonly id: string;
  readonly value: T;
  readonly min: number;
  readonly max: number;
  readonly step: number;
  readonly placeholder?: string;
  /** The committable value of a typed text, or null when the text cannot be committed. */
  readonly parse: (text: string) => { value: T } | null;
  readonly onCommit: (value: T) => void;
}

const showNumber = (value: number | null) => (value === null ? '' : String(value));

/**
 * A number field that commits while typing whenever the text is valid, and on leaving the field
 * puts back the stored value when the text is not.
 */
function NumberField<T extends number | null>({ id, value, min, max, step, placeholder, parse, onCommit }: NumberFieldProps<T>) {
  const [draft, setDraft] = useState(showNumber(value));
  useEffect(() => {
    // Follow outside changes (restore defaults) without rewriting an equivalent draft ("12.0").
    setDraft((current) => (parse(current)?.value === value ? current : showNumber(value)));
  }, [value]);
  return (
    <input
      id={id}
      type="number"
      inputMode="numeric"
      className="settings-number"
      min={min}
      max={max}
      step={step}
      placeholder={placeholder}
      value={draft}
      onChange={(e) => {
        const text = e.currentTarget.value;
        setDraft(text);
        const parsed = parse(text);
        if (parsed !== null && parsed.value !== value) onCommit(parsed.value);
      }}
      onBlur={() => {
        if (parse(draft) === null) setDraft(showNumber(value));
      }}
    />
  );
}

type Outcome = { key: MessageKey; failed: boolean } | null;

/** Runs an association action and reports its outcome; a failure never escapes. */
function useAssocAction(): [Outcome, boolean, (action: (() => unknown) | undefined, keys: { ok: MessageKey; failed: MessageKey }) => void] {
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [busy, setBusy] = useState(false);
  const run = (action: (() => unknown) | undefined, keys: { ok: MessageKey; failed: MessageKey }) => {
    if (!action || busy) return;
    setBusy(true);
    setOutcome(null);
    Promise.resolve()
      .then(action)
      .then(
        () => setOutcome({ key: keys.ok, failed: false }),
        () => setOutcome({ key: keys.failed, failed: true }),
      )
      .finally(() => setBusy(false));
  };
  return [outcome, busy, run];
}

function AssociationRows({ t, assocStatus, onSetDefaultApp, onClearOpenWith }: PreferencesDialogProps & { t: TextFn }) {
  const [defaultOutcome, defaultBusy, runDefault] = useAssocAction();
  const [clearOutcome, clearBusy, runClear] = useAssocAction();
  if (!assocStatus) return null;
  const summary = assocStatus.supported ? defaultAppSummary(assocStatus) : null;
  return (
    <>
      {summary && (
        <Row label={t('settings.defaultApp')}>
          <button type="button" disabled={defaultBusy} onClick={() => runDefault(onSetDefaultApp, ASSOC_OUTCOME_KEYS.setDefault)}>
            {t('settings.defaultAppSet')}
          </button>
          <span className={summary.done ? 'settings-status is-done' : 'settings-status'}>{t(summary.key, summary.vars)}</span>
          <HelpMark text={t('settings.defaultAppHint')} />
          <OutcomeNote outcome={defaultOutcome} t={t} />
        </Row>
      )}
      {assocStatus.openWithSupported && (
        <Row label={t('settings.openWith')}>
          <button type="button" disabled={clearBusy} onClick={() => runClear(onClearOpenWith, ASSOC_OUTCOME_KEYS.clearOpenWith)}>
            {t('settings.openWithClear')}
          </button>
          <HelpMark text={t('settings.openWithClearHint')} />
          <OutcomeNote outcome={clearOutcome} t={t} />
        </Row>
      )}
    </>
  );
}

function OutcomeNote({ outcome, t }: { outcome: Outcome; t: TextFn }) {
  if (!outcome) return null;
  return (
    <p className={outcome.failed ? 'settings-outcome is-error' : 'settings-outcome'} role={outcome.failed ? 'alert' : 'status'}>
      {t(outcome.key)}
    </p>
  );
}

function ChartsSection({ settings, onSettingsChange, t }: { settings: Settings; onSettingsChange: (next: Settings) => void; t: TextFn }) {
  const conflicts = aliasConflicts(settings.engines);
  const intro = [t('settings.chartsIntro'), t('settings.langsHint'), t('settings.scriptNote')].join(' ');
  return (
    <section className="settings-section" aria-labelledby="settings-charts">
      <h3 className="settings-section-title" id="settings-charts">
        {t('settings.charts')}
        <HelpMark text={intro} />
      </h3>
      <table className="settings-engines">
        <thead>
          <tr>
            <th scope="col">{t('settings.engine')}</th>
            <th scope="col" id="settings-col-enabled">
              {t('settings.enabled')}
            </th>
            <th scope="col" id="settings-col-langs">
              {t('settings.langs')}
            </th>
          </tr>
        </thead>
        <tbody>
          {ENGINES.map((info) => {
            const engine = settings.engines.find((e) => e.id === info.id);
            return engine ? <EngineRow key={info.id} engine={engine} settings={settings} onSettingsChange={onSettingsChange} t={t} /> : null;
          })}
        </tbody>
      </table>
      {conflicts.map((lang) => (
        <p key={lang} className="settings-warning" role="alert">
          {t('settings.conflict', { lang })}
        </p>
      ))}
      <div className="settings-actions">
        <button type="button" onClick={() => onSettingsChange(defaultSettings())}>
          {t('settings.restoreAll')}
        </button>
      </div>
    </section>
  );
}

function EngineRow({ engine, settings, onSettingsChange, t }: { engine: EngineSetting; settings: Settings; onSettingsChange: (next: Settings) => void; t: TextFn }) {
  const stored = formatAliases(engine.langs);
  const [draft, setDraft] = useState(stored);
  useEffect(() => setDraft(stored), [stored]);
  const rowId = `settings-engine-${engine.id}`;

  const commit = () => {
    const typed = parseAliasText(draft);
    const langs = typed.length > 0 ? typed : [...engineInfo(engine.id).defaultLangs];
    setDraft(formatAliases(langs));
    if (formatAliases(langs) !== stored) onSettingsChange(withEngine(settings, engine.id, { langs }));
  };

  return (
    <tr>
      <th scope="row" id={rowId}>
        {t(engineInfo(engine.id).labelKey)}
      </th>
      <td>
        <input
          type="checkbox"
          aria-labelledby={`${rowId} settings-col-enabled`}
          checked={engine.enabled}
          onChange={(e) => onSettingsChange(withEngine(settings, engine.id, { enabled: e.currentTarget.checked }))}
        />
      </td>
      <td>
        <input
          type="text"
          className="settings-aliases"
          aria-labelledby={`${rowId} settings-col-langs`}
          spellCheck={false}
          value={draft}
          onChange={(e) => setDraft(e.currentTarget.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              commit();
            }
          }}
        />
      </td>
    </tr>
  );
}
