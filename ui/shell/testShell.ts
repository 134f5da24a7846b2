/**
 * A shell for unit tests, without React or editors: the controller over an in-memory host whose
 * files have modification times, whose writes of one path run in order and can be held (as a slow
 * disk holds them), and whose save dialog answers what the test queued.
 */

import type { HostClient, Messages } from '../host';
import { FsFailure } from '../host/errors';
import type { FileStat, FsChangedEvent, ReadResult } from '../host/types';
import { LanguageController } from '../settings/language';
import { SettingsStore } from '../settings/settingsStore';
import { ShortcutStore } from '../settings/shortcutStore';
import { MemoryStorage } from '../settings/testStorage';
import { ThemeController } from '../settings/theme';
import { BodyParser } from './bodyParser';
import { ParseSession, type ParseReply, type ParseRequest } from './parseSession';
import { ShellController } from './ShellController';

interface FakeFile {
  content: string;
  mtime: number;
  /** The size the host reports, when it is not the content's (a large file without its bytes). */
  size?: number;
}

/** The host side of a test: files, held writes, dialog answers and what the page asked for. */
export class FakeFiles {
  readonly files = new Map<string, FakeFile>();
  /** Paths the save dialog answers, in order (null: cancelled); the dialog's default paths as asked. */
  readonly saveAnswers: (string | null)[] = [];
  readonly saveDefaults: (string | null | undefined)[] = [];
  readonly writes: { path: string; text: string; expectedMtime: number | null | undefined; mtime?: number }[] = [];
  closeRequested: (() => boolean | Promise<boolean>) | null = null;
  /** The page's listener of the watcher's events. */
  fileChanged: ((event: FsChangedEvent) => void) | null = null;
  private clock = 1_000;
  private gate: Promise<void> = Promise.resolve();
  private tail: Promise<unknown> = Promise.resolve();

  put(path: string, content: string, size?: number): void {
    this.files.set(path, { content, mtime: this.tick(), ...(size === undefined ? {} : { size }) });
  }

  /** The watcher's report of `path` as it is now. */
  reportChange(path: string): void {
    const file = this.files.get(path);
    this.fileChanged?.({ path, exists: !!file, mtime: file?.mtime ?? null, size: file ? file.content.length : null });
  }

  text(path: string): string | undefined {
    return this.files.get(path)?.content;
  }

  mtime(path: string): number | undefined {
    return this.files.get(path)?.mtime;
  }

  /** Holds every write from now on until the returned function is called. */
  holdWrites(): () => void {
    let release!: () => void;
    this.gate = new Promise((resolve) => (release = resolve));
    return () => {
      this.gate = Promise.resolve();
      release();
    };
  }

  private tick(): number {
    this.clock += 1_000;
    return this.clock;
  }

  private stat(path: string): FileStat {
    const file = this.files.get(path);
    if (!file) throw new FsFailure('not_found', `no file ${path}`);
    return { path, isDir: false, mtime: file.mtime, size: file.size ?? file.content.length };
  }

  private write(path: string, text: string, expectedMtime: number | null | undefined): Promise<FileStat> {
    const gate = this.gate;
    const run = this.tail.then(async () => {
      await gate;
      const write: FakeFiles['writes'][number] = { path, text, expectedMtime };
      this.writes.push(write);
      const file = this.files.get(path);
      if (typeof expectedMtime === 'number') {
        if (!file) throw new FsFailure('not_found', `no file ${path}`);
        if (file.mtime !== expectedMtime) throw new FsFailure('conflict', 'changed on disk', {}, file.mtime);
      }
      write.mtime = this.tick();
      this.files.set(path, { content: text, mtime: write.mtime });
      return this.stat(path);
    });
    this.tail = run.catch(() => undefined);
    return run;
  }

