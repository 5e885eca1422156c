// Opens the built page in Chromium with a scripted stand-in for the native
// host (window.chrome.webview) and the service's endpoints intercepted.

import { mkdirSync, readFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page, type Route } from "playwright-core";
import { expect } from "vitest";

const here = dirname(fileURLToPath(import.meta.url));
export const UI_ROOT = join(here, "..", "..");
// The copy made by scripts/ensure-build.mjs before the browser tests run.
export const PAGE_FILE = join(UI_ROOT, "test-results", "index.html");
export const SCREENSHOT_DIR = join(UI_ROOT, "screenshots");
export const ORIGIN = "http://127.0.0.1:8787";
export const PAGE_URL = `${ORIGIN}/launcher/index.html`;

const CHROMIUM = process.env.QUELLIX_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_ARGS = ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

export const sha256Hex = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");

export type HostMessage = Record<string, unknown>;

export const NVIDIA_REPORT: HostMessage = {
  gpuVendor: "NVIDIA",
  gpuModel: "NVIDIA GeForce RTX 4080",
  gpuSmArch: 89,
  deviceFingerprint: "9f".repeat(32),
  osVersion: "Windows 11 (10.0.22631)",
  engineInstalled: true,
  engineVariant: "trt10",
  stagingReady: false,
  currentVersion: "1.1.0",
  launcherVersion: "0.1.0",
};

export interface ApiReply {
  status?: number;
  body?: unknown;
}

