// What the user sees when things go wrong around the page: a service that
// never answers, a sign-in revoked mid-scan, a double click, a failed apply
// from the launch view, a view that fails to render.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page, Route } from "playwright-core";
import {
  advanceClock,
  advanceClockOnceWaiting,
  HostStandIn,
  launchBrowser,
  MIN_SCAN_DISPLAY_MS,
  NVIDIA_REPORT,
  openLauncher,
  ORIGIN,
  release,
  type HostMessage,
} from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());
// A page left open keeps its timers and animations running on a small machine.
afterEach(async () => {
  await Promise.all(browser.contexts().map((context) => context.close()));
});

// Holds every request to `path` until the test lets go. Pages opened with a
// held clock see their request deadlines pass only when the test moves it.
async function holdRequests(page: Page, path: string): Promise<{ held: () => number; release: () => Promise<void> }> {
  const routes: Route[] = [];
  let holding = true;
  await page.route(`${ORIGIN}${path}*`, (route) => {
    if (!holding) return route.fallback();
    routes.push(route);
  });
  return {
    held: () => routes.length,
    release: async () => {
      holding = false;
      await Promise.all(routes.splice(0).map((r) => r.fallback()));
    },
  };
}

// How long the page gives a request before it stops waiting.
const REQUEST_DEADLINE_MS = 20_000;

describe("requests that never answer", () => {
  it("a hanging release list ends in the error view, whose retry then reaches the launch view", async () => {
    let hold: Awaited<ReturnType<typeof holdRequests>> | null = null;
    const { page, host, service } = await openLauncher(browser, {
      lang: "en",
      signedIn: true,
      heldClock: true,
      beforeLoad: async (p) => {
        hold = await holdRequests(p, "/releases/version.json");
      },
    });
    host.report = { ...NVIDIA_REPORT, engineInstalled: false };
    service.releases = [release({ version: "1.1.0" })];
    await page.locator("[data-view=scanning]").waitFor();
    await expect.poll(() => hold!.held()).toBe(1);
    await advanceClock(page, REQUEST_DEADLINE_MS - 1);
    expect(await page.locator("[data-view=scanning]").count()).toBe(1);
    await advanceClock(page, 1);
    await page.locator("[data-view=error]").waitFor();
    await expect.poll(() => page.getByTestId("error-message").textContent()).toBe(
      "Failed to reach version server or unsupported hardware detected. Please check your connection and ensure you have a dedicated NVIDIA/AMD GPU.",
    );

    await hold!.release();
    host.report = { ...NVIDIA_REPORT };
    await page.getByRole("button", { name: "Retry Environment Scan" }).click();
    await advanceClockOnceWaiting(page, MIN_SCAN_DISPLAY_MS);
    await page.locator("[data-view=launch]").waitFor();
  });

  it("a hanging download-address request ends on the update error screen with a retry", async () => {
    let hold: Awaited<ReturnType<typeof holdRequests>> | null = null;
    const { page, host, service } = await openLauncher(browser, {
      lang: "en",
      signedIn: true,
      heldClock: true,
      beforeLoad: async (p) => {
        hold = await holdRequests(p, "/api/v1/version/download-url");
      },
    });
    host.report = { ...NVIDIA_REPORT, engineInstalled: false };
    service.releases = [release({ version: "1.2.0" })];
    await advanceClockOnceWaiting(page, MIN_SCAN_DISPLAY_MS);
    await page.locator("[data-view=update][data-screen=downloading]").waitFor();
    await expect.poll(() => hold!.held()).toBe(1);
    await advanceClock(page, REQUEST_DEADLINE_MS);
    await page.locator("[data-view=update][data-screen=error]").waitFor();
    expect(await page.getByTestId("update-error").textContent()).toBe("The server did not answer in time. Please check your connection and try again.");

    await hold!.release();
    await page.getByRole("button", { name: "Retry Download" }).click();
    await expect.poll(() => host.names()).toContain("startUpdate");
  });
});

describe("a sign-in revoked while the scan runs", () => {
  it("keeps the sign-in view and what the user typed; nothing starts behind it", async () => {
    let verify: Awaited<ReturnType<typeof holdRequests>> | null = null;
    let releases: Awaited<ReturnType<typeof holdRequests>> | null = null;
    const { page, service } = await openLauncher(browser, {
      lang: "en",
      signedIn: true,
      beforeLoad: async (p) => {
        verify = await holdRequests(p, "/api/v1/auth/verify");
        releases = await holdRequests(p, "/releases/version.json");
      },
    });
    service.releases = [release({ version: "1.1.0" })];
    service.api.set("GET /api/v1/auth/verify", () => ({ status: 401, body: { error: "error.token_invalid" } }));
    // The server's verdict arrives while the sequence waits for the release list.
    await expect.poll(() => releases!.held()).toBe(1);
    await expect.poll(() => verify!.held()).toBe(1);
    await verify!.release();
    await page.getByRole("heading", { name: "System Access" }).waitFor();
    await page.getByLabel("Account (Email/Phone)").fill("pilot@quellix.dev");

    await releases!.release();
    await expect.poll(() => service.requests.filter((r) => r.path === "/releases/version.json").length).toBe(1);
    // Well past the sequence's minimum display time.
    await page.waitForTimeout(1500);
    expect(await page.locator("[data-view=launch]").count()).toBe(0);
    expect(await page.getByLabel("Account (Email/Phone)").inputValue()).toBe("pilot@quellix.dev");
    expect(service.requests.filter((r) => r.path === "/api/v1/telemetry/upload")).toEqual([]);
  });
});

