// own_network.sh, which the whole-program tests run in: the command gets a network namespace of
// its own (an abstract socket name held outside is free inside, loopback works), and without the
// right to make one it still runs, in the shared namespace.
//   node --test own_network.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const wrapper = path.join(path.dirname(fileURLToPath(import.meta.url)), 'own_network.sh');
const canMakeNamespace = spawnSync('unshare', ['--net', 'true']).status === 0;
const isRoot = process.getuid() === 0;

// Runs `script` with node through the wrapper, as `prefix` (e.g. another user) if given.
function runWrapped(script, prefix = []) {
  const argv = [...prefix, 'sh', wrapper, process.execPath, '-e', script];
  return spawnSync(argv[0], argv.slice(1), { encoding: 'utf8', timeout: 60000 });
}

// Exits 0 when it could listen on the abstract name, 1 when the name is taken.
const LISTEN_ON_NAME = `
  const server = require('net').createServer();
  server.on('error', (e) => { console.log(e.code); process.exit(1); });
  server.listen('\\0' + process.env.NAME, () => { server.close(); });`;

test('an abstract socket name held outside is free to the command', { skip: !canMakeNamespace },
     async () => {
  const name = `quellix-own-network-test-${process.pid}`;
  const outside = net.createServer();
  outside.listen(`\0${name}`);
  await once(outside, 'listening');
  try {
    process.env.NAME = name;
    const plain = spawnSync(process.execPath, ['-e', LISTEN_ON_NAME], { encoding: 'utf8' });
    assert.equal(plain.status, 1, 'the name should be taken in the shared namespace');
    const wrapped = runWrapped(LISTEN_ON_NAME);
    assert.equal(wrapped.status, 0, wrapped.stdout + wrapped.stderr);
  } finally {
    delete process.env.NAME;
    outside.close();
  }
});

test('the command can talk to itself over loopback TCP', { skip: !canMakeNamespace }, () => {
  const script = `
    const net = require('net');
    const server = net.createServer((c) => c.end('pong'));
    server.listen(0, '127.0.0.1', () => {
      net.connect(server.address().port, '127.0.0.1')
        .on('data', (d) => { console.log(String(d)); process.exit(0); })
        .on('error', (e) => { console.log(e.code); process.exit(1); });
    });`;
  const wrapped = runWrapped(script);
  assert.equal(wrapped.status, 0, wrapped.stdout + wrapped.stderr);
  assert.equal(wrapped.stdout.trim(), 'pong');
});

test('the command runs in a namespace other than the caller\'s', { skip: !canMakeNamespace }, () => {
  const wrapped = runWrapped(`console.log(require('fs').readlinkSync('/proc/self/ns/net'))`);
  assert.equal(wrapped.status, 0, wrapped.stderr);
  assert.notEqual(wrapped.stdout.trim(), '');
  assert.notEqual(wrapped.stdout.trim(), fs.readlinkSync('/proc/self/ns/net'));
});

test('without the right to make a namespace the command still runs, after a notice',
     { skip: !isRoot && 'needs root to run the wrapper as a user without the right' }, () => {
  const nobody = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'];
  const wrapped = runWrapped(
      `console.log(require('fs').readlinkSync('/proc/self/ns/net')); process.exit(3)`, nobody);
  assert.equal(wrapped.status, 3, wrapped.stderr);
  assert.equal(wrapped.stdout.trim(), fs.readlinkSync('/proc/self/ns/net'));
  assert.match(wrapped.stderr, /^own_network: cannot make a network namespace here; running in the shared one\n$/);
});

test('the command\'s exit status is passed on', () => {
  assert.equal(runWrapped('process.exit(7)').status, 7);
});

// Inside a namespace of its own every display number is free to the harness's X server, so it
// takes :0 even when another server on this machine owns it; socket files are not namespaced,
// and a server that listens on its file replaces the other server's and removes it on exit.
test('the harness\'s X server in the namespace leaves display socket files alone',
     { skip: !canMakeNamespace }, () => {
  const harness = new URL('./harness.mjs', import.meta.url).href;
  const script = `
    import(${JSON.stringify(harness)}).then(async ({ startXvfb }) => {
      const xvfb = await startXvfb();
      const sockets = require('fs').readFileSync('/proc/net/unix', 'utf8');
      const reached = require('child_process').spawnSync(
          'xdpyinfo', [], { env: { ...process.env, DISPLAY: xvfb.display } }).status === 0;
      await xvfb.stop();
      console.log(JSON.stringify({ display: xvfb.display, sockets, reached }));
    });`;
  const wrapped = runWrapped(script);
  assert.equal(wrapped.status, 0, wrapped.stderr);
  const { display, sockets, reached } = JSON.parse(wrapped.stdout);
  assert.ok(reached, `no client reached ${display}`);
  const number = display.slice(1);
  const onFile = sockets.split('\n').filter((line) => line.endsWith(` /tmp/.X11-unix/X${number}`));
  assert.deepEqual(onFile, [], 'the server listens on a socket file');
  assert.ok(sockets.includes(` @/tmp/.X11-unix/X${number}`), 'the server does not listen at all');
});
