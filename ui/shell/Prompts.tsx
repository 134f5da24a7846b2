/** The ask-dialogs: unsaved changes, closing several tabs, a file over the size limit, reloading after an outside change. */

import { useEffect, useRef } from 'react';

import { Modal } from '../settings/Modal';
import { formatSize } from './format';
import type { Prompt, PromptAnswer } from './shellState';
import type { ShellText } from './text';

interface Choice {
  answer: PromptAnswer;
  labelKey: string;
  primary?: boolean;
}

function choicesOf(prompt: Prompt): Choice[] {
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

function textOf(t: ShellText, prompt: Prompt): { title: string; body: string } {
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

export function PromptDialog({ t, prompt, answer }: { t: ShellText; prompt: Prompt; answer(a: PromptAnswer): void }) {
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
