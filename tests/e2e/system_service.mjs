// The local service (tools/devservice) in test mode on the address the page is built for.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { waitFor } from './harness.mjs';

export const SERVICE_HOST = '127.0.0.1';
export const SERVICE_PORT = 8787;

// True when nothing listens on the port yet (the service would fail to start otherwise).
async function portIsFree(port) {
  const probe = net.createServer();
  probe.listen(port, SERVICE_HOST);
  try {
    await Promise.race([once(probe, 'listening'), once(probe, 'error').then(([e]) => { throw e; })]);
  } catch {
    return false;
  }
  probe.close();
  await once(probe, 'close');
  return true;
}

// Throws a clear error when the service's address is taken.
export async function assertServicePortFree() {
  if (!(await portIsFree(SERVICE_PORT))) {
    throw new Error(`something already listens on ${SERVICE_HOST}:${SERVICE_PORT}, the address the ` +
                    'page is built for; stop it (e.g. a running scripts/run.sh) and run again');
  }
}

// Starts the service over `releases` with its store in `data`; extra switches in `flags`. On
// the page's address unless `port` says otherwise (0: any free port, for clients that are told
// the address, like quellixctl).
export async function startService({ repo, releases, data, flags = [], port = SERVICE_PORT }) {
  if (port === SERVICE_PORT) await assertServicePortFree();
  const dir = path.join(repo, 'tools', 'devservice');
  const child = spawn(process.execPath,
                      [path.join(dir, 'src', 'main.js'), '--test-mode', '--port', String(port),
                       '--releases', releases, '--data', data, ...flags],
                      { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  // A free port is known once the service says where it listens.
  const listening = () => output.match(/listening on (http:\/\/\S+) /)?.[1];
  let base = port === 0 ? undefined : `http://${SERVICE_HOST}:${port}`;

  const service = {
    get base() { return base; },
    releases,
    output: () => output,
    async api(method, route, body) {
      const response = await fetch(`${base}/api/v1${route}`, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return response.json();
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await Promise.race([once(child, 'exit'), delay(5000)]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    },
  };
  try {
    await waitFor('the local service', async () => {
      if (child.exitCode !== null) throw new Error(`the local service ended early:\n${output}`);
      base ??= listening();
      if (base === undefined) return false;
      try { return (await fetch(`${base}/releases/version.json`)).ok; } catch { return false; }
    }, 20000, 100);
  } catch (error) {
    await service.stop();
    throw error;
  }
  return service;
}
