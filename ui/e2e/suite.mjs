// Runs end-to-end test files with node's test runner, then runs each file that failed once more,
// alone. The real host is a full web engine: on a small, busy machine one of its runs now and then
// dies or stalls for reasons outside the test. A file that fails twice fails the suite; one that
// passes the second time is named in the summary, with its first failure left in the log above.
//
//   node e2e/suite.mjs [--concurrency=N] FILE_OR_FOLDER...

import { spawn } from 'node:child_process';

const args = process.argv.slice(2);
const concurrency = args.find((a) => a.startsWith('--concurrency='))?.split('=')[1] ?? '4';
const targets = args.filter((a) => !a.startsWith('--'));

/** Runs the test runner on `files`, echoing its output; resolves with its exit code and output. */
function runTests(files, jobs) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test', '--test-reporter=tap', `--test-concurrency=${jobs}`, ...files], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      process.stdout.write(chunk);
    });
    child.on('exit', (code, signal) => resolve({ code: code ?? signal, output }));
  });
}

/** The test files that the TAP `output` reports a failure in (each failure names its location). */
function failedFiles(output) {
  const files = new Set();
  let failing = false;
  for (const line of output.split('\n')) {
    if (/^\s*not ok \d+/.test(line)) failing = true;
    else if (/^\s*ok \d+/.test(line)) failing = false;
    const location = failing && /^\s*location: '(.+\.mjs):\d+:\d+'/.exec(line);
    if (location) files.add(location[1]);
  }
  return [...files];
}

const first = await runTests(targets, concurrency);
if (first.code === 0) process.exit(0);

const failed = failedFiles(first.output);
if (failed.length === 0) {
  console.error(`\nthe test runner failed (${first.code}) without naming a failed test file`);
  process.exit(1);
}
const flaky = [];
const broken = [];
for (const file of failed) {
  console.log(`\n# running again, alone: ${file}`);
  const again = await runTests([file], '1');
  (again.code === 0 ? flaky : broken).push(file);
}
console.log('\n# end-to-end summary');
for (const file of flaky) console.log(`# failed once, passed when run again alone: ${file}`);
for (const file of broken) console.log(`# failed twice: ${file}`);
process.exit(broken.length === 0 ? 0 : 1);
