/**
 * The shortcut section of the preferences dialog: one row per entry in table order under its
 * group, recording a new combination with every key press captured first, and the takeover of
 * the mode toggle's combination. A takeover still open when the dialog closes is rolled back.
 */

import { Fragment, useEffect, useRef, useState, useSyncExternalStore } from 'react';

import type { MessageKey } from '../i18n/catalog';
import { displayBinding } from './bindings';
import {
  cancelRecording,
  closeRecorder,
  confirmTakeover,
  declineTakeover,
  IDLE,
  messageActionLabel,
  press,
  startRecording,
  TAKEOVER_ID,
  type RecorderState,
  type RecorderStep,
} from './shortcutRecorder';
import { SHORTCUT_GROUPS, SHORTCUT_TABLE, shortcutEntry, type ShortcutId } from './shortcuts';
import type { ShortcutStore } from './shortcutStore';

export interface ShortcutEditorProps {
  store: ShortcutStore;
  t(key: MessageKey, vars?: Record<string, string | number>): string;
}

export function ShortcutEditor({ store, t }: ShortcutEditorProps) {
  const bindings = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.bindings(),
  );
  const [state, setState] = useState<RecorderState>(IDLE);
  const stateRef = useRef(state);
  stateRef.current = state;

  const apply = (step: RecorderStep) => {
    if (step.store) store.setOverrides(step.store);
    setState(step.state);
  };

  // While recording, every key press is ours before anything else sees it.
  useEffect(() => {
    if (!state.recording) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      apply(press(stateRef.current, event, store.overrides()));
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [state.recording]);

  // Closing the dialog in the middle of a takeover restores the overrides from before it.
  useEffect(
    () => () => {
      const step = closeRecorder(stateRef.current);
      if (step.store) store.setOverrides(step.store);
    },
    [],
  );

  const overrides = store.overrides();
  const message = state.message;
  const actionLabel = message ? messageActionLabel(message) : null;
  const messageText = message ? t(message.key, actionLabel ? { action: t(actionLabel) } : undefined) : null;

  return (
    <div className="shortcut-editor">
      <p className="settings-hint">{t('settings.shortcutsHint')}</p>
      {messageText && (
        <div className={`shortcut-message${state.offer ? ' is-warning' : ''}`} role="status">
          <span>{messageText}</span>
          {state.offer && (
            <>
              <button type="button" onClick={() => apply(confirmTakeover(state, overrides))}>
                {t('settings.shortcutTakeoverConfirm')}
              </button>
              <button type="button" onClick={() => setState(declineTakeover())}>
                {t('settings.shortcutCancel')}
              </button>
            </>
          )}
        </div>
      )}
      <table className="shortcut-table">
        <tbody>
          {SHORTCUT_GROUPS.map(({ group, labelKey }) => (
            <Fragment key={group}>
              <tr className="shortcut-group">
                <th colSpan={3}>{t(labelKey)}</th>
              </tr>
              {SHORTCUT_TABLE.filter((entry) => entry.group === group).map((entry) => {
                const id = entry.id as ShortcutId;
                const recording = state.recording === id;
                const binding = bindings[id];
                const shown = recording ? t('settings.shortcutListening') : binding ? displayBinding(binding) : t('settings.shortcutUnset');
                return (
                  <tr key={id} className={`shortcut-row${recording ? ' is-recording' : ''}`} data-shortcut={id}>
                    <td className="shortcut-label">{t(entry.labelKey)}</td>
                    <td className="shortcut-binding">
                      <kbd>{shown}</kbd>
                    </td>
                    <td className="shortcut-actions">
                      <button
                        type="button"
                        className="shortcut-change"
                        onClick={() => (recording ? apply(cancelRecording(state)) : setState(startRecording(state, id)))}
                      >
                        {t(recording ? 'settings.shortcutCancel' : 'settings.shortcutChange')}
                      </button>
                      {binding !== shortcutEntry(id).defaultKey && id !== (state.rollback ? TAKEOVER_ID : '') && (
                        <button type="button" className="shortcut-default" onClick={() => store.setBinding(id, null)}>
                          {t('settings.shortcutDefault')}
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </Fragment>
          ))}
        </tbody>
      </table>
      <button
        type="button"
        className="shortcut-restore"
        onClick={() => {
          setState(IDLE);
          store.restoreDefaults();
        }}
      >
        {t('settings.restoreShortcuts')}
      </button>
    </div>
  );
}
