// The harness itself, against stand-in drivers: a test that fails while a session starts must
// not leave the driver running (it would keep the test process, and its launcher, alive).
//   node --test harness.test.mjs
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { Session, startXvfb, waitFor } from './harness.mjs';

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quellix-harness-'));
after(() => fs.rmSync(folder, { recursive: true, force: true }));

// Puts a "WebKitWebDriver" on the PATH that writes its process id to `pidFile` and runs `body`.
function standInDriver(name, body) {
  const bin = path.join(folder, name);
  fs.mkdirSync(bin);
  const pidFile = path.join(bin, 'pid');
  fs.writeFileSync(path.join(bin, 'WebKitWebDriver'), `#!/bin/sh\necho $$ > "${pidFile}"\n${body}\n`,
                   { mode: 0o755 });
  return { bin, pid: () => Number(fs.readFileSync(pidFile, 'utf8')) };
}

// A zombie has ended; it only waits for its parent (or whoever took it over) to collect it.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !['Z', 'X'].includes(stat.slice(stat.lastIndexOf(')') + 2)[0]);
  } catch {
    return false;
  }
}

async function startWith(driver) {
  const oldPath = process.env.PATH;
  process.env.PATH = `${driver.bin}:${oldPath}`;
  try {
    const install = { program: '/nonexistent', cache: folder };
    await Session.start({ display: ':0', install });
  } finally {
    process.env.PATH = oldPath;
  }
}

test('a driver that never starts listening is stopped when the session start gives up', async () => {
  const driver = standInDriver('silent', 'exec sleep 120');
  await assert.rejects(startWith(driver), /timed out waiting for WebKitWebDriver/);
  const pid = driver.pid();
  try {
    assert.equal(running(pid), false, 'the driver is still running');
  } finally {
    if (running(pid)) process.kill(pid, 'SIGKILL');
  }
});

test('a driver that takes connections but never answers is stopped when the session start gives up',
     async () => {
  // Accepts on the port it is given and reads, never writes.
  const listen = `require('net').createServer(() => {}).listen(Number(process.argv[1].split('=')[1]), '127.0.0.1')`;
  const driver = standInDriver('mute', `exec "${process.execPath}" -e "${listen}" -- "$@"`);
  await assert.rejects(startWith(driver), /timed out waiting for WebKitWebDriver/);
  const pid = driver.pid();
  try {
    assert.equal(running(pid), false, 'the driver is still running');
  } finally {
    if (running(pid)) process.kill(pid, 'SIGKILL');
  }
});

// A driver that answers the requests a session needs and, like WebKitWebDriver, starts the
// browser program named in the capabilities with its arguments; ending the session does not end
// that program here, so how long it lingers is the program's own choice.
const ANSWERING_DRIVER = `
  const { spawn } = require('child_process');
  const port = Number(process.argv.find((a) => a.startsWith('--port=')).split('=')[1]);
  require('http').createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      let value = { ready: true };
      if (request.method === 'POST' && request.url === '/session') {
        const options = JSON.parse(body).capabilities.alwaysMatch['webkitgtk:browserOptions'];
        spawn(options.binary, options.args, { stdio: 'ignore' });
        value = { sessionId: 'one' };
      } else if (request.method === 'DELETE') {
        value = null;
      }
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify({ value }));
    });
  }).listen(port, '127.0.0.1');`;

// A launcher stand-in that writes its process id to a file, then runs `body`.
function standInLauncher(name, body) {
  const program = path.join(folder, `${name}-launcher`);
  const pidFile = `${program}.pid`;
  fs.writeFileSync(program, `#!/bin/sh\necho $$ > "${pidFile}"\n${body}\n`, { mode: 0o755 });
  return { program, pid: () => Number(fs.readFileSync(pidFile, 'utf8')) };
}