// Waits in real time for a condition the test cannot drive itself; the limit is a safety net.
async function until(what: string, condition: () => boolean, timeoutMs = 30000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`stand-in host: timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Stand-in for the native side: answers commands the way the host does. Update progress is
// scripted but not timed: each scripted message goes to the page only when the test calls
// advance(), so a screen stays up for as long as the test looks at it. With holdApply set, the
// answer to applyEngineUpdate likewise waits for releaseApply().
export class HostStandIn {
  readonly commands: HostMessage[] = [];
  report: HostMessage | null = { ...NVIDIA_REPORT };
  onStartUpdate: (command: HostMessage) => HostMessage[] = () => [];
  onApply: () => HostMessage = () => ({ updateState: "complete", updateProgress: 100, stagingReady: false, currentVersion: "1.2.0" });
  holdApply = false;
  private readonly scripted: HostMessage[] = [];
  private readonly heldApplies: HostMessage[] = [];
  private page: Page | null = null;

  attach(page: Page): void {
    this.page = page;
  }

  names(): string[] {
    return this.commands.map((c) => String(c.cmd));
  }

  async deliver(message: HostMessage): Promise<void> {
    await this.page!.evaluate((json) => (window as unknown as { __hostDeliver: (t: string) => void }).__hostDeliver(json), JSON.stringify(message));
  }

  async receive(text: string): Promise<void> {
    const command = JSON.parse(text) as HostMessage;
    this.commands.push(command);
    switch (command.cmd) {
      case "startEnvironmentCheck":
        if (this.report) await this.deliver(this.report);
        break;
      case "launchEngine":
        await this.deliver({ engineRunning: true, isLaunching: false });
        break;
      case "applyEngineUpdate":
        if (this.holdApply) this.heldApplies.push(this.onApply());
        else await this.deliver(this.onApply());
        break;
      case "startUpdate":
      case "startLauncherUpdate":
        this.scripted.push(...this.onStartUpdate(command));
        break;
      default:
        break;
    }
  }

  // Sends the next `count` scripted messages, waiting for the page to ask for the update first.
  async advance(count = 1): Promise<void> {
    for (let i = 0; i < count; i++) {
      await until("a scripted update message", () => this.scripted.length > 0);
      await this.deliver(this.scripted.shift()!);
    }
  }

  // Answers the applyEngineUpdate the page sent while holdApply was set.
  async releaseApply(): Promise<void> {
    await until("an apply command", () => this.heldApplies.length > 0);
    await this.deliver(this.heldApplies.shift()!);
  }
}

export interface Service {
  releases: unknown[];
  api: Map<string, (body: unknown) => ApiReply>;
  requests: Array<{ method: string; path: string; body: unknown; authorization?: string }>;
}

export function newService(): Service {
  const api = new Map<string, (body: unknown) => ApiReply>();
  api.set("GET /api/v1/auth/verify", () => ({ body: { success: true, user: { id: 1, email: "pilot@quellix.dev" } } }));
  api.set("POST /api/v1/telemetry/upload", () => ({ body: { ok: true } }));
  api.set("POST /api/v1/version/download-url", () => ({ body: { downloadUrl: `${ORIGIN}/files/package.zip` } }));
  api.set("POST /api/v1/version/download/report", () => ({ body: { ok: true } }));
  api.set("POST /api/v1/auth/login", () => ({ body: { user: { id: 1, email: "pilot@quellix.dev" }, token: futureToken() } }));
  api.set("POST /api/v1/auth/send-code", () => ({ body: { ok: true } }));
  return { releases: [], api, requests: [] };
}

export function futureToken(): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString("base64url");
  return `${part({ alg: "HS256" })}.${part({ sub: "1", exp: Math.floor(Date.now() / 1000) + 3600 })}.signature`;
}

export function release(overrides: Record<string, unknown>): Record<string, unknown> {
  return {
    id: 501,
    version: "1.2.0",
    gpuVariant: "trt10",
    status: "active",
    publishedAt: "2026-11-20T08:00:00Z",
    checksumSha256: "ab".repeat(32),
    sizeBytes: 157286400,
    uncompressedSizeBytes: 419430400,
    isMandatory: false,
    changelog: JSON.stringify({
      en: "## Highlights\n- **Faster** depth inference on RTX 40 series\n- Lower latency in 240 Hz shutter mode\n\n### Fixes\n1. Crash when the display sleeps\nFull notes: <b>not markup</b>",
      zh: "## 亮点\n- RTX 40 系列深度推理**更快**\n- 240Hz 快门模式延迟更低\n\n### 修复\n1. 显示器休眠时崩溃",
    }),
    ...overrides,
  };
}

export interface OpenOptions {
  lang: "en" | "zh";
  signedIn?: boolean;
  host?: HostStandIn;
  service?: Service;
  beforeLoad?: (page: Page) => Promise<void>;
  transformHtml?: (html: string) => string;
  // Hands the page a clock that stands still until the test advances it (see advanceClock).
  heldClock?: boolean;
}

export interface Opened {
  page: Page;
  host: HostStandIn;
  service: Service;
  errors: string[];
}

export async function openLauncher(browser: Browser, options: OpenOptions): Promise<Opened> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 720 }, locale: options.lang === "zh" ? "zh-CN" : "en-US",
    // Software rendering here is slow; the page honours reduced motion.
    reducedMotion: "reduce",
  });
  // Explicit limit for locator waits: software-rendered Chromium on a busy machine is slow.
  context.setDefaultTimeout(30000);
  const page = await context.newPage();
  const host = options.host ?? new HostStandIn();
  const service = options.service ?? newService();
  const errors: string[] = [];
  host.attach(page);
  page.on("pageerror", (error) => errors.push(String(error)));

  await page.exposeBinding("__hostReceive", (_source, text: string) => host.receive(text));
  await page.addInitScript(
    ({ lang, token }) => {
      if (!sessionStorage.getItem("__seeded")) {
        sessionStorage.setItem("__seeded", "1");
        localStorage.setItem("launcher_lang", lang);
        if (token) {
          localStorage.setItem("launcher_token", token);
          localStorage.setItem("launcher_user", JSON.stringify({ id: 1, email: "pilot@quellix.dev" }));
        }
      }
      const listeners: Array<(event: { data: unknown }) => void> = [];
      const w = window as unknown as Record<string, unknown>;
      w.chrome = {
        webview: {
          postMessage: (text: string) => (w.__hostReceive as (t: string) => void)(text),
          addEventListener: (_type: string, listener: (event: { data: unknown }) => void) => listeners.push(listener),
        },
      };
      // Like PostWebMessageAsJson: the page receives the parsed object.
      w.__hostDeliver = (json: string) => listeners.forEach((l) => l({ data: JSON.parse(json) }));
    },
    { lang: options.lang, token: options.signedIn ? futureToken() : "" },
  );

  if (options.heldClock) await page.addInitScript(installHeldClock);

  const built = readFileSync(PAGE_FILE, "utf8");
  const html = options.transformHtml ? options.transformHtml(built) : built;
  await page.route(`${ORIGIN}/**`, async (route: Route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (url.pathname === "/launcher/index.html") {
      return route.fulfill({ status: 200, contentType: "text/html", body: html });
    }
    let body: unknown = undefined;
    const text = request.postData();
    if (text) {
      try {
        body = JSON.parse(text);
      } catch {
        body = text;
      }
    }
    service.requests.push({ method: request.method(), path: url.pathname, body, authorization: request.headers()["authorization"] });
    if (url.pathname === "/releases/version.json") {
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(service.releases) });
    }
    const handler = service.api.get(`${request.method()} ${url.pathname}`);
    const reply = handler ? handler(body) : { status: 404, body: { error: "not found" } };
    return route.fulfill({ status: reply.status ?? 200, contentType: "application/json", body: JSON.stringify(reply.body ?? {}) });
  });

  await options.beforeLoad?.(page);
  await page.goto(PAGE_URL);
  return { page, host, service, errors };
}

// Runs in the page before its script: the clock the page takes its time from. It starts at the
// real time (stored sign-ins must still be valid) and then stands still; timers fire only inside
// advance(), in due order, with the page's follow-up work let run after each.
function installHeldClock(): void {
  let current = Date.now();
  let nextId = 1;
  const pending = new Map<number, { due: number; callback: () => void }>();
  const realSetTimeout = window.setTimeout.bind(window);
  const settle = () => new Promise((resolve) => realSetTimeout(resolve, 0));
  (window as unknown as Record<string, unknown>).__quellixClock = {
    now: () => current,
    setTimeout: (callback: () => void, ms: number) => {
      const id = nextId++;
      pending.set(id, { due: current + Math.max(0, Number(ms) || 0), callback });
      return id;
    },
    clearTimeout: (id: number) => pending.delete(id),
    pendingDelays: () => [...pending.values()].map((p) => p.due - current).sort((a, b) => a - b),
    advance: async (ms: number) => {
      const target = current + ms;
      for (;;) {
        let next: [number, { due: number; callback: () => void }] | null = null;
        // Map order is scheduling order, so equal due times fire first come first served.
        for (const entry of pending) if (entry[1].due <= target && (!next || entry[1].due < next[1].due)) next = entry;
        if (!next) break;
        pending.delete(next[0]);
        current = next[1].due;
        next[1].callback();
        await settle();
      }
      current = target;
      await settle();
    },
  };
}

interface HeldClock {
  pendingDelays(): number[];
  advance(ms: number): Promise<void>;
}

// Moves the held clock of a page opened with heldClock by `ms`, firing what falls due.
export async function advanceClock(page: Page, ms: number): Promise<void> {
  await page.evaluate((step) => (window as unknown as { __quellixClock: HeldClock }).__quellixClock.advance(step), ms);
}

// How far ahead of the held clock each of the page's timers is due.
export function pendingTimers(page: Page): Promise<number[]> {
  return page.evaluate(() => (window as unknown as { __quellixClock: HeldClock }).__quellixClock.pendingDelays());
}

// How long the scan view stays up at least, and a finished update's screen before the page moves on.
export const MIN_SCAN_DISPLAY_MS = 1000;
export const UPDATE_FOLLOW_UP_MS = 1000;

// Waits (in real time) until the page has set a timer `ms` ahead, then lets that much time pass.
export async function advanceClockOnceWaiting(page: Page, ms: number): Promise<void> {
  await expect.poll(() => pendingTimers(page)).toContain(ms);
  await advanceClock(page, ms);
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  // Let entry animations settle so the picture shows the resting state.
  await page.waitForTimeout(450);
  await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`) });
}

export async function seriousAxeViolations(page: Page): Promise<string[]> {
  const source = readFileSync(join(UI_ROOT, "node_modules", "axe-core", "axe.min.js"), "utf8");
  await page.evaluate(source);
  const violations = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (ctx: Document, opts: object) => Promise<{ violations: Array<{ id: string; impact: string; nodes: Array<{ target: string[] }> }> }> } }).axe;
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(" ")) }));
  });
  return violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id} (${v.impact}): ${v.targets.join(", ")}`);
}
