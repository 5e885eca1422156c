import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { advanceClockOnceWaiting, launchBrowser, MIN_SCAN_DISPLAY_MS, openLauncher, release, screenshot, seriousAxeViolations, sha256Hex } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

describe("sign-in → scan → launch", () => {
  it("signs in by email, scans, shows the launch view and launches the engine", async () => {
    const { page, host, service, errors } = await openLauncher(browser, { lang: "en", heldClock: true });
    service.releases = [release({ version: "1.1.0" })];
    await page.getByRole("heading", { name: "System Access" }).waitFor();
    expect(await page.locator("html").getAttribute("lang")).toBe("en");
    expect(await page.title()).toBe("Quellix Launcher");
    await screenshot(page, "en-auth-login");
    expect(await seriousAxeViolations(page)).toEqual([]);

    await page.getByRole("button", { name: "VERIFY & LOGIN" }).click();
    await expect.poll(() => page.getByTestId("auth-error").textContent()).toBe("Please enter your account and password");

    await page.getByLabel("Account (Email/Phone)").fill("pilot@quellix.dev");
    await page.getByLabel("Password").fill("hunter2");
    await page.keyboard.press("Enter");
    // The page's clock is held, so the scan view stays up for the picture.
    await page.locator("[data-view=scanning]").waitFor();
    await screenshot(page, "en-scanning");
    await advanceClockOnceWaiting(page, MIN_SCAN_DISPLAY_MS);
    await page.locator("[data-view=launch]").waitFor();

    const login = service.requests.find((r) => r.path === "/api/v1/auth/login");
    expect(login?.body).toEqual({ type: "email", account: "pilot@quellix.dev", password: sha256Hex("hunter2pilot@quellix.dev") });
    expect(await page.evaluate(() => localStorage.getItem("launcher_token"))).toMatch(/^[\w-]+\.[\w-]+\.\w+$/);
    expect(host.names()).toEqual(["startEnvironmentCheck"]);
    await expect.poll(() => service.requests.filter((r) => r.path === "/api/v1/telemetry/upload").length).toBe(1);
    expect(service.requests.find((r) => r.path === "/api/v1/telemetry/upload")?.authorization).toMatch(/^Bearer /);

    await expect.poll(() => page.getByTestId("launch-status").textContent()).toBe("Spatial Vision Inference Engine Ready");
    expect(await page.getByText("Launcher v0.1.0").count()).toBe(1);
    expect(await page.getByText("Engine v1.1.0").count()).toBe(1);
    await screenshot(page, "en-launch");
    expect(await seriousAxeViolations(page)).toEqual([]);

    await page.getByTestId("launch-button").click();
    await expect.poll(() => page.getByTestId("launch-button").textContent()).toBe("RUNNING");
    expect(await page.getByTestId("launch-button").isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Logout" }).isDisabled()).toBe(true);
    expect(host.names()).toEqual(["startEnvironmentCheck", "launchEngine"]);

    await host.deliver({ cmd: "engineExited", isLaunching: false, engineRunning: false });
    await expect.poll(() => page.getByTestId("launch-button").textContent()).toBe("LAUNCH");
    expect(errors).toEqual([]);
  });
});
