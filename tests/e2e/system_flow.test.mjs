// The whole road a user takes, end to end: the sample releases served by the local service, an
// account registered through its API, the real launcher signing in through its page, installing
// the demo engine and starting it.
//   node --test system_flow.test.mjs
// QUELLIX_LAUNCHER and QUELLIXCTL name the programs; QUELLIX_BUILD_DIR the configured build the
// sample releases are made from. The page's service address is fixed when it is built
// (127.0.0.1:8787), so the service listens there; the test stops at once when the port is taken.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import {
  RECORD_MESSAGES, Session, launcherWindowVisible, makeInstall, messages, startXvfb, waitFor,
} from './harness.mjs';
import { assertServicePortFree, startService } from './system_service.mjs';
import { Page } from './system_page.mjs';

const LAUNCHER = process.env.QUELLIX_LAUNCHER;
const QUELLIXCTL = process.env.QUELLIXCTL;
const BUILD_DIR = process.env.QUELLIX_BUILD_DIR;
const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const STAND_IN_GPU = '--stand-in-gpu=NVIDIA:NVIDIA GeForce RTX 4070:89';
const ENGINE_SHOWN_MS = 6000;  // the demo engine closes its window by itself after this long

let xvfb;
let service;
let workRoot;
const installs = [];
let session;

before(async () => {
  for (const [name, value] of [['QUELLIX_LAUNCHER', LAUNCHER], ['QUELLIXCTL', QUELLIXCTL],
                               ['QUELLIX_BUILD_DIR', BUILD_DIR]]) {
    assert.ok(value && fs.existsSync(value), `${name} must name an existing file or folder`);
  }
  await assertServicePortFree();  // before minutes of work that would be in vain
  workRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'quellix-system-'));
  const releases = path.join(workRoot, 'releases');
  const made = spawnSync('bash', [path.join(REPO, 'scripts', 'make_sample_releases.sh'), releases,
                                  BUILD_DIR], { encoding: 'utf8', timeout: 120000 });
  assert.equal(made.status, 0, `make_sample_releases.sh failed:\n${made.stdout}${made.stderr}`);
  service = await startService({ repo: REPO, releases, data: path.join(workRoot, 'service-data') });
  xvfb = await startXvfb();
  // The launcher passes its environment on to the engine it starts.
  process.env.QUELLIX_DEMO_ENGINE_AUTO_CLOSE_MS = String(ENGINE_SHOWN_MS);
});

after(async () => {
  if (session) await session.stop();
  // An engine a failed case left behind (it would also close by itself).
  for (const install of installs) {
    const engine = runningEngine(install);
    if (engine) process.kill(engine.pid, 'SIGTERM');
  }
  if (xvfb) await xvfb.stop();
  if (service) await service.stop();
  for (const install of installs) install.remove();
  if (workRoot) fs.rmSync(workRoot, { recursive: true, force: true });
});

function newInstall() {
  const install = makeInstall(LAUNCHER, null);
  installs.push(install);
  return install;
}

async function startLauncher(install) {
  if (session) await stopLauncher();  // left running by a case that failed
  session = await Session.start({ display: xvfb.display, install, args: [STAND_IN_GPU] });
  return new Page(session);
}

async function stopLauncher() {
  await session.stop();
  session = null;
}

// The launcher's own log and the service's output, for a failure's message.
function diagnostics(install) {
  const log = path.join(install.base, 'downloader.log');
  const tail = (text) => text.split('\n').slice(-40).join('\n');
  return `--- downloader.log ---\n${fs.existsSync(log) ? tail(fs.readFileSync(log, 'utf8')) : '(none)'}` +
         `\n--- service ---\n${tail(service.output())}`;
}

async function withDiagnostics(install, step) {
  try {
    return await step();
  } catch (error) {
    error.message += `\n${diagnostics(install)}`;
    throw error;
  }
}

function engineVersion(install) {
  const file = path.join(install.base, 'engine', 'version.txt');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim() : null;
}

function assertEngineInstalled(install, version) {
  assert.equal(engineVersion(install), version);
  const program = path.join(install.base, 'engine', 'Quellix.exe');
  fs.accessSync(program, fs.constants.X_OK);
  const info = fs.readFileSync(path.join(install.base, 'engine', 'data', 'engine_info.txt'), 'utf8');
  assert.equal(info.split('\n')[0], `Quellix demo engine ${version}`);
}

// Registers a phone account through the service's API; the test-mode endpoint hands out the code.
async function registerAccount(account, password) {
  const sent = await service.api('POST', '/auth/send-code', { type: 'phone', target: account, scene: 'register' });
  assert.equal(sent.success, true, JSON.stringify(sent));
  const code = await service.api('GET', `/dev/verification-code?target=${encodeURIComponent(account)}&scene=register`);
  assert.match(code.code ?? '', /^\d+$/, JSON.stringify(code));
  const digest = createHash('sha256').update(password + account).digest('hex');
  const registered = await service.api('POST', '/auth/register',
                                       { type: 'phone', target: account, code: code.code, password: digest });
  assert.equal(registered.success, true, JSON.stringify(registered));
}

