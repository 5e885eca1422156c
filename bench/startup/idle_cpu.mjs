// Idle CPU of the launcher's process tree (the launcher, its web process and its network
// process) while a view sits untouched, under an Xvfb of its own:
//
//   node bench/startup/idle_cpu.mjs [--seconds S] [--quiet-seconds S] [--views auth,launch,update] LAUNCHER
//
// LAUNCHER is a launcher built as released but with the developer switches (WebDriver opens the
// views through --automation and the stand-in GPU), e.g. configured with
//   cmake --preset release -B build/release-bench -DQUELLIX_DEV_SWITCHES=ON
// The page's service address is fixed at build time (127.0.0.1:8787 by default): a stand-in
// service answers there for the signed-in views. The launcher allows one instance per user and
// that port must be free, so on a shared machine run it in a network namespace of its own (as root):
//   unshare -n sh -c 'ip link set lo up && node bench/startup/idle_cpu.mjs LAUNCHER'
//
// Each view is measured idle: shown and focused, with no input for --quiet-seconds (15 by default,
// longer than the page's quiet spell after which the backdrop rests) and then over --seconds (30).
// Also printed: the first 10 s right after the input that focused the window (the backdrop
// moving), and minimised (openbox manages the windows). The goal, idle, is at most 2 % of one
// core.
import { createHash } from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { spawn, spawnSync } from 'node:child_process';
import { setTimeout as delay } from 'node:timers/promises';
import { START_PAGE, Session, makeInstall, startXvfb, waitFor } from '../../tests/e2e/harness.mjs';

const GOAL_PERCENT = 2;
const SERVICE_PORT = 8787;
const ENGINE_VERSION = '1.1.0';

function parseArguments(argv) {
  const options = { seconds: 30, inUseSeconds: 10, quietSeconds: 15, views: ['auth', 'launch', 'update'], launcher: '' };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--seconds') options.seconds = Number(argv[++i]);
    else if (argv[i] === '--quiet-seconds') options.quietSeconds = Number(argv[++i]);
    else if (argv[i] === '--views') options.views = argv[++i].split(',');
    else options.launcher = argv[i];
  }
  if (!options.launcher || !fs.existsSync(options.launcher)) {
    console.error('usage: idle_cpu.mjs [--seconds S] [--quiet-seconds S] [--views auth,launch,update] LAUNCHER');
    process.exit(2);
  }
  return options;
}

function release(version, mandatory) {
  return {
    id: 1, version, gpuVariant: 'trt10', status: 'active', publishedAt: '2026-11-20T08:00:00Z',
    checksumSha256: 'ab'.repeat(32), sizeBytes: 157286400, uncompressedSizeBytes: 419430400,
    isMandatory: mandatory, changelog: JSON.stringify({ en: '- Faster depth inference', zh: '- 推理更快' }),
  };
}

// What the service would say for each view: the installed engine is current (launch view) or a
// newer release is mandatory (update view).
const RELEASES = { auth: [], launch: [release(ENGINE_VERSION, false)], update: [release('1.2.0', true)] };

function startService(view) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://service');
    const reply = (status, body) => {
      response.writeHead(status, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*',
                                   'Access-Control-Allow-Headers': 'Authorization, Content-Type', 'Access-Control-Allow-Methods': '*' });
      response.end(JSON.stringify(body));
    };
    if (request.method === 'OPTIONS') return reply(204, {});
    if (url.pathname === '/releases/version.json') return reply(200, RELEASES[view]);
    if (url.pathname === '/api/v1/auth/verify') return reply(200, { success: true, user: { id: 1, email: 'pilot@quellix.dev' } });
    return reply(200, { ok: true });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(SERVICE_PORT, '127.0.0.1', () => resolve(server));
  });
}

