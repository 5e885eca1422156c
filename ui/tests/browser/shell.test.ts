import { statSync, readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import {
  advanceClock,
  advanceClockOnceWaiting,
  launchBrowser,
  MIN_SCAN_DISPLAY_MS,
  NVIDIA_REPORT,
  openLauncher,
  PAGE_FILE,
  release,
  screenshot,
  seriousAxeViolations,
} from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

describe("the built document", () => {
  it("is one file within 600 kB with its policy and no external resources", () => {
    const html = readFileSync(PAGE_FILE, "utf8");
    expect(statSync(PAGE_FILE).size).toBeLessThanOrEqual(600 * 1024);
    expect(html).toContain('<html lang="zh" class="dark">');
    expect(html).toContain("<title>Quellix Launcher</title>");
    const csp = /<meta http-equiv="Content-Security-Policy" content="([^"]+)"/.exec(html)?.[1] ?? "";
    expect(csp).toContain("connect-src http://127.0.0.1:8787;");
    expect(csp).not.toContain("unsafe-eval");
    expect(html).not.toMatch(/<script[^>]+src=/);
    expect(html).not.toMatch(/<link[^>]+rel="stylesheet"/);
    expect(html).toMatch(/font\/woff2;base64,/);
  });
});

describe("shell behaviour in Chromium", () => {
  it("blocks eval and connections to other origins", async () => {
    // A probe script appended to the document runs under the document's own policy.
    const probe =
      "<script>try { eval('1 + 1'); window.__evalOutcome = 'eval allowed'; } catch (e) { window.__evalOutcome = 'eval blocked'; }" +
      "fetch('http://127.0.0.2:9/x').then(() => { window.__fetchOutcome = 'fetch allowed'; }, () => { window.__fetchOutcome = 'fetch blocked'; });" +
      "document.addEventListener('securitypolicyviolation', (e) => { (window.__violations = window.__violations || []).push(e.violatedDirective); });</script>";
    const { page } = await openLauncher(browser, { lang: "en", transformHtml: (html) => html.replace("</body>", `${probe}</body>`) });
    await page.getByRole("heading", { name: "System Access" }).waitFor();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __fetchOutcome?: string }).__fetchOutcome)).toBe("fetch blocked");
    expect(await page.evaluate(() => (window as unknown as { __evalOutcome?: string }).__evalOutcome)).toBe("eval blocked");
    expect(await page.evaluate(() => (window as unknown as { __violations?: string[] }).__violations ?? [])).toContain("connect-src");
  });

  it("toggles the language, stores it and tells the host", async () => {
    const { page, host } = await openLauncher(browser, { lang: "zh" });
    await page.getByRole("heading", { name: "系统安全访问" }).waitFor();
    expect(await page.locator("html").getAttribute("lang")).toBe("zh");
    await page.getByRole("button", { name: "EN" }).click();
    await page.getByRole("heading", { name: "System Access" }).waitFor();
    expect(await page.locator("html").getAttribute("lang")).toBe("en");
    expect(await page.evaluate(() => localStorage.getItem("launcher_lang"))).toBe("en");
    await expect.poll(() => host.commands).toContainEqual({ cmd: "setLanguage", lang: "en" });
    expect(await page.getByRole("button", { name: "中文" }).getAttribute("title")).toBe("语言");
  });

  it("asks the host to drag only for presses outside controls, and sends window commands", async () => {
    const { page, host } = await openLauncher(browser, { lang: "en" });
    await page.getByRole("heading", { name: "System Access" }).waitFor();
    await page.mouse.click(600, 20);
    await page.getByText("Quellix Launch Terminal").click();
    await page.getByRole("button", { name: "Minimize" }).click();
    await page.getByRole("button", { name: "Close" }).click();
    await page.mouse.click(600, 300, { button: "right" });
    await page.mouse.click(600, 60);
    await expect.poll(() => host.names()).toEqual(["startDrag", "startDrag", "minimizeLauncher", "closeLauncher"]);
  });

  // The page's clock moves only when the test moves it, so these take no real 30 s.
  it("still takes the host's answer a moment before 30 s of the page's clock", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true, heldClock: true });
    service.releases = [release({ version: "1.1.0" })];
    host.report = null;
    await page.locator("[data-view=scanning]").waitFor();
    await expect.poll(() => host.names()).toContain("startEnvironmentCheck");
    await advanceClock(page, 29_999);
    await host.deliver({ ...NVIDIA_REPORT });
    await page.locator("[data-view=launch]").waitFor();
    expect(host.names()).toEqual(["startEnvironmentCheck"]);
  });

  it("shows the time-out error once 30 s of the page's clock pass without an answer, and its retry scans again", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true, heldClock: true });
    service.releases = [release({ version: "1.1.0" })];
    host.report = null;
    await page.locator("[data-view=scanning]").waitFor();
    await expect.poll(() => host.names()).toContain("startEnvironmentCheck");
    await advanceClock(page, 30_000);
    await page.locator("[data-view=error]").waitFor();
    await expect.poll(() => page.getByTestId("error-message").textContent()).toBe("Hardware detection timed out. Please restart the application.");

    host.report = { ...NVIDIA_REPORT };
    await page.getByRole("button", { name: "Retry Environment Scan" }).click();
    // With the answer in, the scan view waits out its minimum display time on the same clock.
    await advanceClockOnceWaiting(page, MIN_SCAN_DISPLAY_MS);
    await page.locator("[data-view=launch]").waitFor();
    expect(host.names()).toEqual(["startEnvironmentCheck", "startEnvironmentCheck"]);
  });

  it("signs out when the service answers 401", async () => {
    const { page, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ version: "1.1.0" })];
    service.api.set("POST /api/v1/telemetry/upload", () => ({ status: 401, body: { error: "token expired" } }));
    await page.getByRole("heading", { name: "System Access" }).waitFor();
    await expect.poll(() => page.evaluate(() => [localStorage.getItem("launcher_token"), localStorage.getItem("launcher_user")])).toEqual([null, null]);
  });

  it("shows an unsupported GPU as a permanent error with the detected hardware", async () => {
    const { page, host } = await openLauncher(browser, { lang: "en", signedIn: true });
    host.report = { ...NVIDIA_REPORT, gpuVendor: "Unknown", gpuModel: "Microsoft Basic Render Driver", gpuSmArch: 0 };
    await page.locator("[data-view=error]").waitFor();
    await expect.poll(() => page.getByTestId("error-message").textContent()).toBe("Your hardware configuration is not supported by the engine.");
    expect(await page.getByTestId("detected-hardware").textContent()).toContain("Microsoft Basic Render Driver");
    expect(await page.getByRole("button", { name: "Retry Environment Scan" }).count()).toBe(0);
    await screenshot(page, "en-error-unsupported");
    expect(await seriousAxeViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Logout" }).click();
    await page.getByRole("heading", { name: "System Access" }).waitFor();
  });
});