async function signIn(page, account, password) {
  await page.waitForView('auth', 20000);
  await page.type('#auth-account', account);
  await page.type('#auth-password', password);
  await page.click('[data-testid="auth-submit"]');
}

// The running engine process started from this install, as { pid, args }, or null.
function runningEngine(install) {
  const program = path.join(install.base, 'engine', 'Quellix.exe');
  const found = spawnSync('pgrep', ['-f', '--', program], { encoding: 'utf8' }).stdout;
  for (const pid of found.trim().split('\n').filter(Boolean).map(Number)) {
    try {
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
      if (args[0] === program) return { pid, args: args.slice(1) };
    } catch { /* ended meanwhile */ }
  }
  return null;
}

function windowNamed(display, title) {
  const result = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`],
                           { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  return result.status === 0 && result.stdout.trim() !== '';
}

// Clicks LAUNCH and follows the engine's run: the window hides, the engine gets a token the
// launcher's own check accepts and shows its window (it refuses to start without a valid token),
// then closes by itself; the launcher's window comes back and the page hears engineExited.
async function launchAndCheckEngine(page, install, version) {
  await session.execute(RECORD_MESSAGES);
  await page.click('[data-testid="launch-button"]');
  const engine = await waitFor('engine process', () => runningEngine(install), 15000);
  const token = engine.args.find((a) => a.startsWith('--launcher-token='));
  assert.ok(token, `engine arguments: ${engine.args.join(' ')}`);
  const check = spawnSync(QUELLIXCTL, ['token', '--check', token.slice('--launcher-token='.length)],
                          { encoding: 'utf8' });
  assert.equal(check.status, 0, check.stderr);
  assert.ok(engine.args.includes(`--launcher-dir=${install.base}`), engine.args.join(' '));
  await waitFor('launcher window hidden', () => !launcherWindowVisible(xvfb.display), 10000);
  await waitFor('engine window', () => windowNamed(xvfb.display, `Quellix demo engine ${version}`), 10000);

  const exited = await waitFor('engineExited', async () =>
    (await messages(session)).find((m) => m && m.cmd === 'engineExited'), ENGINE_SHOWN_MS + 15000);
  assert.deepEqual(exited, { cmd: 'engineExited', isLaunching: false, engineRunning: false });
  assert.equal(runningEngine(install), null);
  await waitFor('launcher window shown again', () => launcherWindowVisible(xvfb.display), 10000);
  await page.waitForView('launch', 5000);
}

test('sign in, first install of 1.1.0, launch the engine and come back', async () => {
  const install = newInstall();
  await registerAccount('+15550100001', 'correct horse 1');
  const page = await startLauncher(install);
  await withDiagnostics(install, async () => {
    // A wrong password is turned down by the service and the page says so.
    await signIn(page, '+15550100001', 'wrong horse 1');
    const refusal = await page.shownText('[data-testid="auth-error"]', 15000);
    assert.ok(['Incorrect password', '密码错误'].includes(refusal), refusal);
    assert.equal((await page.current()).view, 'auth');
    await page.clear('#auth-password');
    await page.type('#auth-password', 'correct horse 1');
    await page.click('[data-testid="auth-submit"]');
    // A first install starts by itself and ends on the launch view, which names the account.
    const shown = await page.waitForView('launch', 90000);
    assert.ok(shown.text.includes('+15550100001'), shown.text);
    assertEngineInstalled(install, '1.1.0');
    await launchAndCheckEngine(page, install, '1.1.0');
  });
  await stopLauncher();
});

// The release list offers only the given version's records while `step` runs.
async function withReleasesOnly(version, step) {
  const list = path.join(service.releases, 'version.json');
  const full = fs.readFileSync(list, 'utf8');
  fs.writeFileSync(list, JSON.stringify(JSON.parse(full).filter((r) => r.version === version)));
  try {
    return await step();
  } finally {
    fs.writeFileSync(list, full);
  }
}

async function setCorruptDelta(mode) {
  const changed = await service.api('PUT', '/dev/switches', { corruptDelta: mode });
  assert.equal(changed.success, true, JSON.stringify(changed));
}

// The packages the launcher downloaded, in order, from its log.
function downloadedPackages(install) {
  const log = fs.readFileSync(path.join(install.base, 'downloader.log'), 'utf8');
  return [...log.matchAll(/Starting download from: (\S+)/g)].map((m) => path.basename(m[1]));
}

// An optional engine update is offered by a banner on the launch view; following it leads to the
// update view's confirm screen for that version. Returns the screen as shown.
async function openOfferedUpdate(page, version) {
  await page.waitForView('launch', 20000);
  const banner = await page.find('[data-testid="banner-engine_update"]', 20000);
  const text = await session.request('GET', page.route(`/element/${banner}/text`));
  assert.match(text, new RegExp(version.replaceAll('.', '\\.')));
  await page.click('[data-testid="banner-engine_update"] button');
  return confirmScreen(page, version);
}

async function confirmScreen(page, version) {
  const shown = await page.waitForView('update', 20000);
  assert.equal(shown.screen, 'confirm', shown.text);
  assert.match(shown.text, new RegExp(`v${version.replaceAll('.', '\\.')}`));
  return shown;
}

async function downloadSize(page) {
  const element = await page.find('[data-testid="download-size"]');
  return session.request('GET', page.route(`/element/${element}/text`));
}

function assertTreeOf110(install) {
  const engine = path.join(install.base, 'engine');
  // 1.1.0 adds a preset and a model and drops the legacy model folder and the old notes.
  for (const added of ['data/presets/depthonly.cfg', 'models/depth_v2.bin', 'notes/changes_1.1.txt']) {
    assert.ok(fs.existsSync(path.join(engine, added)), `${added} is installed`);
  }
  for (const removed of ['models/legacy', 'notes/changes_1.0.txt']) {
    assert.ok(!fs.existsSync(path.join(engine, removed)), `${removed} is gone`);
  }
}

test('1.0.0 installed through the page, then the delta update to 1.1.0, then a damaged delta ' +
     'falls back to the full package', async () => {
  const install = newInstall();
  await registerAccount('+15550100002', 'correct horse 2');
  await withDiagnostics(install, async () => {
    // Only 1.0.0 is published: the first install takes it.
    await withReleasesOnly('1.0.0', async () => {
      const page = await startLauncher(install);
      await signIn(page, '+15550100002', 'correct horse 2');
      await page.waitForView('launch', 90000);
      assertEngineInstalled(install, '1.0.0');
      assert.ok(fs.existsSync(path.join(install.base, 'engine', 'models', 'legacy')));
      await stopLauncher();
    });

    // 1.1.0 appears: the next start offers it, signed in still, and takes the delta.
    let page = await startLauncher(install);
    let before = downloadedPackages(install).length;
    await openOfferedUpdate(page, '1.1.0');
    const deltaSize = await downloadSize(page);
    await session.execute(RECORD_MESSAGES);
    await page.click('[data-testid="update-action"]');
    await page.waitForView('launch', 90000);
    assertEngineInstalled(install, '1.1.0');
    assertTreeOf110(install);
    assert.deepEqual(downloadedPackages(install).slice(before),
                     ['Quellix-1.0.0-to-1.1.0-trt10-delta.zip']);
    assert.equal((await messages(session)).some((m) => m && m.updateError), false);
    await stopLauncher();

    // Back on 1.0.0 (the engine folder as its full package leaves it); the service now damages
    // the delta in a way only extraction notices.
    const engine = path.join(install.base, 'engine');
    fs.rmSync(engine, { recursive: true, force: true });
    const extracted = spawnSync(QUELLIXCTL, ['extract', path.join(service.releases, 'packages',
                                'Quellix-1.0.0-trt10.zip'), engine], { encoding: 'utf8' });
    assert.equal(extracted.status, 0, extracted.stdout + extracted.stderr);
    fs.writeFileSync(path.join(engine, 'version.txt'), '1.0.0');
    fs.writeFileSync(path.join(engine, 'variant.txt'), 'trt10');
    await setCorruptDelta('extract');
    try {
      page = await startLauncher(install);
      before = downloadedPackages(install).length;
      await openOfferedUpdate(page, '1.1.0');
      assert.equal(await downloadSize(page), deltaSize, 'the delta is offered first');
      await session.execute(RECORD_MESSAGES);
      await page.click('[data-testid="update-action"]');
      // The damaged delta is reported, and without an error screen the same release comes back
      // as the full package, waiting for the user's word again.
      await waitFor('delta_validation_failed', async () => (await messages(session)).some(
        (m) => m && m.updateError === 'delta_validation_failed'), 60000, 200);
      await waitFor('the full package offered', async () => {
        const shown = await page.current();
        assert.notEqual(shown.view, 'error', shown.text);
        assert.notEqual(shown.screen, 'error', shown.text);
        return shown.view === 'update' && shown.screen === 'confirm' &&
               (await downloadSize(page)) !== deltaSize;
      }, 20000, 200);
      await confirmScreen(page, '1.1.0');
      await page.click('[data-testid="update-action"]');
      await page.waitForView('launch', 90000);
    } finally {
      await setCorruptDelta('');
    }
    assertEngineInstalled(install, '1.1.0');
    assertTreeOf110(install);
    assert.deepEqual(downloadedPackages(install).slice(before),
                     ['Quellix-1.0.0-to-1.1.0-trt10-delta.zip', 'Quellix-1.1.0-trt10.zip']);
    await launchAndCheckEngine(page, install, '1.1.0');
  });
  await stopLauncher();
});