  /** The client the shell talks to: the commands of documents, everything else answering nothing. */
  client(): HostClient {
    const commands: Partial<Record<keyof HostClient, (...args: never[]) => unknown>> = {
      stat: async (path: string) => this.stat(path),
      read: async (path: string): Promise<ReadResult> => {
        const { mtime, size } = this.stat(path);
        return { content: this.files.get(path)!.content, mtime, size };
      },
      write: (path: string, text: string, expectedMtime?: number | null) => this.write(path, text, expectedMtime),
      pickSavePath: async (defaultPath?: string | null) => {
        this.saveDefaults.push(defaultPath);
        return this.saveAnswers.shift() ?? null;
      },
      listDir: async () => [],
      searchDir: async () => ({ files: [], truncated: false }),
      recentList: async () => [],
      recentPush: async () => [],
      takePendingOpen: async () => null,
      assocStatus: async () => Promise.reject(new Error('not built')),
      setShortcuts: () => undefined,
      onFileChanged: async (handler: (event: FsChangedEvent) => void) => {
        this.fileChanged = handler;
        return () => undefined;
      },
      onCloseRequested: async (handler: () => boolean | Promise<boolean>) => {
        this.closeRequested = handler;
        return () => undefined;
      },
    };
    return new Proxy({} as HostClient, {
      get(_target, name: string) {
        if (name === 'environment') return 'qt';
        if (name === 'then') return undefined;
        const command = commands[name as keyof HostClient] as ((...args: unknown[]) => unknown) | undefined;
        if (command) return command;
        if (name.startsWith('on')) return async () => () => undefined;
        return async () => undefined;
      },
    });
  }
}

/** A parse worker that runs the real session in this thread; `hold` keeps its replies until released. */
export class FakeWorker {
  onmessage: ((event: { data: ParseReply }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  terminated = false;
  hold = false;
  /** Replies other than a head are kept until released (the rest of a long document on its way). */
  holdWhole = false;
  readonly requests: ParseRequest[] = [];
  readonly replies: ParseReply[] = [];
  private readonly session = new ParseSession();
  private readonly held: (() => void)[] = [];

  postMessage(request: ParseRequest): void {
    this.requests.push(request);
    const answer = () => {
      if (this.terminated) return;
      this.session.handle(request, (reply) => {
        const deliver = () => {
          if (this.terminated) return;
          this.replies.push(reply);
          this.onmessage?.({ data: reply });
        };
        if (this.holdWhole && !(reply.ok && reply.head)) this.held.push(deliver);
        else deliver();
      });
    };
    if (this.hold) this.held.push(answer);
    else setTimeout(answer, 0);
  }

  release(): void {
    for (const answer of this.held.splice(0)) answer();
  }

  terminate(): void {
    this.terminated = true;
  }
}

/** A body parser over fake workers (`holdWhole`: see `FakeWorker`), and the workers it started. */
export function parserWithWorkers({ holdWhole = false } = {}) {
  const workers: FakeWorker[] = [];
  const parser = new BodyParser(() => {
    const worker = new FakeWorker();
    worker.holdWhole = holdWhole;
    workers.push(worker);
    return worker as unknown as Worker;
  });
  return { parser, workers };
}

/** A started controller over `files`, in the Chinese UI. */
export function testShell(files = new FakeFiles(), parser?: BodyParser): { controller: ShellController; files: FakeFiles } {
  const storage = new MemoryStorage();
  const language = new LanguageController({ storage, root: null, platformLanguage: () => 'zh-CN' });
  const theme = new ThemeController({ storage, root: null, colorScheme: null });
  const messages: Messages = { t: (key, vars) => language.text(key as never, vars), has: () => true };
  const controller = new ShellController({
    host: files.client(),
    messages,
    language,
    theme,
    settings: new SettingsStore(storage),
    shortcuts: new ShortcutStore(storage),
    storage,
    parser,
  });
  controller.start();
  return { controller, files };
}

/** Resolves once `check` returns something truthy (polled on timers), or fails after a while. */
export async function until<T>(check: () => T, what = 'the condition'): Promise<NonNullable<T>> {
  for (let i = 0; i < 200; i++) {
    const value = check();
    if (value) return value as NonNullable<T>;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** Lets pending promise callbacks and zero timers run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
