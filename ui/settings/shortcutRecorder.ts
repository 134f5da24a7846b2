/**
 * Recording a new combination in the shortcut editor, outside React: which entry records, the
 * message shown, and the takeover of the mode toggle's combination with its rollback. Every key
 * press goes through `press`, which answers with the next state and, when the overrides change,
 * the overrides to store.
 */

import type { MessageKey } from '../i18n/catalog';
import { bindingFromKeyEvent, type KeyLike } from '../host/shortcuts';
import {
  isReservedBinding,
  resolveBindings,
  shortcutEntry,
  SHORTCUT_IDS,
  withOverride,
  type ShortcutId,
  type ShortcutOverrides,
} from './shortcuts';

/** The entry whose combination can be taken over (it must then be given a new one). */
export const TAKEOVER_ID: ShortcutId = 'toggleSource';

export interface RecorderMessage {
  key: MessageKey;
  /** Shortcut ids whose labels fill the placeholder "action". */
  action?: ShortcutId;
}

export interface RecorderState {
  /** The entry recording now, or null. */
  readonly recording: ShortcutId | null;
  readonly message: RecorderMessage | null;
  /** A takeover offered and not yet confirmed: the entry and the combination it asked for. */
  readonly offer: { readonly id: ShortcutId; readonly binding: string } | null;
  /** The overrides before a confirmed takeover, restored by Escape or by closing the dialog. */
  readonly rollback: ShortcutOverrides | null;
}

export const IDLE: RecorderState = { recording: null, message: null, offer: null, rollback: null };

/** A state change and, when the overrides change, the ones to store. */
export interface RecorderStep {
  state: RecorderState;
  store?: ShortcutOverrides;
}

export function startRecording(state: RecorderState, id: ShortcutId): RecorderState {
  // Starting another entry abandons an offer, but a confirmed takeover keeps its rollback.
  return { recording: id, message: null, offer: null, rollback: state.rollback };
}

/** Stops recording; a pending takeover is rolled back. */
export function cancelRecording(state: RecorderState): RecorderStep {
  if (state.rollback) return { state: IDLE, store: state.rollback };
  return { state: IDLE };
}

/** What a key press while recording does. */
export function press(state: RecorderState, event: KeyLike & { repeat?: boolean }, overrides: ShortcutOverrides): RecorderStep {
  const id = state.recording;
  if (!id) return { state };
  if (event.key === 'Escape') return cancelRecording(state);
  if (event.repeat || ['Control', 'Meta', 'Shift', 'Alt'].includes(event.key)) return { state };
  const binding = bindingFromKeyEvent(event);
  if (!binding) return { state: { ...state, message: { key: 'settings.shortcutNeedMod' } } };
  if (isReservedBinding(binding)) return { state: { ...state, message: { key: 'settings.shortcutReserved' } } };
  const bindings = resolveBindings(overrides);
  const owner = SHORTCUT_IDS.find((other) => other !== id && bindings[other] === binding) ?? null;
  if (owner === TAKEOVER_ID && id !== TAKEOVER_ID) {
    return { state: { recording: null, message: { key: 'settings.shortcutTakeover', action: TAKEOVER_ID }, offer: { id, binding }, rollback: state.rollback } };
  }
  if (owner) return { state: { ...state, message: { key: 'settings.shortcutConflict', action: owner } } };
  const next = withOverride(overrides, id, binding);
  if (resolveBindings(next)[id] !== binding) {
    return { state: { ...state, message: { key: 'settings.shortcutConflict', action: TAKEOVER_ID } } };
  }
  // A takeover is complete once the mode toggle has its new combination.
  return { state: IDLE, store: next };
}

/** Confirms an offered takeover: the combination goes to the entry, and the mode toggle records a new one. */
export function confirmTakeover(state: RecorderState, overrides: ShortcutOverrides): RecorderStep {
  const offer = state.offer;
  if (!offer) return { state };
  const rollback = state.rollback ?? overrides;
  return {
    state: { recording: TAKEOVER_ID, message: { key: 'settings.shortcutTakeoverHint', action: TAKEOVER_ID }, offer: null, rollback },
    store: withOverride(overrides, offer.id, offer.binding),
  };
}

/** Declines an offered takeover. */
export function declineTakeover(): RecorderState {
  return IDLE;
}

/** The dialog closes: a takeover in the middle is rolled back. */
export function closeRecorder(state: RecorderState): RecorderStep {
  return cancelRecording(state);
}

/** The label key of the entry a message names. */
export function messageActionLabel(message: RecorderMessage): MessageKey | null {
  return message.action ? shortcutEntry(message.action).labelKey : null;
}
