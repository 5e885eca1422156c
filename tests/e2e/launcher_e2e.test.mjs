// The real launcher under Xvfb, driven through WebKit's WebDriver:
//   node --test launcher_e2e.test.mjs  (QUELLIX_LAUNCHER and QUELLIXCTL name the programs)
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { createHash } from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  DRIVER_GONE_MS, START_PAGE, Session, launcherEnv, launcherWindowPosition, launcherWindowVisible,
  makeInstall, messages, pointer, postCommand, startXvfb, waitFor,
} from './harness.mjs';

const LAUNCHER = process.env.QUELLIX_LAUNCHER;
const QUELLIXCTL = process.env.QUELLIXCTL;

// The engine stand-in: records its environment, its working directory and arguments, then runs
// until a "release" file appears beside it (at most 60 s).
const ENGINE = `#!/bin/sh
dir="$(dirname "$0")"
n=$(ls "$dir" | grep -c '^run-')
env > "$dir/env-$n.txt"
printf '%s\\n' "$PWD" "$@" > "$dir/run-$n.tmp" && mv "$dir/run-$n.tmp" "$dir/run-$n.txt"
i=0
while [ ! -e "$dir/release-$n" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
`;

const STARTUP_ID = 'e2e-start_TIME42';

// Settings the launcher adds to its own environment for its web processes' memory, unless the
// user set them.
const WEB_PROCESS_TUNING = ['JSC_useJIT', 'GLIBC_TUNABLES'];

let xvfb;
let install;
let session;

before(async () => {
  assert.ok(LAUNCHER && fs.existsSync(LAUNCHER), 'QUELLIX_LAUNCHER must name the launcher');
  xvfb = await startXvfb();
  install = makeInstall(LAUNCHER, ENGINE);
  // A startup notification id, as a desktop's launcher hands one over: it is the launcher's own.
  session = await Session.start({
    display: xvfb.display, install, args: ['--stand-in-gpu=NVIDIA:GeForce RTX 4090:8.9'],
    env: { DESKTOP_STARTUP_ID: STARTUP_ID },
  });
});

after(async () => {
  if (session) await session.stop();
  if (xvfb) await xvfb.stop();
  if (install) install.remove();
});

// True when a localStorage database file (or its journal) under the web-data folder holds the
// text; WebKit stores values as UTF-16.
function localStorageOnDisk(folder, text) {
  const wanted = [Buffer.from(text, 'utf16le'), Buffer.from(text, 'utf8')];
  const files = fs.readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name))
    .filter((file) => file.split(path.sep).some((part) => part.toLowerCase().includes('localstorage')));
  return files.some((file) => {
    try {
      const bytes = fs.readFileSync(file);
      return wanted.some((needle) => bytes.includes(needle));
    } catch {
      return false;  // removed between the listing and the read
    }
  });
}

function engineRun(n) {
  const file = path.join(install.base, 'engine', `run-${n}.txt`);
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trimEnd().split('\n') : null;
}

// The variables the engine stand-in ran with, by name.
function engineEnvironment(n) {
  const lines = fs.readFileSync(path.join(install.base, 'engine', `env-${n}.txt`), 'utf8').split('\n');
  return new Map(lines.filter((line) => line.includes('='))
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

function releaseEngine(n) {
  fs.writeFileSync(path.join(install.base, 'engine', `release-${n}`), '');
}

// Upper bound for steps that start or end whole programs; a loaded machine can take long.
const SLOW_MS = 60000;

// The id of the launcher the session's WebDriver started: the driver's child running the
// program, so that no other process with the same path in its command line is taken for it.
function launcherStartedBy(activeSession) {
  const children = spawnSync('pgrep', ['-P', String(activeSession.driver.pid)], { encoding: 'utf8' })
    .stdout.trim().split('\n').filter(Boolean).map(Number);
  return children.find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === install.program;
    } catch {
      return false;  // ended between the listing and the read
    }
  });
}

async function waitForMessage(predicate, what) {
  return waitFor(what, async () => (await messages(session)).find(predicate));
}