const LAUNCHER_ENDINGS = [
  // Closes a moment after its driver has gone, as the real one does once its view is closed.
  { name: 'lingering', body: 'while kill -0 $PPID 2>/dev/null; do sleep 0.1; done\nsleep 1' },
  // Never closes on its own and ignores the request to end.
  { name: 'stuck', body: "trap '' TERM\nwhile :; do sleep 0.1; done" },
];

for (const { name, body } of LAUNCHER_ENDINGS) {
  test(`stopping a session waits until its launcher has ended (${name})`, async () => {
    const driverFile = path.join(folder, `${name}-driver.js`);
    fs.writeFileSync(driverFile, ANSWERING_DRIVER);
    const driver = standInDriver(`answering-${name}`, `exec "${process.execPath}" "${driverFile}" "$@"`);
    const launcher = standInLauncher(name, body);
    const oldPath = process.env.PATH;
    process.env.PATH = `${driver.bin}:${oldPath}`;
    let session;
    try {
      session = await Session.start({ display: ':0', install: { program: launcher.program, cache: folder } });
    } finally {
      process.env.PATH = oldPath;
    }
    await waitFor('the launcher stand-in', () => fs.existsSync(`${launcher.program}.pid`));
    const pid = launcher.pid();
    try {
      await session.stop();
      assert.equal(running(pid), false, 'the launcher is still running after the session stopped');
    } finally {
      if (running(pid)) process.kill(pid, 'SIGKILL');
    }
  });
}

// Between two launchers of a test no client is connected; an X server that resets then refuses
// clients for a moment, and the next launcher fails to open the display.
test('the display takes a client right after the last one has left', async () => {
  const xvfb = await startXvfb();
  try {
    const refused = [];
    for (let i = 0; i < 60; i += 1) {
      const client = spawnSync('xdpyinfo', [], { env: { ...process.env, DISPLAY: xvfb.display },
                                                  stdio: 'ignore', timeout: 30000 });
      if (client.status !== 0) refused.push(i);
    }
    assert.deepEqual(refused, [], 'clients the display refused');
  } finally {
    await xvfb.stop();
  }
});

// A test process ended from outside (a test runner or a shell passing SIGTERM, SIGINT or SIGHUP
// on) must not leave its X server or driver behind: nothing else would ever end them.
test('a test process that is ended by a signal takes its X server and driver with it', async () => {
  const driver = standInDriver('signalled', 'exec sleep 600');
  const harness = new URL('./harness.mjs', import.meta.url).href;
  const script = `
    import(${JSON.stringify(harness)}).then(async ({ Session, startXvfb }) => {
      const xvfb = await startXvfb();
      const xvfbPid = Number(require('child_process')
          .execFileSync('sh', ['-c', 'cat /proc/' + process.pid + '/task/*/children']).toString()
          .trim().split(/\\s+/)[0]);
      Session.start({ display: xvfb.display, install: { program: '/nonexistent', cache: '.' } })
          .catch(() => {});
      console.log(xvfbPid);
    });`;
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    fs.rmSync(path.join(driver.bin, 'pid'), { force: true });
    const child = spawn(process.execPath, ['-e', script], {
      env: { ...process.env, PATH: `${driver.bin}:${process.env.PATH}` },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    await waitFor('the X server and the driver', () =>
      out.includes('\n') && fs.existsSync(path.join(driver.bin, 'pid')) && driver.pid() > 0, 30000);
    const xvfbPid = Number(out.trim());
    const driverPid = driver.pid();
    assert.ok(running(xvfbPid) && running(driverPid));
    child.kill(signal);
    await once(child, 'exit');
    await waitFor(`the X server and the driver to end after ${signal}`,
                  () => !running(xvfbPid) && !running(driverPid), 10000).catch(() => {});
    const left = [xvfbPid, driverPid].filter(running);
    for (const pid of left) process.kill(pid, 'SIGKILL');
    assert.deepEqual(left, [], `left running after ${signal}`);
  }
});
