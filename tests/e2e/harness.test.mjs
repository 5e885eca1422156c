// The harness itself, against stand-in drivers: a test that fails while a session starts must
// not leave the driver running (it would keep the test process, and its launcher, alive).
//   node --test harness.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { Session } from './harness.mjs';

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

function running(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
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