test('the page loads from the embedded resource with the bridge in place', async () => {
  await waitFor('start page', async () => (await session.url()) === START_PAGE);
  await waitFor('document loaded',
                async () => (await session.execute('return document.readyState;')) === 'complete');
  assert.equal(await session.execute('return document.title;'), 'Quellix Launcher');
  assert.equal(await session.execute('return typeof window.chrome.webview.postMessage;'), 'function');
  assert.equal(await session.execute('return window.isSecureContext;'), true);
  // Any path under the origin is the same document.
  const other = 'quellix-app://launcher/favicon.ico';
  await session.navigate(other);
  await waitFor('other path', async () => (await session.url()) === other);
  assert.equal(await session.execute('return document.title;'), 'Quellix Launcher');
  await session.navigate(START_PAGE);
  await waitFor('start page again', async () => (await session.url()) === START_PAGE);
  assert.ok(launcherWindowVisible(xvfb.display));
});

test('startEnvironmentCheck round-trips to the host and back', async () => {
  await postCommand(session, { cmd: 'startEnvironmentCheck' });
  const report = await waitForMessage((m) => m && m.gpuModel === 'GeForce RTX 4090', 'report');
  assert.equal(report.gpuVendor, 'NVIDIA');
  assert.equal(typeof report.deviceFingerprint, 'string');
});

test('launchEngine hides the window, the engine gets a valid token, exit brings it back', async () => {
  await postCommand(session, { cmd: 'launchEngine', preset: 'glass3d' });
  const args = await waitFor('engine start', () => engineRun(0));
  assert.equal(args[0], path.join(install.base, 'engine'));
  assert.match(args[1], /^--launcher-token=QXTOKEN_\d+_[0-9A-F]{8}$/);
  assert.equal(args[2], '--preset=glass3d');
  assert.equal(args[3], `--launcher-dir=${install.base}`);
  // The engine runs with the user's environment: none of the web processes' tuning, and no
  // startup id of the launcher's.
  const environment = engineEnvironment(0);
  for (const name of WEB_PROCESS_TUNING) assert.equal(environment.get(name), process.env[name], name);
  assert.equal(environment.get('DESKTOP_STARTUP_ID'), undefined);
  if (QUELLIXCTL) {
    const check = spawnSync(QUELLIXCTL, ['token', '--check', args[1].slice('--launcher-token='.length)]);
    assert.equal(check.status, 0, String(check.stderr));
  }
  await waitForMessage((m) => m && m.engineRunning === true && m.isLaunching === false, 'running');
  await waitFor('window hidden', () => !launcherWindowVisible(xvfb.display));

  releaseEngine(0);
  const exited = await waitForMessage((m) => m && m.cmd === 'engineExited', 'engineExited');
  assert.deepEqual(exited, { cmd: 'engineExited', isLaunching: false, engineRunning: false });
  await waitFor('window shown again', () => launcherWindowVisible(xvfb.display));
});

test('a second launcher raises the first (hidden while the engine runs) and exits 0', async () => {
  await postCommand(session, { cmd: 'launchEngine' });
  const args = await waitFor('engine start', () => engineRun(1));
  assert.equal(args.length, 3, 'no preset argument without a preset');
  await waitFor('window hidden', () => !launcherWindowVisible(xvfb.display));

  const second = spawn(install.program, [], { env: launcherEnv(xvfb.display, install), stdio: 'ignore' });
  const [code] = await once(second, 'exit');
  assert.equal(code, 0);
  await waitFor('window raised by the second launcher', () => launcherWindowVisible(xvfb.display));

  releaseEngine(1);
  await waitFor('second engine exit', async () =>
    (await messages(session)).filter((m) => m && m.cmd === 'engineExited').length === 2);
});

