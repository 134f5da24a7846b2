// Command-line entry to the engine:
//   npm --prefix ui run --silent md -- roundtrip FILE...   parse and write back unchanged (the save path)
//   npm --prefix ui run --silent md -- normalize FILE...   the full serialisation
//   npm --prefix ui run --silent md -- tree FILE           the document as JSON
// A folder argument needs --out OUTDIR: every .md and .markdown file below
// it is processed and written to OUTDIR under the same relative path.
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, basename } from 'node:path';
import { roundtripText, normalizeText, documentJson } from './codec';

type Command = 'roundtrip' | 'normalize' | 'tree';

const USAGE = 'usage: md (roundtrip|normalize) FILE... [--out OUTDIR] | md tree FILE';

const COMMANDS: Record<Command, (text: string) => string> = {
  roundtrip: roundtripText,
  normalize: normalizeText,
  tree: documentJson,
};

// The byte-order mark is kept, as the editor keeps it: a file is read exactly as it is opened.
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

function readText(path: string): string {
  const bytes = readFileSync(path);
  try {
    return utf8.decode(bytes);
  } catch {
    throw new Error('not UTF-8 text');
  }
}

function markdownFilesBelow(folder: string): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile() && /\.(md|markdown)$/i.test(entry.name)) out.push(path);
    }
  };
  walk(folder);
  return out;
}

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** npm runs scripts in the package folder; paths are meant from where the user stood. */
const fromUser = (path: string) => resolve(process.env.INIT_CWD ?? process.cwd(), path);

function main(argv: string[]): number {
  const [command, ...rest] = argv;
  const outIndex = rest.indexOf('--out');
  const outArg = outIndex >= 0 ? rest[outIndex + 1] : undefined;
  const outDir = outArg ? fromUser(outArg) : undefined;
  const args = outIndex >= 0 ? [...rest.slice(0, outIndex), ...rest.slice(outIndex + 2)] : rest;
  const inputs = args.map(fromUser);
  if ((command !== 'roundtrip' && command !== 'normalize' && command !== 'tree') || inputs.length === 0) {
    process.stderr.write(USAGE + '\n');
    return 2;
  }
  if (outIndex >= 0 && !outArg) {
    process.stderr.write('md: --out needs a folder\n');
    return 2;
  }
  if (command === 'tree' && inputs.length !== 1) {
    process.stderr.write(USAGE + '\n');
    return 2;
  }
  let failed = 0;
  const outputs: string[] = [];
  for (const input of inputs) {
    let isFolder = false;
    try {
      isFolder = statSync(input).isDirectory();
    } catch (error) {
      process.stderr.write(`md: ${input}: ${describe(error)}\n`);
      failed++;
      continue;
    }
    if (isFolder && !outDir) {
      process.stderr.write(`md: ${input} is a folder; give --out OUTDIR\n`);
      failed++;
      continue;
    }
    const files = isFolder ? markdownFilesBelow(input) : [input];
    for (const file of files) {
      let result: string;
      try {
        result = COMMANDS[command](readText(file));
      } catch (error) {
        process.stderr.write(`md: ${file}: ${describe(error)}\n`);
        failed++;
        continue;
      }
      if (outDir) {
        const target = join(outDir, isFolder ? relative(input, file) : basename(file));
        try {
          mkdirSync(dirname(target), { recursive: true });
          writeFileSync(target, result);
        } catch (error) {
          process.stderr.write(`md: ${target}: ${describe(error)}\n`);
          failed++;
        }
      } else {
        outputs.push(inputs.length === 1 ? result : `==> ${file} <==\n${result}`);
      }
    }
  }
  if (outputs.length) process.stdout.write(outputs.join(''));
  return failed ? 1 : 0;
}

process.exitCode = main(process.argv.slice(2));
