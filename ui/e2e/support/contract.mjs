// The command contract shared by the host and the browser fallback (host/tests/contract_cases.json).

import { mkdirSync, mkdtempSync, realpathSync, utimesSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import { repoDir } from './paths.mjs';

export function loadContractCases() {
  return JSON.parse(readFileSync(join(repoDir, 'host/tests/contract_cases.json'), 'utf8')).cases;
}

/** Replaces "$ROOT" in every string of `value`. */
export function substitute(value, root) {
  if (typeof value === 'string') return value.split('$ROOT').join(root);
  if (Array.isArray(value)) return value.map((v) => substitute(v, root));
  if (value && typeof value === 'object')
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, substitute(v, root)]));
  return value;
}

/** Describes the first difference between `expected` ("$ANY" matches anything) and `actual`, or "". */
export function mismatch(expected, actual, at = '') {
  if (expected === '$ANY') return '';
  if (Array.isArray(expected)) {
    if (!Array.isArray(actual) || actual.length !== expected.length)
      return `${at}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`;
    for (let i = 0; i < expected.length; i++) {
      const m = mismatch(expected[i], actual[i], `${at}[${i}]`);
      if (m) return m;
    }
    return '';
  }
  if (expected && typeof expected === 'object') {
    if (!actual || typeof actual !== 'object') return `${at}: expected an object, got ${JSON.stringify(actual)}`;
    const keys = new Set([...Object.keys(expected), ...Object.keys(actual)]);
    for (const k of keys) {
      if (!(k in expected)) return `${at}.${k}: unexpected key`;
      const m = mismatch(expected[k], actual[k], `${at}.${k}`);
      if (m) return m;
    }
    return '';
  }
  return Object.is(expected, actual) ? '' : `${at}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`;
}

/** Creates the case's files and folders under a fresh temporary root; returns its canonical path. */
export function materialise(setup = {}) {
  const root = realpathSync(mkdtempSync(join(tmpdir(), 'inkora-contract-')));
  for (const folder of setup.folders ?? []) mkdirSync(join(root, folder), { recursive: true });
  const write = (rel, bytes) => {
    mkdirSync(dirname(join(root, rel)), { recursive: true });
    writeFileSync(join(root, rel), bytes);
  };
  for (const [rel, text] of Object.entries(setup.files ?? {})) write(rel, Buffer.from(text, 'utf8'));
  for (const [rel, b64] of Object.entries(setup.filesBase64 ?? {})) write(rel, Buffer.from(b64, 'base64'));
  // Half a millisecond more, so the seconds value does not round below the intended millisecond.
  for (const [rel, ms] of Object.entries(setup.mtimes ?? {})) {
    const seconds = (ms + 0.5) / 1000;
    utimesSync(join(root, rel), seconds, seconds);
  }
  return root;
}

/** Checks one answer ({ok, value} or {ok: false, error}) against the case's expectation. */
export function checkAnswer(expect, answer) {
  if ('value' in expect) {
    if (!answer.ok) return `expected a value, got the error ${JSON.stringify(answer.error)}`;
    return mismatch(expect.value, answer.value, 'value');
  }
  if (answer.ok) return `expected the error ${expect.code}, got ${JSON.stringify(answer.value)}`;
  const error = answer.error ?? {};
  if (error.code !== expect.code) return `expected code ${expect.code}, got ${JSON.stringify(error)}`;
  for (const key of ['vars', 'actualMtime']) {
    if (key in expect) {
      const m = mismatch(expect[key], error[key], key);
      if (m) return m;
    }
  }
  return '';
}
