// The real launcher under Xvfb: what reaches the page and what the page can make the host do.
//   node --test host_guard_e2e.test.mjs  (QUELLIX_LAUNCHER names the program)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';

import { START_PAGE, Session, makeInstall, messages, postCommand, startXvfb, waitFor } from './harness.mjs';

const LAUNCHER = process.env.QUELLIX_LAUNCHER;
const COMMA_LOCALE = 'de_DE.UTF-8';

let xvfb;
let install;

before(async () => {
  assert.ok(LAUNCHER && fs.existsSync(LAUNCHER), 'QUELLIX_LAUNCHER must name the launcher');
  xvfb = await startXvfb();
  install = makeInstall(LAUNCHER, null);
});

after(async () => {
  if (xvfb) await xvfb.stop();
  if (install) install.remove();
});

// A loopback server that records every request path. `/slow.zip` sends 2.5 MB in small pieces
// over a few seconds, so a download of it reports progress; `/page.html` is a foreign page that
// tries every way to drive the launcher and reports back what it saw.
async function startServer() {
  const requests = [];
  const sockets = new Set();
  const slowSize = 40 * 64 * 1024;
  const server = http.createServer(async (request, response) => {
    requests.push(request.url);
    if (request.url.startsWith('/slow.zip')) {
      response.setHeader('Content-Length', slowSize);
      if (request.method === 'HEAD') return response.end();
      for (let sent = 0; sent < slowSize && !response.destroyed; sent += 64 * 1024) {
        response.write(Buffer.alloc(64 * 1024, 1));
        await delay(60);
      }
      return response.end();
    }
    if (request.url === '/page.html') {
      response.setHeader('Content-Type', 'text/html');
      return response.end(`<!doctype html><title>elsewhere</title><script>
        const send = (m) => {
          const text = JSON.stringify(m);
          try { window.webkit.messageHandlers.quellixBridge.postMessage(text); } catch (e) {}
          try { window.chrome.webview.postMessage(text); } catch (e) {}
        };
        try {
          window.chrome.webview.addEventListener('message',
            (e) => fetch('/leaked?' + encodeURIComponent(JSON.stringify(e.data))));
        } catch (e) {}
        send({ cmd: 'startLauncherUpdate', downloadUrl: location.origin + '/QuellixLauncher_Setup.exe',
               version: '6.6.6', checksumSha256: '' });
        send({ cmd: 'startEnvironmentCheck' });
      </script>`);
    }
    response.statusCode = 404;
    response.end();
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const base = `http://127.0.0.1:${server.address().port}`;
  const close = () => {
    for (const socket of sockets) socket.destroy();
    server.close();
  };
  // The launcher downloads only against a digest.
  const slowSha256 = createHash('sha256').update(Buffer.alloc(slowSize, 1)).digest('hex');
  return { base, requests, close, slowSha256 };
}

test('progress reaches the page when the user\'s locale writes a decimal comma', async () => {
  const locales = spawnSync('locale', ['-a'], { encoding: 'utf8' }).stdout;
  assert.match(locales, /^de_DE\.utf-?8$/im, 'generate the locale: scripts/bootstrap.sh');
  const server = await startServer();
  let session;
  try {
    session = await Session.start({
      display: xvfb.display, install, env: { LC_ALL: COMMA_LOCALE, LANG: COMMA_LOCALE },
    });
    await waitFor('start page', async () => (await session.url()) === START_PAGE);
    await postCommand(session, {
      cmd: 'startUpdate', downloadUrl: `${server.base}/slow.zip`, version: '1.0.0',
      gpuVariant: 'cuda12', checksumSha256: server.slowSha256, uncompressedSizeBytes: 4096,
      isDelta: false,
    });
    const progress = await waitFor('a progress message', async () => (await messages(session)).find(
      (m) => m && m.updateState === 'downloading' && typeof m.updateSpeedMB === 'number'), 30000);
    assert.ok(progress.updateProgress >= 0 && progress.updateProgress <= 100);
  } finally {
    // The server too when the session never started: it would keep the test process alive.
    if (session) await session.stop();
    server.close();
  }
});

test('a foreign page can neither load in the view nor drive the host', async () => {
  const server = await startServer();
  const installerMarker = path.join(install.base, 'QuellixLauncher_Setup.exe');
  let session;
  try {
    session = await Session.start({ display: xvfb.display, install });
    await waitFor('start page', async () => (await session.url()) === START_PAGE);
    const foreign = `${server.base}/page.html`;
    // A refused load never finishes; the driver gives up on it after this (a safety net only).
    await session.request('POST', `/session/${session.id}/timeouts`, { pageLoad: 5000 });
    // The way a dropped link arrives: the view is told to load it.
    await session.navigate(foreign).catch(() => {});
    // A script of the page leaving it, and a new window.
    await session.execute('window.location.href = arguments[0];', [foreign]).catch(() => {});
    await session.execute('window.open(arguments[0]);', [foreign]).catch(() => {});
    // The host still serves its own page: a round trip after the attempts.
    await postCommand(session, { cmd: 'startEnvironmentCheck' });
    await waitFor('report', async () => (await messages(session)).some((m) => m && m.gpuVendor));
    assert.equal(await session.url(), START_PAGE);
    assert.deepEqual(server.requests, [], 'the foreign page was never fetched');
    assert.ok(!fs.existsSync(installerMarker), 'nothing was downloaded for it');
  } finally {
    // The server too when the session never started: it would keep the test process alive.
    if (session) await session.stop();
    server.close();
  }
});

test('no frame\'s own scripts can reach the host\'s message handler', async () => {
  const session = await Session.start({ display: xvfb.display, install });
  try {
    await waitFor('start page', async () => (await session.url()) === START_PAGE);
    // WebKit does not say which frame posted to a handler, so the handler must not be visible
    // to the scripts of any document in the view; the page still talks through its shim.
    const reachable = await session.execute(`
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      const handlerOf = (w) => typeof (w.webkit && w.webkit.messageHandlers &&
        w.webkit.messageHandlers.quellixBridge);
      return { page: handlerOf(window), frame: handlerOf(frame.contentWindow),
               shim: typeof window.chrome.webview.postMessage };`);
    assert.deepEqual(reachable, { page: 'undefined', frame: 'undefined', shim: 'function' });
    await postCommand(session, { cmd: 'startEnvironmentCheck' });
    await waitFor('an environment report', async () =>
      (await messages(session)).some((m) => m && m.gpuVendor !== undefined));
  } finally {
    await session.stop();
  }
});