// The host answers a launch only after a while, as it does while it hashes
// the engine program.
class SlowLaunchHost extends HostStandIn {
  override async receive(text: string): Promise<void> {
    const command = JSON.parse(text) as HostMessage;
    if (command.cmd !== "launchEngine") return super.receive(text);
    this.commands.push(command);
    await new Promise((r) => setTimeout(r, 400));
    await this.deliver({ engineRunning: true, isLaunching: false });
  }
}

describe("the launch button", () => {
  it("a double click starts the engine once", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true, host: new SlowLaunchHost() });
    service.releases = [release({ version: "1.1.0" })];
    await page.locator("[data-view=launch]").waitFor();
    await page.getByTestId("launch-button").dblclick();
    await expect.poll(() => page.getByTestId("launch-button").textContent()).toBe("RUNNING");
    expect(host.names().filter((n) => n === "launchEngine")).toHaveLength(1);
  });
});

describe("applying a staged engine from the launch view", () => {
  it("shows a failed apply with a retry; a successful retry checks again and drops the banner", async () => {
    const host = new HostStandIn();
    host.report = { ...NVIDIA_REPORT, stagingReady: true };
    host.onApply = () => ({ updateProgress: -1, updateError: "Failed to apply staging update. Is the engine still running?" });
    const { page, service } = await openLauncher(browser, { lang: "en", signedIn: true, host });
    service.releases = [release({ version: "1.2.0" })];
    await page.getByTestId("banner-engine_ready").waitFor();
    await page.getByRole("button", { name: "Apply Update Now" }).click();
    await page.getByTestId("apply-failed").waitFor();
    expect(await page.getByTestId("apply-failed").textContent()).toContain(
      "Failed to apply update. The engine might still be running or locked. Please make sure the game is fully closed and try again.",
    );

    host.onApply = () => ({ updateState: "complete", updateProgress: 100, stagingReady: false, currentVersion: "1.2.0" });
    host.report = { ...NVIDIA_REPORT, currentVersion: "1.2.0" };
    await page.getByRole("button", { name: "Retry Apply" }).click();
    await expect.poll(() => host.names().filter((n) => n === "startEnvironmentCheck").length).toBe(2);
    await page.locator("[data-view=launch]").waitFor();
    await expect.poll(() => page.getByText("Engine v1.2.0").count()).toBe(1);
    expect(await page.getByTestId("banner-engine_update").count()).toBe(0);
    expect(await page.getByTestId("apply-failed").count()).toBe(0);
  });
});

describe("a view that fails to render", () => {
  it("keeps the title bar and shows the error view, whose retry recovers", async () => {
    const { page, host, service, errors } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ version: "1.1.0" })];
    await page.locator("[data-view=launch]").waitFor();
    // A malformed host message: the model name is not text.
    await host.deliver({ gpuModel: { name: "RTX" } });
    await page.locator("[data-view=error]").waitFor();
    expect(await page.getByTestId("error-message").textContent()).toBe(
      "The launcher hit an unexpected problem while drawing this screen. Retry to check the environment again.",
    );
    await page.getByRole("button", { name: "中文" }).waitFor();
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => host.names()).toContain("closeLauncher");

    await page.getByRole("button", { name: "Retry Environment Scan" }).click();
    await page.locator("[data-view=launch]").waitFor();
    expect(errors.filter((e) => !e.includes("Objects are not valid as a React child"))).toEqual([]);
  });

  it("leaves nothing of the failed view on the page, and its retry brings the launch view back into sight", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ version: "1.1.0" })];
    await page.locator("[data-view=launch]").waitFor();
    await host.deliver({ gpuModel: { name: "RTX" } });
    await page.locator("[data-view=error]").waitFor();
    await expect.poll(() => page.locator("main [data-view]").count()).toBe(1);

    await page.getByRole("button", { name: "Retry Environment Scan" }).click();
    await page.locator("[data-view=scanning]").waitFor();
    await page.getByTestId("launch-button").waitFor({ state: "visible" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("launch-title");
    await expect.poll(() => page.locator("main [data-view]").count()).toBe(1);
  });
});
