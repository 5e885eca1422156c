import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import {
  advanceClockOnceWaiting,
  launchBrowser,
  MIN_SCAN_DISPLAY_MS,
  NVIDIA_REPORT,
  openLauncher,
  release,
  screenshot,
  seriousAxeViolations,
  UPDATE_FOLLOW_UP_MS,
  type HostMessage,
} from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const progress = (updateProgress: number, updateState = "downloading", updateSpeedMB = 14.2, remainingSeconds = 9): HostMessage => ({
  updateProgress,
  updateState,
  updateSpeedMB,
  remainingSeconds,
});
const complete: HostMessage = { updateProgress: 100, updateState: "complete", updateSpeedMB: 0, remainingSeconds: 0 };

// Every value the update view's data-screen takes, recorded in the page as it happens.
async function recordScreens(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __screens: string[] }).__screens = seen;
    const note = () => {
      const screen = document.querySelector("[data-view=update]")?.getAttribute("data-screen") ?? "other";
      if (seen[seen.length - 1] !== screen) seen.push(screen);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-screen", "data-view"] });
  });
  return () => page.evaluate(() => [...(window as unknown as { __screens: string[] }).__screens]);
}
const reportResults = (requests: Array<{ path: string; body: unknown }>) =>
  requests.filter((r) => r.path === "/api/v1/version/download/report").map((r) => (r.body as { result: string }).result);

