// The launcher replacing itself, with every program real: the page asks the running launcher for
// a launcher update, the launcher downloads the installer from a loopback server and starts it,
// then closes; the installer hands the new files to the stand-alone updater or to the new
// launcher's replace job, which waits for the old launcher, puts the files in place, records the
// version and starts the new launcher.
//   node --test launcher_self_update.test.mjs  (QUELLIX_LAUNCHER and QUELLIX_UPDATER name the programs)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { createHash } from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';

import {
  DRIVER_GONE_MS, START_PAGE, Session, launcherWindowVisible, makeInstall, postCommand, startXvfb, waitFor,
} from './harness.mjs';

const LAUNCHER = process.env.QUELLIX_LAUNCHER;
const UPDATER = process.env.QUELLIX_UPDATER;

// Upper bound for steps that start or end whole programs; a loaded machine can take long.
const SLOW_MS = 60000;
const NEW_VERSION = '9.9.9';

// A vendor installer in the small: records how it was started, then hands the new launcher files
// to one of the two replacement routes the product offers and returns at once, as a silent
// installer does. The route's process is put in its own session so that it outlives the launcher
// and the installer alike. $PPID is the launcher that started it.
function installerScript({ payload, work, marker, route }) {
  // The launcher that started it is held stopped, so that it is surely still there when the
  // route looks; the test lets it go on once it has seen the route wait for it.
  const common = `#!/bin/sh
set -e
kill -STOP $PPID
printf '%s\\n' "$@" > "${marker}.tmp" && mv "${marker}.tmp" "${marker}"
dir=""
for arg in "$@"; do case "$arg" in /DIR=*) dir="\${arg#/DIR=}" ;; esac; done
[ -n "$dir" ]
`;
  if (route === 'updater') {
    return `${common}staging="${work}/staging"
rm -rf "$staging" && mkdir -p "$staging" && cp -R "${payload}/files/." "$staging/"
(cd "$staging" && find . -type f ! -name checksums.txt | sed 's|^\\./||' | sort | xargs sha256sum > checksums.txt)
setsid -f "${payload}/QuellixUpdater" --mode=launcher --target-pid=$PPID --staging-dir="$staging" \\
  --dest-dir="$dir" --version=${NEW_VERSION} < /dev/null > /dev/null 2>&1
`;
  }
  return `${common}mkdir -p "${work}/unpacked"
cp "${payload}/files/QuellixLauncher" "${work}/unpacked/QuellixLauncher"
setsid -f "${work}/unpacked/QuellixLauncher" --replace-old "$dir/QuellixLauncher" $PPID ${NEW_VERSION} \\
  < /dev/null > /dev/null 2>&1
`;
}

