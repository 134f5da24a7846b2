/** The text lookup the shell's components receive: any catalogue key, placeholders from `vars`. */
export type ShellText = (key: string, vars?: Record<string, unknown>) => string;