test('startDrag moves the window only while the button is held', async () => {
  const before = await waitFor('window position', () => launcherWindowPosition(xvfb.display));
  // A spot inside the page, away from its controls.
  const x = before.x + 40;
  const y = before.y + 600;

  // Pressed and released before the command: the window must not follow the pointer.
  pointer(xvfb.display, 'mousemove', x, y);
  pointer(xvfb.display, 'click', 1);
  await postCommand(session, { cmd: 'startDrag' });
  await new Promise((resolve) => setTimeout(resolve, 300));
  pointer(xvfb.display, 'mousemove', x + 150, y - 100);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(launcherWindowPosition(xvfb.display), before);

  // Held while the command arrives: the window moves with the pointer until the release.
  pointer(xvfb.display, 'mousemove', x, y);
  pointer(xvfb.display, 'mousedown', 1);
  await postCommand(session, { cmd: 'startDrag' });
  await new Promise((resolve) => setTimeout(resolve, 300));
  for (let step = 1; step <= 10; ++step) {
    pointer(xvfb.display, 'mousemove', x - 12 * step, y - 8 * step);
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
  pointer(xvfb.display, 'mouseup', 1);
  // The window follows the moves one by one, so the first changed position can be a step on
  // the way: wait for it to arrive where the pointer left it.
  const target = { x: before.x - 120, y: before.y - 80 };
  let last = before;
  const moved = await waitFor('window moved to the release point', () => {
    last = launcherWindowPosition(xvfb.display) ?? last;
    return Math.abs(last.x - target.x) <= 2 && Math.abs(last.y - target.y) <= 2 ? last : null;
  }).catch((error) => {
    throw new Error(`${error.message}; window at ${JSON.stringify(last)}, expected ${JSON.stringify(target)}`);
  });

  // After the release a further pointer move leaves the window where it is.
  pointer(xvfb.display, 'mousemove', x + 200, y + 50);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(launcherWindowPosition(xvfb.display), moved);
});

test('localStorage survives a restart', async () => {
  const value = `kept-${Date.now()}`;
  await session.execute('localStorage.setItem("e2e_probe", arguments[0]);', [value]);
  // WebKit writes localStorage from its network process a moment later; stopping before the
  // value is in its database would lose it.
  await waitFor('value written to the localStorage database', () => localStorageOnDisk(install.cache, value));
  await session.stop();
  session = await Session.start({ display: xvfb.display, install });
  await waitFor('start page', async () => (await session.url()) === START_PAGE);
  assert.equal(await session.execute('return localStorage.getItem("e2e_probe");'), value);
});

test('a killed web process is replaced and the page loads again', async () => {
  // Without WebDriver, which ends its session when the page's process dies.
  await session.stop();
  session = null;
  const launcher = spawn(install.program, ['--report-load'], {
    env: launcherEnv(xvfb.display, install), stdio: ['ignore', 'pipe', 'ignore'],
  });
  let out = '';
  launcher.stdout.on('data', (chunk) => { out += chunk; });
  try {
    await waitFor('first load', () => out.includes('page loaded'));
    const children = spawnSync('pgrep', ['-P', String(launcher.pid)], { encoding: 'utf8' })
      .stdout.trim().split('\n').filter(Boolean).map(Number);
    const web = children.filter(
      (pid) => fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
    assert.equal(web.length, 1, 'one web process under the launcher');
    // The web process runs with the tuning the launcher added (the user set none of it here).
    const webEnvironment = fs.readFileSync(`/proc/${web[0]}/environ`, 'utf8').split('\0');
    for (const name of WEB_PROCESS_TUNING) {
      if (process.env[name] === undefined) {
        assert.ok(webEnvironment.some((entry) => entry.startsWith(`${name}=`)), name);
      }
    }
    process.kill(web[0], 'SIGKILL');
    await waitFor('second load', () => out.split('page loaded').length === 3, 20000);
    assert.ok(launcherWindowVisible(xvfb.display));
  } finally {
    launcher.kill('SIGTERM');
    await once(launcher, 'exit');
  }
});

test('a link the user clicks opens in the user\'s browser, which gets the user\'s environment', async () => {
  // The "browser": the desktop's handler for web links, recording its environment and argument.
  const home = path.join(install.root, 'browser-home');
  const record = path.join(home, 'opened.txt');
  const browser = path.join(home, 'browser.sh');
  fs.mkdirSync(path.join(home, 'data', 'applications'), { recursive: true });
  fs.mkdirSync(path.join(home, 'config'), { recursive: true });
  fs.writeFileSync(browser, `#!/bin/sh\n{ env; printf 'opened=%s\\n' "$1"; } > "${record}.tmp" && mv "${record}.tmp" "${record}"\n`,
                   { mode: 0o755 });
  fs.writeFileSync(path.join(home, 'data', 'applications', 'e2e-browser.desktop'),
                   `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${browser} %u\n` +
                   'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n');
  fs.writeFileSync(path.join(home, 'config', 'mimeapps.list'),
                   '[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n' +
                   'x-scheme-handler/http=e2e-browser.desktop\n');
  if (session) await session.stop();
  session = null;
  session = await Session.start({
    display: xvfb.display, install,
    env: { XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') },
  });
  try {
    await waitFor('start page', async () => (await session.url()) === START_PAGE, SLOW_MS);
    await session.execute(`
      const link = document.createElement('a');
      link.href = 'https://example.invalid/news';
      link.textContent = 'news';
      link.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:300px;display:block;z-index:2147483647;background:#fff';
      document.body.appendChild(link);`);
    const at = await waitFor('window position', () => launcherWindowPosition(xvfb.display));
    pointer(xvfb.display, 'mousemove', at.x + 100, at.y + 100);
    pointer(xvfb.display, 'click', 1);
    const lines = await waitFor('browser started', () =>
      fs.existsSync(record) && fs.readFileSync(record, 'utf8').trimEnd().split('\n'), SLOW_MS);
    const environment = new Map(lines.filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
    assert.equal(environment.get('opened'), 'https://example.invalid/news');
    for (const name of WEB_PROCESS_TUNING) assert.equal(environment.get(name), process.env[name], name);
  } finally {
    await session.stop();
    session = null;
  }
});

test('a launcher update runs the installer, then the window closes and the launcher ends', async () => {
  // The "installer": records its arguments beside the launcher.
  const marker = path.join(install.base, 'installer-args.txt');
  const installer = `#!/bin/sh\nprintf '%s\\n' "$@" > "${marker}.tmp" && mv "${marker}.tmp" "${marker}"\n`;
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Length', Buffer.byteLength(installer));
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.end(request.method === 'HEAD' ? undefined : installer);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  try {
    // A launcher still running from an earlier test would take the new one's place (one launcher
    // at a time) and keep this one from starting.
    if (session) await session.stop();
    session = null;
    session = await Session.start({ display: xvfb.display, install });
    await waitFor('start page', async () => (await session.url()) === START_PAGE, SLOW_MS);
    const launcherPid = await waitFor('the launcher process', () => launcherStartedBy(session));
    const url = `http://127.0.0.1:${server.address().port}/QuellixLauncher_Setup.exe`;
    // The launcher may finish the update and close before the driver has answered the script
    // that posted the command; what the command did is checked below.
    await postCommand(session, {
      cmd: 'startLauncherUpdate', downloadUrl: url, version: '9.9.9',
      checksumSha256: createHash('sha256').update(installer).digest('hex'),
      uncompressedSizeBytes: installer.length,
    }, DRIVER_GONE_MS).catch(() => {});
    const args = await waitFor('installer run', () =>
      fs.existsSync(marker) && fs.readFileSync(marker, 'utf8').trimEnd().split('\n'), SLOW_MS);
    assert.deepEqual(args, ['/SILENT', '/SP-', '/NOICONS', `/DIR=${install.base}`]);
    await waitFor('launcher ended', () => !fs.existsSync(`/proc/${launcherPid}`), SLOW_MS);
  } finally {
    if (session) await session.stop();
    session = null;
    server.close();
  }
});

test('--replace-old waits for the old process, copies itself over, records the version, starts it', async () => {
  const fresh = makeInstall(LAUNCHER, null);
  const oldFolder = path.join(fresh.root, 'old');
  fs.mkdirSync(oldFolder);
  const oldProgram = path.join(oldFolder, 'QuellixLauncher');
  fs.writeFileSync(oldProgram, 'old launcher', { mode: 0o755 });
  const oldProcess = spawn('sleep', ['1']);
  const started = Date.now();
  try {
    const job = spawn(fresh.program, ['--replace-old', oldProgram, String(oldProcess.pid), '2.5.0'],
                      { env: launcherEnv(xvfb.display, fresh), stdio: 'ignore' });
    const [code] = await once(job, 'exit');
    assert.equal(code, 0);
    assert.ok(Date.now() - started >= 1000, 'waited for the old process and paused');
    assert.ok(fs.readFileSync(oldProgram).equals(fs.readFileSync(LAUNCHER)));
    assert.equal(fs.readFileSync(path.join(oldFolder, 'launcher_version.txt'), 'utf8'), '2.5.0');
    // The started copy is a normal launcher: it prepares its folders and shows its window.
    await waitFor('old copy started', () => fs.existsSync(path.join(oldFolder, 'engine')));
    await waitFor('its window', () => launcherWindowVisible(xvfb.display));
  } finally {
    // End the started copy by its own id.
    const copies = spawnSync('pgrep', ['-x', '-f', oldProgram], { encoding: 'utf8' }).stdout;
    for (const pid of copies.trim().split('\n').filter(Boolean)) process.kill(Number(pid), 'SIGTERM');
    await waitFor('copy ended', () => !launcherWindowVisible(xvfb.display), 10000).catch(() => {});
    fresh.remove();
  }
});
