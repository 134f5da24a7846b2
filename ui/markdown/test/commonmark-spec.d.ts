declare module 'commonmark-spec' {
  /** The examples of the CommonMark specification (tabs shown as "→"). */
  export const tests: { markdown: string; html: string; section: string; number: number }[];
  const spec: { tests: typeof tests };
  export default spec;
}
