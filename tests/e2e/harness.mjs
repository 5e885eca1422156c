// Runs the real launcher under its own Xvfb, driven through WebKit's WebDriver.
// Node built-ins only: child processes, fetch, temporary folders.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

export const START_PAGE = 'quellix-app://launcher/index.html';

// Polls `probe` until it returns a truthy value; throws with `what` after `timeoutMs`.
export async function waitFor(what, probe, timeoutMs = 15000, stepMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await delay(stepMs);
  }
}

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// The processes this test process has started and not yet stopped: its X servers, drivers and the
// launchers the drivers started. A test process ended by a signal from outside (its runner, a
// shell) runs no test's clean-up, and nothing else would ever end them.
const started = new Set();
const ENDING_SIGNALS = { SIGTERM: 15, SIGINT: 2, SIGHUP: 1 };
let endingHandled = false;

function endStartedAndExit(signal) {
  for (const known of started) {
    if (known.child) {
      known.child.kill('SIGKILL');
    } else if (stillRunning(known)) {
      try { process.kill(known.pid, 'SIGKILL'); } catch { /* ended meanwhile */ }
    }
  }
  process.exit(128 + ENDING_SIGNALS[signal]);
}

// Remembers `child` until it exits; the first one installs the signal handlers.
function track(child) {
  if (!endingHandled) {
    endingHandled = true;
    for (const signal of Object.keys(ENDING_SIGNALS)) process.on(signal, endStartedAndExit);
  }
  const known = { child };
  started.add(known);
  child.on('exit', () => started.delete(known));
  return child;
}

// An X server on a display number it picks itself (-displayfd), so tests never collide. It does
// not reset when its last client leaves (-noreset): while resetting it refuses new clients, and
// a test's next launcher comes right after the previous one has gone. It listens on the abstract
// socket only (-nolisten unix): in a network namespace of its own it may take a number another
// server owns outside, and the socket file, which is not namespaced, would be that server's.
export async function startXvfb() {
  const child = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten',
                                     'tcp', '-nolisten', 'unix', '-noreset'],
                            { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] }));
  let text = '';
  child.stdio[3].on('data', (chunk) => { text += chunk; });
  await waitFor('Xvfb display number', () => text.includes('\n'), 15000);
  const display = `:${text.trim()}`;
  return { display, stop: () => stopProcess(child) };
}

async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await Promise.race([once(child, 'exit'), delay(3000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// A process as its id and start time (field 22 of /proc/PID/stat), so that a later process that
// happens to get the same id is not taken for it.
function processIdentity(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The name (field 2) is in parentheses and may hold spaces: count fields after its end.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { pid, state: fields[0], start: fields[19] };
  } catch {
    return null;  // ended
  }
}

// A zombie has ended: only its parent's wait is missing.
function stillRunning(known) {
  const now = processIdentity(known.pid);
  return now !== null && now.start === known.start && now.state !== 'Z' && now.state !== 'X';
}

// The processes `pid` has started and not yet waited for.
function childProcesses(pid) {
  const ids = [];
  try {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      ids.push(...fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ')
        .filter(Boolean).map(Number));
    }
  } catch { /* ended */ }
  return ids.map(processIdentity).filter(Boolean);
}

// How long a launcher may take to close on its own once its session has ended; a safety net.
const LAUNCHER_CLOSE_MS = 15000;

// Waits for each process to end; one still running after `LAUNCHER_CLOSE_MS` is asked to end
// (SIGTERM), then made to (SIGKILL).
async function waitForEnd(processes) {
  const running = () => processes.filter(stillRunning);
  const deadline = Date.now() + LAUNCHER_CLOSE_MS;
  while (running().length > 0 && Date.now() < deadline) await delay(50);
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    const left = running();
    if (left.length === 0) return;
    for (const { pid } of left) {
      try { process.kill(pid, signal); } catch { /* ended meanwhile */ }
    }
    const signalDeadline = Date.now() + 3000;
    while (running().length > 0 && Date.now() < signalDeadline) await delay(50);
  }
}

// A temporary install: the launcher program copied into its own folder B, an engine stand-in in
// B/engine, and a private web-data folder.
export function makeInstall(launcherBinary, engineScript) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quellix-e2e-'));
  const base = path.join(root, 'install');
  fs.mkdirSync(path.join(base, 'engine'), { recursive: true });
  const program = path.join(base, 'QuellixLauncher');
  fs.copyFileSync(launcherBinary, program);
  fs.chmodSync(program, 0o755);
  if (engineScript) {
    const engine = path.join(base, 'engine', 'Quellix.exe');
    fs.writeFileSync(engine, engineScript, { mode: 0o755 });
  }
  const cache = path.join(root, 'cache');
  fs.mkdirSync(cache);
  return { root, base, program, cache, remove: () => fs.rmSync(root, { recursive: true, force: true }) };
}

export function launcherEnv(display, install) {
  // Mesa's shader cache would write into the web-data cache while the folder is being removed.
  return { ...process.env, DISPLAY: display, XDG_CACHE_HOME: install.cache, GDK_BACKEND: 'x11',
           MESA_SHADER_CACHE_DISABLE: 'true' };
}