describe("update flows", () => {
  it("first install starts at once and returns to the launch view", async () => {
    // The page's clock is held: the finished screen stays up until the test lets time pass.
    const { page, host, service, errors } = await openLauncher(browser, { lang: "en", signedIn: true, heldClock: true });
    host.report = { ...NVIDIA_REPORT, engineInstalled: false, engineVariant: "unknown", currentVersion: "0.0.0" };
    service.releases = [release({})];
    host.onStartUpdate = () => [progress(12), progress(48), progress(90, "extracting", 0, 0), complete];
    await advanceClockOnceWaiting(page, MIN_SCAN_DISPLAY_MS);
    await page.locator("[data-view=update][data-screen=downloading]").waitFor();
    await host.advance(2);
    await expect.poll(() => page.getByTestId("update-line").textContent()).toBe("14.2 MB/s • 9 seconds remaining");
    await expect.poll(() => page.getByTestId("downloaded").textContent()).toBe("0.1 GB / 0.1 GB");
    await screenshot(page, "en-update-downloading");
    await host.advance();
    await page.locator("[data-view=update][data-screen=extracting]").waitFor();
    await screenshot(page, "en-update-extracting");
    // The engine is installed now: the scan after the update reports it.
    host.report = { ...NVIDIA_REPORT, currentVersion: "1.2.0" };
    expect(host.names().filter((n) => n === "startEnvironmentCheck")).toHaveLength(1);
    await host.advance();
    await page.locator("[data-view=update][data-screen=complete]").waitFor();
    await screenshot(page, "en-update-complete");
    expect(await page.locator("[data-view=update][data-screen=complete]").count()).toBe(1);
    await advanceClockOnceWaiting(page, UPDATE_FOLLOW_UP_MS);
    await advanceClockOnceWaiting(page, MIN_SCAN_DISPLAY_MS);
    await page.locator("[data-view=launch]").waitFor();
    // The page scanned again and shows what the scan found.
    expect(host.names().filter((n) => n === "startEnvironmentCheck")).toHaveLength(2);
    await expect.poll(() => page.getByText("Engine v1.2.0").count()).toBe(1);
    const start = host.commands.find((c) => c.cmd === "startUpdate");
    expect(start).toEqual({
      cmd: "startUpdate",
      downloadUrl: "http://127.0.0.1:8787/files/package.zip",
      version: "1.2.0",
      uncompressedSizeBytes: 419430400,
      checksumSha256: "ab".repeat(32),
      isDelta: false,
      gpuVariant: "trt10",
    });
    expect(reportResults(service.requests)).toEqual(["success"]);
    expect(errors).toEqual([]);
  });

  it("a mandatory update waits for confirmation and shows notes, size and target", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ isMandatory: true, sizeBytes: 52428800 })];
    host.onStartUpdate = () => [progress(30), complete];
    await page.locator("[data-view=update][data-screen=confirm]").waitFor();
    await expect.poll(() => page.getByTestId("update-target").textContent()).toBe("Update Package // Core Libraries → v1.2.0");
    await expect.poll(() => page.getByTestId("download-size").textContent()).toBe("Download Size: 50.0 MB");
    expect(await page.getByText("What's New in This Version: 1.2.0").count()).toBe(1);
    expect(await page.locator("[data-testid=release-notes] strong").first().textContent()).toBe("Faster");
    expect(await page.getByText("Full notes: <b>not markup</b>").count()).toBe(1);
    expect(host.names()).toEqual(["startEnvironmentCheck"]);
    await screenshot(page, "en-update-confirm");
    expect(await seriousAxeViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Update Now" }).click();
    await host.advance(2);
    await page.locator("[data-view=scanning]").waitFor();
    expect(host.names().filter((n) => n === "startUpdate")).toHaveLength(1);
  });

  it("a failed delta falls back to the full package without an error screen", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ isMandatory: true, deltaBaseVersion: "1.1.0", deltaDownloadUrl: "x", deltaSizeBytes: 1048576, deltaChecksumSha256: "cd".repeat(32) })];
    host.onStartUpdate = (command) => (command.isDelta ? [progress(40), { updateProgress: -1, updateError: "delta_validation_failed" }] : [progress(50)]);
    await page.locator("[data-view=update][data-screen=confirm]").waitFor();
    await expect.poll(() => page.getByTestId("download-size").textContent()).toBe("Download Size: 1.0 MB");
    await page.getByRole("button", { name: "Update Now" }).click();
    await page.locator("[data-view=update][data-screen=downloading]").waitFor();
    const screens = await recordScreens(page);
    await host.advance(2);
    await page.locator("[data-view=update][data-screen=confirm]").waitFor();
    const seen = await screens();
    expect(seen).not.toContain("error");
    expect(seen.at(-1)).toBe("confirm");
    await expect.poll(() => page.getByTestId("download-size").textContent()).toBe("Download Size: 0.1 GB");
    await page.getByRole("button", { name: "Update Now" }).click();
    await expect.poll(() => host.commands.filter((c) => c.cmd === "startUpdate").map((c) => [c.isDelta, c.checksumSha256])).toEqual([
      [true, "cd".repeat(32)],
      [false, "ab".repeat(32)],
    ]);
    const urlRequests = service.requests.filter((r) => r.path === "/api/v1/version/download-url").map((r) => (r.body as { isDelta: boolean }).isDelta);
    expect(urlRequests).toEqual([true, false]);
    expect(reportResults(service.requests)).toEqual([]);
  });

  it("a disk-space error shows the required and free space", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ isMandatory: true })];
    host.onStartUpdate = () => [{ updateProgress: -1, updateError: "DISK_SPACE_ERROR:2048.0:1024.0" }];
    await page.getByRole("button", { name: "Update Now" }).click();
    await host.advance();
    await page.locator("[data-view=update][data-screen=error]").waitFor();
    await expect.poll(() => page.getByTestId("update-heading").textContent()).toBe("Download Failed");
    await expect.poll(() => page.getByTestId("update-error").textContent()).toBe(
      "Insufficient disk space. Required: 2048 MB, Free: 1024 MB. Please clean up your disk and try again. (Free up at least 1.0 GB to continue)",
    );
    await screenshot(page, "en-update-error-disk");
    expect(await seriousAxeViolations(page)).toEqual([]);
    await expect.poll(() => reportResults(service.requests)).toEqual(["failed"]);
    host.onStartUpdate = () => [progress(20)];
    await page.getByRole("button", { name: "Retry Download" }).click();
    await page.locator("[data-view=update][data-screen=downloading]").waitFor();
    await expect.poll(() => host.names().filter((n) => n === "startUpdate").length).toBe(2);
    await host.advance();
    await expect.poll(() => page.getByTestId("update-line").textContent()).toBe("14.2 MB/s • 9 seconds remaining");
  });

  it("an apply failure offers Retry Apply, which succeeds and scans again", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ isMandatory: true })];
    host.onStartUpdate = () => [progress(60), { ...complete, stagingReady: true }];
    host.holdApply = true;
    let applies = 0;
    host.onApply = () =>
      ++applies === 1
        ? { updateProgress: -1, updateError: "Failed to apply staging update. Is the engine still running?" }
        : { updateState: "complete", updateProgress: 100, stagingReady: false, currentVersion: "1.2.0" };
    await page.getByRole("button", { name: "Update Now" }).click();
    await host.advance(2);
    await page.locator("[data-view=update][data-screen=applying]").waitFor();
    await screenshot(page, "en-update-applying");
    expect(await page.locator("[data-view=update][data-screen=applying]").count()).toBe(1);
    await host.releaseApply();
    await page.locator("[data-view=update][data-screen=error]").waitFor();
    await expect.poll(() => page.getByTestId("update-heading").textContent()).toBe("Retry Apply");
    await expect.poll(() => page.getByTestId("update-error").textContent()).toBe(
      "Failed to apply update. The engine might still be running or locked. Please make sure the game is fully closed and try again.",
    );
    await screenshot(page, "en-update-error-apply");
    host.report = { ...NVIDIA_REPORT, currentVersion: "1.2.0" };
    service.releases = [release({ version: "1.2.0" })];
    await page.getByRole("button", { name: "Retry Apply" }).click();
    await host.releaseApply();
    await page.locator("[data-view=launch]").waitFor();
    expect(applies).toBe(2);
    expect(await page.getByText("Engine v1.2.0").count()).toBe(1);
    expect(reportResults(service.requests)).toEqual(["success"]);
  });

  it("while the engine runs the update button is disabled and says so", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    host.report = { ...NVIDIA_REPORT };
    service.releases = [release({ isMandatory: true })];
    await page.locator("[data-view=update][data-screen=confirm]").waitFor();
    await host.deliver({ engineRunning: true, isLaunching: false });
    const button = page.getByTestId("update-action");
    await expect.poll(() => button.textContent()).toBe("Stop Engine First");
    expect(await button.isDisabled()).toBe(true);
    expect(await page.getByText("Engine is running. Please stop the engine before updating").count()).toBe(1);
  });
});
