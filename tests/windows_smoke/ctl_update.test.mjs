// quellixctl.exe under Wine installs an engine release the way the launcher does: the sample
// releases served by the local service, an account signed in through its API, the package's
// address asked for as the page asks for it, then one update task of the launcher's update
// manager. The engine folder must end with exactly the release's files, verified, and its
// version and variant stamps.
//   node --test ctl_update.test.mjs
// QUELLIXCTL_EXE names the Windows program, QUELLIX_WINE_RUN the script that runs a Windows
// program under Wine, QUELLIX_SAMPLE_BUILD_DIR the configured Linux build the sample releases are
// made with (scripts/make_sample_releases.sh).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { startService } from '../e2e/system_service.mjs';

const QUELLIXCTL = process.env.QUELLIXCTL_EXE;
const WINE_RUN = process.env.QUELLIX_WINE_RUN;
const SAMPLE_BUILD_DIR = process.env.QUELLIX_SAMPLE_BUILD_DIR;
const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const VERSION = '1.1.0';
const VARIANT = 'trt10';
const UPDATE_SAFETY_NET_MS = 240000;

let workRoot;
let service;

before(async () => {
  for (const [name, value] of [['QUELLIXCTL_EXE', QUELLIXCTL], ['QUELLIX_WINE_RUN', WINE_RUN]]) {
    assert.ok(value && fs.existsSync(value), `${name} must name an existing file`);
  }
  assert.ok(SAMPLE_BUILD_DIR && fs.existsSync(path.join(SAMPLE_BUILD_DIR, 'CMakeCache.txt')),
            'QUELLIX_SAMPLE_BUILD_DIR must name a configured Linux build (cmake --preset debug)');
  workRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'quellix-ctl-wine-'));
  const releases = path.join(workRoot, 'releases');
  const made = spawnSync('bash', [path.join(REPO, 'scripts', 'make_sample_releases.sh'), releases,
                                  SAMPLE_BUILD_DIR], { encoding: 'utf8', timeout: 600000 });
  assert.equal(made.status, 0, `make_sample_releases.sh failed:\n${made.stdout}${made.stderr}`);
  // Any free port: quellixctl is told the address, unlike the page.
  service = await startService({ repo: REPO, releases, data: path.join(workRoot, 'service-data'),
                                 port: 0 });
});

after(async () => {
  if (service) await service.stop();
  if (workRoot) fs.rmSync(workRoot, { recursive: true, force: true });
});

// Signs in with a phone code (the test-mode endpoint hands it out), which makes the account on
// first use, and returns the token.
async function signIn(account) {
  const sent = await service.api('POST', '/auth/send-code',
                                 { type: 'phone', target: account, scene: 'login' });
  assert.equal(sent.success, true, JSON.stringify(sent));
  const code = await service.api(
      'GET', `/dev/verification-code?target=${encodeURIComponent(account)}&scene=login`);
  assert.match(code.code ?? '', /^\d+$/, JSON.stringify(code));
  const signedIn = await service.api('POST', '/auth/login',
                                     { type: 'phone', account, code: code.code });
  assert.equal(signedIn.success, true, JSON.stringify(signedIn));
  assert.ok(signedIn.token, JSON.stringify(signedIn));
  return signedIn.token;
}

// The package's address as the service hands it to a signed-in user.
async function downloadUrl(token, record) {
  const response = await fetch(`${service.base}/api/v1/version/download-url`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ versionId: record.id, checksumSha256: record.checksumSha256,
                           isDelta: false }),
  });
  const answer = await response.json();
  assert.equal(answer.success, true, JSON.stringify(answer));
  return answer.downloadUrl;
}

// Runs the Windows program under Wine; resolves with its exit code and output.
function runUnderWine(args) {
  return new Promise((resolve, reject) => {
    const child = spawn('bash', [WINE_RUN, QUELLIXCTL, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const safetyNet = setTimeout(() => child.kill('SIGKILL'), UPDATE_SAFETY_NET_MS);
    child.on('error', reject);
    child.on('close', (status) => {
      clearTimeout(safetyNet);
      resolve({ status, stdout, stderr });
    });
  });
}

// Every file below `root` by its path relative to it, with forward slashes.
function filesBelow(root) {
  return fs.readdirSync(root, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name))
      .split(path.sep).join('/'))
    .sort();
}

function sha256Of(file) {
  return createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

test('quellixctl.exe installs an engine release from the local service', async () => {
  const releases = JSON.parse(fs.readFileSync(path.join(service.releases, 'version.json'), 'utf8'));
  const record = releases.find((r) => r.version === VERSION && r.gpuVariant === VARIANT);
  assert.ok(record, `no ${VERSION} ${VARIANT} release in version.json`);
  const token = await signIn('+15550100042');
  const url = await downloadUrl(token, record);

  const install = path.join(workRoot, 'Quellix Launcher');
  const run = await runUnderWine(['update', '--base', install, '--url', url, '--version', VERSION,
                                  '--variant', VARIANT, '--sha256', record.checksumSha256,
                                  '--size', String(record.uncompressedSizeBytes)]);
  assert.equal(run.status, 0, `quellixctl update failed:\n${run.stdout}\n${run.stderr}`);
  assert.match(run.stdout, /"updateProgress":100,/, run.stdout);

  // The package as it was released, unpacked beside the install for comparison.
  const released = path.join(workRoot, 'released');
  const unpacked = spawnSync('unzip', ['-q', path.join(service.releases, record.downloadUrl), '-d',
                                       released], { encoding: 'utf8' });
  assert.equal(unpacked.status, 0, unpacked.stderr);
  const engine = path.join(install, 'engine');
  const releasedFiles = filesBelow(released);
  assert.deepEqual(filesBelow(engine), [...releasedFiles, 'variant.txt', 'version.txt'].sort());
  for (const file of releasedFiles) {
    assert.equal(sha256Of(path.join(engine, file)), sha256Of(path.join(released, file)), file);
  }
  assert.equal(fs.readFileSync(path.join(engine, 'version.txt'), 'utf8'), VERSION);
  assert.equal(fs.readFileSync(path.join(engine, 'variant.txt'), 'utf8'), VARIANT);

  // The launcher's own full check of the installed engine agrees.
  const verified = await runUnderWine(['verify', engine]);
  assert.equal(verified.status, 0, `${verified.stdout}\n${verified.stderr}`);
  assert.equal(verified.stdout.trim(), 'PASS FULL_HASH');
});
