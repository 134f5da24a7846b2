/** A "?" mark that shows a help text on hover or keyboard focus. */

export interface HelpMarkProps {
  readonly text: string;
}

export function HelpMark({ text }: HelpMarkProps) {
  return (
    <span className="help-mark">
      <button type="button" className="help-mark-button" aria-label={text}>
        ?
      </button>
      <span className="help-mark-tip" aria-hidden="true">
        {text}
      </span>
    </span>
  );
}