// Processes running the program at `program`, by the file their image came from. A child one of
// them has just forked shows the same file until it starts its own program (the web view starts
// its helper processes so), and by the time it is looked at it may already be something else:
// such children are left out.
function processesRunning(program) {
  const running = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)
    .filter((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`) === program;
      } catch {
        return false;  // ended, or not ours to look at
      }
    });
  return running.filter((pid) => !running.includes(parentOf(pid)));
}

function parentOf(pid) {
  try {
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, the rest does not.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
}

function commandLine(pid) {
  return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
}

// The id of the launcher the session's WebDriver started.
function launcherStartedBy(session, program) {
  const children = spawnSync('pgrep', ['-P', String(session.driver.pid)], { encoding: 'utf8' })
    .stdout.trim().split('\n').filter(Boolean).map(Number);
  return children.find((pid) => {
    try {
      return commandLine(pid)[0] === program;
    } catch {
      return false;
    }
  });
}

before(() => {
  assert.ok(LAUNCHER && fs.existsSync(LAUNCHER), 'QUELLIX_LAUNCHER must name the launcher');
  assert.ok(UPDATER && fs.existsSync(UPDATER), 'QUELLIX_UPDATER must name the updater');
});

for (const route of ['updater', 'replace-old']) {
  // The time-out only keeps a hung run from taking the other one with it.
  test(`a launcher update ends with the new launcher in place and running (${route})`,
       { timeout: 140000 }, async () => {
    const install = makeInstall(LAUNCHER, null);
    const payload = path.join(install.root, 'payload');
    const work = path.join(install.root, 'installer-work');
    const marker = path.join(install.root, 'installer-args.txt');
    fs.mkdirSync(path.join(payload, 'files', 'resources'), { recursive: true });
    fs.mkdirSync(work);
    // The new build: the same program with bytes of its own after the image, so that the
    // installed file can be told apart from the old one and still runs.
    const newLauncher = Buffer.concat([fs.readFileSync(LAUNCHER), Buffer.from(`\nbuild ${NEW_VERSION}\n`)]);
    fs.writeFileSync(path.join(payload, 'files', 'QuellixLauncher'), newLauncher, { mode: 0o755 });
    fs.writeFileSync(path.join(payload, 'files', 'resources', 'release-notes.txt'), `${NEW_VERSION}\n`);
    fs.copyFileSync(UPDATER, path.join(payload, 'QuellixUpdater'));
    fs.chmodSync(path.join(payload, 'QuellixUpdater'), 0o755);
    fs.writeFileSync(path.join(install.base, 'launcher_version.txt'), '1.0.0');

    const installer = installerScript({ payload, work, marker, route });
    const served = [];
    const server = http.createServer((request, response) => {
      served.push(`${request.method} ${request.url}`);
      response.setHeader('Content-Length', Buffer.byteLength(installer));
      response.setHeader('Access-Control-Allow-Origin', '*');
      response.end(request.method === 'HEAD' ? undefined : installer);
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');

    // A display of its own for each run: nothing an earlier launcher left on the X server
    // stands in the way of the new one's window.
    const xvfb = await startXvfb();
    let session = null;
    const started = new Set();
    try {
      session = await Session.start({ display: xvfb.display, install });
      await waitFor('start page', async () => (await session.url()) === START_PAGE, SLOW_MS);
      const oldPid = await waitFor('the launcher process', () => launcherStartedBy(session, install.program));
      started.add(oldPid);

      const url = `http://127.0.0.1:${server.address().port}/QuellixLauncher_Setup.exe`;
      // The launcher may close before the driver has answered the script that posted the command,
      // and is held stopped meanwhile, so the test goes on without that answer and the routes'
      // waits for the launcher start now, not after the driver gave up.
      const posted = postCommand(session, {
        cmd: 'startLauncherUpdate', downloadUrl: url, version: NEW_VERSION,
        checksumSha256: createHash('sha256').update(installer).digest('hex'),
        uncompressedSizeBytes: installer.length,
      }, DRIVER_GONE_MS).catch(() => {});

      // The installer ran once, downloaded into the launcher's temporary folder, with the
      // silent-install arguments and the launcher's own folder.
      const args = await waitFor('installer run', () =>
        fs.existsSync(marker) && fs.readFileSync(marker, 'utf8').trimEnd().split('\n'), SLOW_MS);
      assert.deepEqual(args, ['/SILENT', '/SP-', '/NOICONS', `/DIR=${install.base}`]);
      assert.ok(served.includes('GET /QuellixLauncher_Setup.exe'), served.join(', '));
      assert.equal(fs.readFileSync(path.join(install.base, 'tmp', 'QuellixLauncher_Setup.exe'), 'utf8'),
                   installer);

      // The route waits for the launcher, which still runs (held by the installer): nothing is
      // replaced and no new launcher starts meanwhile. The updater says when it waits; the
      // replace job is given well over its pause before the copy.
      if (route === 'updater') {
        const updaterLog = path.join(install.base, 'updater.log');
        await waitFor('the updater waiting for the old launcher', () => fs.existsSync(updaterLog) &&
          fs.readFileSync(updaterLog, 'utf8').includes(`Waiting for target process ${oldPid} to exit...`), SLOW_MS);
        await delay(1000);
      } else {
        await waitFor('the replace job running', () =>
          processesRunning(path.join(work, 'unpacked', 'QuellixLauncher')).length > 0, SLOW_MS);
        await delay(3000);
      }
      assert.ok(!fs.readFileSync(install.program).equals(newLauncher), 'replaced while the old launcher runs');
      assert.deepEqual(processesRunning(install.program), [oldPid]);
      process.kill(oldPid, 'SIGCONT');
      await posted;

      // The old launcher closes by itself, after saying why.
      await waitFor('old launcher ended', () => !fs.existsSync(`/proc/${oldPid}`), SLOW_MS);
      const diagnostic = fs.readFileSync(path.join(install.base, 'downloader.log'), 'utf8');
      const setupPath = path.join(install.base, 'tmp', 'QuellixLauncher_Setup.exe');
      for (const line of [
        `[UpdateManager] Directly executing launcher installer setup: ${setupPath}`,
        '[UpdateManager] Installer executed successfully.',
        '[UpdateManager] Update succeeded.',
        '[UpdateManager] Launcher update completed. Posting WM_DESTROY in 500ms to exit and allow ' +
          'installer to replace files.',
      ]) {
        assert.ok(diagnostic.includes(`${line}\r\n`), `${line}\n---\n${diagnostic}`);
      }

      // The new files arrive, the version is recorded, and the new launcher runs from the
      // installed path with no arguments.
      await waitFor('new launcher in place',
                    () => fs.readFileSync(install.program).equals(newLauncher), SLOW_MS);
      await waitFor('version recorded', () =>
        fs.readFileSync(path.join(install.base, 'launcher_version.txt'), 'utf8') === NEW_VERSION, SLOW_MS);
      const newPid = await waitFor('new launcher running', () =>
        processesRunning(install.program).find((pid) => pid !== oldPid), SLOW_MS);
      started.add(newPid);
      assert.deepEqual(commandLine(newPid), [install.program]);
      await waitFor('its window', () => launcherWindowVisible(xvfb.display), SLOW_MS);

      if (route === 'updater') {
        assert.equal(fs.readFileSync(path.join(install.base, 'resources', 'release-notes.txt'), 'utf8'),
                     `${NEW_VERSION}\n`);
        const log = fs.readFileSync(path.join(install.base, 'updater.log'), 'utf8').split('\r\n');
        // It was told to wait for the very launcher that started the installer, and did.
        assert.ok(log.includes(`Target PID: ${oldPid}`), log.join('\n'));
        assert.ok(log.includes(`Waiting for target process ${oldPid} to exit...`), log.join('\n'));
        assert.ok(log.includes('Target process exited or wait timeout reached.'), log.join('\n'));
        assert.ok(log.includes('Integrity check passed.'), log.join('\n'));
        assert.ok(log.includes('Successfully launched new QuellixLauncher'), log.join('\n'));
        assert.equal(log.at(-2), '--- Quellix Updater Finished ---');
      }
    } finally {
      // A launcher held stopped by the installer goes on, so that the route waiting for it ends.
      for (const pid of started) {
        try { process.kill(pid, 'SIGCONT'); } catch { /* already gone */ }
      }
      // A route still busy (a failed run) would start a launcher after the clean-up below; its
      // waits are bounded, so let it finish first.
      const routePrograms = [path.join(payload, 'QuellixUpdater'),
                             path.join(work, 'unpacked', 'QuellixLauncher')];
      await waitFor('installer routes ended',
                    () => routePrograms.every((program) => processesRunning(program).length === 0),
                    SLOW_MS).catch(() => {});
      // End whatever launcher this test started, each by its own id.
      for (const pid of processesRunning(install.program)) started.add(pid);
      for (const pid of started) {
        try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
      }
      await waitFor('launchers ended',
                    () => [...started].every((pid) => !fs.existsSync(`/proc/${pid}`)), 10000)
        .catch(() => {});
      if (session) await session.stop();
      await xvfb.stop();
      server.close();
      install.remove();
    }
  });
}