// How long the driver may take to answer a request: starting the launcher for a new session is
// the slowest, seconds on a busy machine; this is a safety net, not a measure.
const DRIVER_ANSWER_MS = 90000;
// For a command after which the launcher is expected to close, possibly before the driver answers.
export const DRIVER_GONE_MS = 15000;

// One WebDriver session = one launcher process started by WebKitWebDriver.
export class Session {
  // `env` adds to the launcher's environment (the driver passes its own on).
  static async start({ display, install, args = [], env = {} }) {
    const port = await freePort();
    const driver = track(spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...launcherEnv(display, install), ...env }, stdio: ['ignore', 'ignore', 'inherit'],
    }));
    const base = `http://127.0.0.1:${port}`;
    const session = new Session(driver, base);
    try {
      // Each probe has its own limit: something on the port that takes the connection and never
      // answers would otherwise hold the wait past its deadline.
      await waitFor('WebKitWebDriver', async () => {
        try {
          return (await fetch(`${base}/status`, { signal: AbortSignal.timeout(2000) })).ok;
        } catch {
          return false;
        }
      });
      const created = await session.request('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
          binary: install.program, args: ['--automation', ...args],
        } } },
      });
      session.id = created.sessionId;
      session.launchers = childProcesses(driver.pid);
      for (const launcher of session.launchers) started.add(launcher);
    } catch (error) {
      // No session to hand back, so no caller would end this driver; it would keep the test
      // process alive. The usual causes: the driver never came up, or another launcher of this
      // user is running, so the one the driver started stepped aside for it and never took the
      // session.
      await stopProcess(driver);
      throw error;
    }
    return session;
  }

  constructor(driver, base) {
    this.driver = driver;
    this.base = base;
    this.id = null;
    // The processes the driver started for the session (the launcher).
    this.launchers = [];
  }

  // Every request has a limit: a driver that never answers (its launcher went away while it ran
  // a script, or it stalled) would otherwise hold the test, and its process, for minutes without
  // saying which step was waiting.
  async request(method, route, body, limitMs = DRIVER_ANSWER_MS) {
    let response;
    let json;
    try {
      response = await fetch(`${this.base}${route}`, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(limitMs),
      });
      json = await response.json();
    } catch (error) {
      if (error?.name === 'TimeoutError') {
        throw new Error(`${method} ${route}: WebKitWebDriver did not answer within ${limitMs} ms`);
      }
      throw error;
    }
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  url() { return this.request('GET', `/session/${this.id}/url`); }
  navigate(url) { return this.request('POST', `/session/${this.id}/url`, { url }); }
  execute(script, args = [], limitMs = DRIVER_ANSWER_MS) {
    return this.request('POST', `/session/${this.id}/execute/sync`, { script, args }, limitMs);
  }
  executeAsync(script, args = []) {
    return this.request('POST', `/session/${this.id}/execute/async`, { script, args });
  }

  // Ends the session (the launcher quits when its view is closed), the driver, and waits for the
  // launcher itself to end: until then it holds the single-instance lock, its window and its
  // folders, and the next test's launcher would find them taken.
  async stop() {
    if (this.id) {
      try { await this.request('DELETE', `/session/${this.id}`); } catch { /* already gone */ }
      this.id = null;
    }
    await stopProcess(this.driver);
    await waitForEnd(this.launchers);
    for (const launcher of this.launchers) started.delete(launcher);
    this.launchers = [];
  }
}

// Installs a recorder for host messages in the page (once) and returns nothing.
export const RECORD_MESSAGES = `
  if (!window.__e2eMessages) {
    window.__e2eMessages = [];
    window.chrome.webview.addEventListener('message', (e) => window.__e2eMessages.push(e.data));
  }`;

// `limitMs` is for commands after which the launcher may close before the driver answers.
export function postCommand(session, command, limitMs = DRIVER_ANSWER_MS) {
  return session.execute(`${RECORD_MESSAGES}
    window.chrome.webview.postMessage(JSON.stringify(arguments[0]));`, [command], limitMs);
}

export function messages(session) {
  return session.execute(`${RECORD_MESSAGES} return window.__e2eMessages;`);
}

// True when a mapped (visible) window titled "Quellix Launcher" exists on the display.
export function launcherWindowVisible(display) {
  // Bounded: a client holding the X server would otherwise stall the whole test process.
  const result = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quellix Launcher$'],
                           { env: { ...process.env, DISPLAY: display }, encoding: 'utf8',
                             timeout: 10000 });
  return result.status === 0 && result.stdout.trim() !== '';
}

function xdotool(display, args) {
  return spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

// The launcher window's top-left corner on the screen, or null.
export function launcherWindowPosition(display) {
  const found = xdotool(display, ['search', '--onlyvisible', '--name', '^Quellix Launcher$']);
  const id = found.stdout.trim().split('\n')[0];
  if (!id) return null;
  const geometry = xdotool(display, ['getwindowgeometry', id]).stdout;
  const match = /Position: (-?\d+),(-?\d+)/.exec(geometry);
  return match ? { x: Number(match[1]), y: Number(match[2]) } : null;
}

// Pointer actions on the display: ['mousemove', x, y], ['mousedown', 1], ...
export function pointer(display, ...args) {
  const result = xdotool(display, args.map(String));
  if (result.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${result.stderr}`);
}
