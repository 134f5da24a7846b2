/**
 * The ask-dialogs: unsaved changes, closing several tabs, a file over the size limit, reloading
 * after an outside change, and the one-line text prompt (Enter confirms, Escape cancels).
 */

import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';

import { Modal } from '../settings/Modal';
import { formatSize } from './format';
import type { Prompt, PromptAnswer } from './shellState';
import type { ShellText } from './text';

interface Choice {
  answer: PromptAnswer;
  labelKey: string;
  primary?: boolean;
}

type ChoicePrompt = Exclude<Prompt, { kind: 'text' }>;

function choicesOf(prompt: ChoicePrompt): Choice[] {
  switch (prompt.kind) {
    case 'unsaved':
      return [
        { answer: 'dontSave', labelKey: 'app.dontSave' },
        { answer: 'cancel', labelKey: 'app.cancel' },
        { answer: 'save', labelKey: 'menu.save', primary: true },
      ];
    case 'closeMany':
      return [
        { answer: 'dontSave', labelKey: 'app.dontSave' },
        { answer: 'cancel', labelKey: 'app.cancel' },
        { answer: 'save', labelKey: 'app.saveAll', primary: true },
      ];
    case 'tooLarge':
      return [
        { answer: 'cancel', labelKey: 'openTooLarge.cancel', primary: true },
        { answer: 'continue', labelKey: 'openTooLarge.continue' },
      ];
    case 'reload':
      return prompt.dirty
        ? [
            { answer: 'cancel', labelKey: 'external.keep', primary: true },
            { answer: 'reload', labelKey: 'external.reload' },
          ]
        : [
            { answer: 'cancel', labelKey: 'external.reloadLater' },
            { answer: 'reload', labelKey: 'external.reload', primary: true },
          ];
  }
}

function textOf(t: ShellText, prompt: ChoicePrompt): { title: string; body: string } {
  switch (prompt.kind) {
    case 'unsaved':
      return { title: t('app.unsavedTitle'), body: t('app.unsavedBody', { name: prompt.name }) };
    case 'closeMany':
      return { title: t('app.closeManyTitle'), body: t('app.closeManyBody', { count: prompt.count, names: prompt.names }) };
    case 'tooLarge':
      return {
        title: t('openTooLarge.title'),
        body: t('openTooLarge.body', { path: prompt.path, size: formatSize(prompt.size), limit: formatSize(prompt.limit) }),
      };
    case 'reload':
      return { title: t('external.reloadTitle'), body: t(prompt.dirty ? 'external.reloadWarn' : 'external.reloadAsk', { name: prompt.name }) };
  }
}

interface PromptProps<P extends Prompt> {
  t: ShellText;
  prompt: P;
  answer(answer: PromptAnswer, text?: string): void;
}

export function PromptDialog({ t, prompt, answer }: PromptProps<Prompt>) {
  return prompt.kind === 'text' ? <TextPrompt t={t} prompt={prompt} answer={answer} /> : <ChoiceDialog t={t} prompt={prompt} answer={answer} />;
}

function TextPrompt({ t, prompt, answer }: PromptProps<Extract<Prompt, { kind: 'text' }>>) {
  const input = useRef<HTMLInputElement>(null);
  const [value, setValue] = useState(prompt.preset);
  // Selected whole, as a preset is either kept or typed over.
  useEffect(() => input.current?.select(), [prompt]);
  const confirm = (event: FormEvent) => {
    event.preventDefault();
    answer('confirm', value);
  };
  // Enter confirms on its key press: a key press that brings no character event must work too.
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !event.nativeEvent.isComposing) confirm(event);
  };
  return (
    <Modal title={prompt.title} closeLabel={t('app.cancel')} onClose={() => answer('cancel')} className="ask-dialog ask-text">
      <form onSubmit={confirm}>
        <input ref={input} className="ask-input" type="text" aria-label={prompt.title} spellCheck={false} value={value} onChange={(event) => setValue(event.target.value)} onKeyDown={onKeyDown} />
        <div className="ask-actions">
          <button type="button" className="ask-cancel" onClick={() => answer('cancel')}>
            {t('app.cancel')}
          </button>
          <button type="submit" className="ask-confirm is-primary">
            {t('app.ok')}
          </button>
        </div>
      </form>
    </Modal>
  );
}

function ChoiceDialog({ t, prompt, answer }: PromptProps<ChoicePrompt>) {
  const primary = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    primary.current?.focus();
  }, [prompt]);
  const { title, body } = textOf(t, prompt);
  return (
    <Modal title={title} closeLabel={t('app.cancel')} onClose={() => answer('cancel')} className={`ask-dialog ask-${prompt.kind}`}>
      <p className="ask-body">{body}</p>
      <div className="ask-actions">
        {choicesOf(prompt).map((choice) => (
          <button
            key={choice.answer}
            type="button"
            ref={choice.primary ? primary : undefined}
            className={`ask-${choice.answer}${choice.primary ? ' is-primary' : ''}`}
            onClick={() => answer(choice.answer)}
          >
            {t(choice.labelKey)}
          </button>
        ))}
      </div>
    </Modal>
  );
}