function token() {
  const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${part({ alg: 'HS256' })}.${part({ sub: '1', exp: Math.floor(Date.now() / 1000) + 3600 })}.signature`;
}

function childrenOf() {
  const parent = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(rest[1]));
    } catch { /* gone */ }
  }
  return parent;
}

function tree(root) {
  const parent = childrenOf();
  const pids = [root];
  for (let i = 0; i < pids.length; i++) {
    for (const [pid, ppid] of parent) if (ppid === pids[i]) pids.push(pid);
  }
  return pids;
}

// User + system clock ticks of each process, by pid.
function cpuTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks.set(pid, Number(rest[11]) + Number(rest[12]));
    } catch { /* gone */ }
  }
  return ticks;
}

const CLOCK_TICKS = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;

async function idlePercent(launcherPid, seconds) {
  const pids = tree(launcherPid);
  const before = cpuTicks(pids);
  const start = process.hrtime.bigint();
  await delay(seconds * 1000);
  const after = cpuTicks(pids);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  let used = 0;
  for (const [pid, end] of after) used += end - (before.get(pid) ?? end);
  return { percent: (100 * used) / CLOCK_TICKS / elapsed, processes: pids.length };
}

function launcherPidUnder(driverPid, program) {
  return tree(driverPid).find((pid) => {
    try { return fs.readlinkSync(`/proc/${pid}/exe`) === program; } catch { return false; }
  });
}

async function measureView(view, options, xvfb) {
  // An engine stand-in large enough to count as installed; the views never start it.
  const install = makeInstall(options.launcher, `#!/bin/sh\nexit 0\n${'#'.repeat(16384)}\n`);
  fs.writeFileSync(path.join(install.base, 'engine', 'version.txt'), ENGINE_VERSION);
  fs.writeFileSync(path.join(install.base, 'engine', 'variant.txt'), 'trt10');
  const program = fs.readFileSync(path.join(install.base, 'engine', 'Quellix.exe'));
  fs.writeFileSync(path.join(install.base, 'engine', 'checksums.txt'),
                   `${createHash('sha256').update(program).digest('hex')}  Quellix.exe\n`);
  const service = await startService(view);
  const session = await Session.start({ display: xvfb.display, install, args: ['--stand-in-gpu=NVIDIA:GeForce RTX 4080:8.9'] });
  try {
    const shown = () => session.execute(`return document.querySelector('[data-view]')?.getAttribute('data-view') ?? ''`);
    await waitFor('the sign-in view', async () => (await shown()) === 'auth', 30000);
    if (view !== 'auth') {
      await session.execute(
        `localStorage.setItem('launcher_token', arguments[0]);
         localStorage.setItem('launcher_user', JSON.stringify({ id: 1, email: 'pilot@quellix.dev' }));`, [token()]);
      await session.navigate(START_PAGE);
      try {
        await waitFor(`the ${view} view`, async () => (await shown()) === view, 30000);
      } catch (error) {
        throw new Error(`${error.message} (the page shows ${await shown()})`);
      }
    }
    const launcherPid = launcherPidUnder(session.driver.pid, install.program);
    if (!launcherPid) throw new Error('cannot find the launcher process');
    const x = { env: { ...process.env, DISPLAY: xvfb.display }, encoding: 'utf8', timeout: 10000 };
    const xid = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(launcherPid)], x).stdout?.trim().split('\n')[0];
    if (!xid) throw new Error('cannot find the launcher window');
    spawnSync('xdotool', ['windowactivate', '--sync', xid], x);
    // The web view takes the keyboard focus on a click, as it would from the user: a corner
    // away from every control.
    spawnSync('xdotool', ['mousemove', '--window', xid, '6', '714', 'click', '1'], x);
    const inputAt = Date.now();
    const focused = await session.execute('return document.hasFocus() && !document.hidden');
    // Right after that input the backdrop moves; it comes to rest after a quiet spell.
    const inUse = await idlePercent(launcherPid, options.inUseSeconds);
    await delay(Math.max(0, inputAt + options.quietSeconds * 1000 - Date.now()));
    const active = await idlePercent(launcherPid, options.seconds);
    // Minimised, as when the user puts the window away.
    spawnSync('xdotool', ['windowminimize', '--sync', xid], x);
    await delay(1000);
    const hidden = await session.execute('return document.hidden');
    const minimised = await idlePercent(launcherPid, options.inUseSeconds);
    return { view, focused, inUse, active, hidden, minimised };
  } finally {
    await session.stop();
    await new Promise((resolve) => service.close(resolve));
    install.remove();
  }
}

const options = parseArguments(process.argv.slice(2));
const xvfb = await startXvfb();
// A window manager, as on a desktop: it gives the window the focus and can minimise it.
const windowManager = spawn('openbox', [], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: 'ignore' });
let worst = 0;
try {
  for (const view of options.views) {
    const { focused, inUse, active, hidden, minimised } = await measureView(view, options, xvfb);
    worst = Math.max(worst, active.percent);
    console.log(`${view.padEnd(7)} idle CPU over ${options.seconds} s: ${active.percent.toFixed(2)} % of one core` +
                ` (window ${focused ? 'shown and focused' : 'NOT FOCUSED'}, ${active.processes} processes);` +
                ` in use (the first ${options.inUseSeconds} s after input): ${inUse.percent.toFixed(2)} %;` +
                ` minimised: ${minimised.percent.toFixed(2)} % (page ${hidden ? 'hidden' : 'NOT HIDDEN'})`);
  }
} finally {
  windowManager.kill('SIGTERM');
  await xvfb.stop();
}
const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
console.log(`worst view: ${worst.toFixed(2)} % (goal ${GOAL_PERCENT} %); load average ${load} while measuring`);
process.exitCode = worst <= GOAL_PERCENT ? 0 : 1;
