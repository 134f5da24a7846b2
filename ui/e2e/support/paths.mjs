import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const distDir = resolve(uiDir, 'dist');
export const repoDir = resolve(uiDir, '..');

/** The host executable under test. */
export function hostExecutable() {
  const exe = process.env.INKORA_EXE ?? resolve(repoDir, 'build/inkora');
  if (!existsSync(exe)) throw new Error(`host executable not found: ${exe} (run make build)`);
  return exe;
}

/** Chromium as found on PATH (or CHROMIUM), never a downloaded browser. */
export function chromiumExecutable() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium not found on PATH');
}
