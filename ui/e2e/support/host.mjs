// Starts the real host executable headless and drives its page through the DevTools protocol.

import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import CDP from 'chrome-remote-interface';

import { hostExecutable } from './paths.mjs';

async function freePort() {
  const server = createServer();
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  await new Promise((ok) => server.close(ok));
  return port;
}

/** Environment that isolates one host run: its own data folders (so its own instance and files). */
export function isolatedEnv(home, port) {
  // A runtime folder as the system makes one: this user's, closed to everybody else.
  mkdirSync(join(home, 'runtime'), { recursive: true, mode: 0o700 });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    QT_QPA_PLATFORM: process.env.INKORA_QPA ?? 'offscreen',
    INKORA_TEST_HOOKS: '1',
    INKORA_TEST_CONTROL: join(home, 'control.socket'),
  };
  if (port) env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

async function waitForPage(port, deadline) {
  while (Date.now() < deadline) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/json`);
      const targets = await res.json();
      const page = targets.find((t) => t.type === 'page' && t.url.startsWith('inkora://'));
      if (page) return page;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('the host page did not appear');
}

/** One request on the control socket at `path`; resolves with the value or rejects with the error. */
export function controlCall(path, name, args = {}) {
  return new Promise((resolve, reject) => {
    const socket = connect(path);
    let buffer = '';
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      buffer += chunk;
      const end = buffer.indexOf('\n');
      if (end < 0) return;
      socket.end();
      const envelope = JSON.parse(buffer.slice(0, end));
      if (envelope.ok) resolve(envelope.value);
      else reject(new Error(typeof envelope.error === 'string' ? envelope.error : JSON.stringify(envelope.error)));
    });
    socket.write(JSON.stringify({ name, args }) + '\n');
  });
}

/** A fresh folder to serve as the isolated home of one or more host runs (`startHost(args, { home })`). */
export function makeHostHome() {
  return mkdtempSync(join(tmpdir(), 'inkora-host-'));
}

/** `base` with `overrides` applied; an override of undefined removes the variable. */
function withOverrides(base, overrides) {
  const env = { ...base };
  for (const [name, value] of Object.entries(overrides)) {
    if (value === undefined) delete env[name];
    else env[name] = value;
  }
  return env;
}

/**
 * Starts `build/inkora` with `args`. Returns helpers to evaluate script in its page, to launch a
 * second instance, and to stop it. With `home`, the run uses that folder (its data and local
 * storage survive the run, so a later run can start with them); without, a fresh one removed on
 * stop. `env` overrides variables of the isolated environment (undefined removes one). With
 * `together`, a second launch with those arguments starts at the same moment, with the same home
 * and debugging port: whichever of the two stays is the one returned, and `together` of the
 * result tells the exit status of the other.
 */
export async function startHost(args = [], { timeoutMs = 30000, home: givenHome = null, env: overrides = {}, together = null } = {}) {
  const home = givenHome ?? makeHostHome();
  const removeHome = () => {
    if (!givenHome) rmSync(home, { recursive: true, force: true });
  };
  const port = await freePort();
  const env = withOverrides(isolatedEnv(home, port), overrides);
  const launch = (launchArgs) => {
    const child = spawn(hostExecutable(), launchArgs, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const run = { child, stderr: '', exited: new Promise((ok) => child.on('exit', (code, signal) => ok(code ?? signal))) };
    child.stderr.on('data', (d) => (run.stderr += d));
    child.stdout.on('data', () => undefined);
    return run;
  };
  const runs = [launch(args), ...(together ? [launch(together)] : [])];
  // The one that stays is the one that does not exit at once.
  const firstExit = together
    ? await Promise.race([...runs.map((r, i) => r.exited.then((code) => ({ i, code }))), sleep(timeoutMs).then(() => null)])
    : null;
  if (together && !firstExit) {
    for (const r of runs) r.child.kill('SIGKILL');
    removeHome();
    throw new Error('both launches kept running: two instances');
  }
  const run = firstExit ? runs[1 - firstExit.i] : runs[0];
  const child = run.child;
  const exited = run.exited;
  let exitStatus = null;
  exited.then((code) => (exitStatus = code));
  // What a failed wait reports besides its expression: whether the host is still there, and the
  // end of what it printed, so a failure on a machine nobody watches can be read from the log.
  const hostState = () => {
    const state = exitStatus === null ? 'host running' : `host exited with ${exitStatus}`;
    const tail = run.stderr.slice(-3000).trim();
    return tail ? `${state}; its stderr ends:\n${tail}` : state;
  };

  const target = await waitForPage(port, Date.now() + timeoutMs);
  const client = await CDP({ host: '127.0.0.1', port, target: target.id });
  await client.Runtime.enable();
  await client.Page.enable();

  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await client.Runtime.evaluate({
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(`page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  };

  const waitFor = async (expression, ms = 15000) => {
    const deadline = Date.now() + ms;
    let last;
    while (Date.now() < deadline) {
      last = await evaluate(expression).catch((e) => e);
      if (last && !(last instanceof Error)) return last;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${expression} (last: ${last}; ${hostState()})`);
  };

  return {
    home,
    env,
    child,
    exited,
    client,
    evaluate,
    waitFor,
    /** With `together`: the exit status of the launch that did not stay, and its arguments. */
    together: firstExit?.code,
    handedOver: firstExit ? (firstExit.i === 0 ? args : together) : null,
    /** Runs a test command over the host's control socket, which works even when the page is gone. */
    control: (name, args = {}) => controlCall(env.INKORA_TEST_CONTROL, name, args),
    stderr: () => run.stderr,
    /** Runs a second launch with the same data folders and resolves with its exit status. */
    secondLaunch(secondArgs) {
      const second = spawn(hostExecutable(), secondArgs, {
        env: withOverrides(env, { QTWEBENGINE_REMOTE_DEBUGGING: undefined }),
        stdio: 'ignore',
      });
      return new Promise((ok) => second.on('exit', (code) => ok(code)));
    },
    async screenshot(file) {
      const { data } = await client.Page.captureScreenshot({ format: 'png' });
      (await import('node:fs')).writeFileSync(file, Buffer.from(data, 'base64'));
    },
    async stop() {
      await client.close().catch(() => undefined);
      child.kill('SIGTERM');
      const code = await Promise.race([exited, sleep(5000).then(() => 'timeout')]);
      if (code === 'timeout') child.kill('SIGKILL');
      removeHome();
    },
    /** Closes the window as the user would (the web engine writes its storage) and waits for the exit. */
    async close() {
      await evaluate(`window.__inkora.call('window_close')`).catch(() => undefined);
      const code = await Promise.race([exited, sleep(10000).then(() => 'timeout')]);
      await client.close().catch(() => undefined);
      if (code === 'timeout') child.kill('SIGKILL');
      removeHome();
      return code;
    },
  };
}
