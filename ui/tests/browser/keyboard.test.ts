// The page by keyboard alone: focus follows the views, the sign-in channels
// are a tab list, the notice dialog keeps and returns the focus, every view
// has one top-level heading at every width, and axe finds nothing serious.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, NVIDIA_REPORT, openLauncher, release, seriousAxeViolations } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());
// A page left open keeps its timers and animations running on a small machine.
afterEach(async () => {
  await Promise.all(browser.contexts().map((context) => context.close()));
});

const focusedId = (page: Page) => page.evaluate(() => document.activeElement?.id ?? "");
const focusedTestId = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("data-testid") ?? "");
const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
const visibleTopHeadings = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll("h1")].filter((h) => (h as HTMLElement).offsetParent !== null).map((h) => h.textContent?.trim()));

async function tabUntil(page: Page, done: () => Promise<boolean>, limit = 20): Promise<void> {
  for (let i = 0; i < limit; i++) {
    if (await done()) return;
    await page.keyboard.press("Tab");
  }
  throw new Error("focus never reached its target");
}

describe("keyboard only", () => {
  it("goes from sign-in to LAUNCH with the keyboard alone", async () => {
    const { page, host, service, errors } = await openLauncher(browser, { lang: "en" });
    service.releases = [release({ version: "1.1.0" })];
    await page.getByRole("heading", { name: "System Access", level: 1 }).waitFor();
    await expect.poll(() => focusedId(page)).toBe("auth-heading");

    await tabUntil(page, async () => (await page.evaluate(() => document.activeElement?.getAttribute("role"))) === "tab");
    expect(await focusedText(page)).toBe("Account Login");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => focusedText(page)).toBe("Phone SMS");
    expect(await page.getByRole("tab", { name: "Phone SMS" }).getAttribute("aria-selected")).toBe("true");
    expect(await page.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe("auth-tab-phone");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => focusedText(page)).toBe("Account Login");
    expect(await page.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe("auth-tab-email");

    await page.keyboard.press("Tab");
    expect(await focusedId(page)).toBe("auth-account");
    await page.keyboard.type("pilot@quellix.dev");
    await page.keyboard.press("Tab");
    expect(await focusedId(page)).toBe("auth-password");
    await page.keyboard.type("hunter2");
    await page.keyboard.press("Enter");

    await page.locator("[data-view=launch]").waitFor();
    await expect.poll(() => focusedId(page)).toBe("launch-title");
    await tabUntil(page, async () => (await focusedTestId(page)) === "launch-button");
    await page.keyboard.press("Enter");
    await expect.poll(() => host.names()).toEqual(["startEnvironmentCheck", "launchEngine"]);
    expect(errors).toEqual([]);
  });

  it("the notice dialog keeps the focus inside and gives it back when it closes", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ version: "1.1.0" }), release({ id: 9, gpuVariant: "launcher", version: "0.2.0" })];
    await page.getByTestId("banner-launcher_update").waitFor();
    await host.deliver({ engineRunning: true, isLaunching: false });
    const bannerButton = page.getByTestId("banner-launcher_update").getByRole("button");
    await expect.poll(() => bannerButton.textContent()).toBe("Stop Engine First");
    await bannerButton.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("alertdialog").waitFor();
    await expect.poll(() => focusedTestId(page)).toBe("notice-confirm");
    await page.keyboard.press("Tab");
    expect(await focusedTestId(page)).toBe("notice-confirm");
    await page.keyboard.press("Shift+Tab");
    expect(await focusedTestId(page)).toBe("notice-confirm");
    await page.keyboard.press("Escape");
    await page.getByRole("alertdialog").waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest("[data-testid=banner-launcher_update]") !== null)).toBe(true);
  });
});

describe.each(["en", "zh"] as const)("headings and axe in %s", (lang) => {
  it.each([1200, 640])("every view has one top-level heading at %i px and no serious axe finding", async (width) => {
    const { page, host, service } = await openLauncher(browser, { lang, signedIn: false });
    await page.setViewportSize({ width, height: 720 });
    service.releases = [release({ version: "1.1.0" })];
    const check = async (view: string) => {
      await page.locator(`[data-view=${view}]`).waitFor();
      await page.waitForTimeout(250);
      expect(await visibleTopHeadings(page), view).toHaveLength(1);
      expect(await seriousAxeViolations(page), view).toEqual([]);
    };
    await check("auth");

    // Scanning: the host holds its report until the test has looked.
    host.report = null;
    await page.evaluate((token) => localStorage.setItem("launcher_token", token), "a.b.c");
    await page.reload();
    await check("scanning");
    await host.deliver({ ...NVIDIA_REPORT });
    await check("launch");

    service.releases = [];
    host.report = { ...NVIDIA_REPORT, engineInstalled: false };
    await page.reload();
    await check("error");

    service.releases = [release({ version: "1.2.0", isMandatory: true })];
    host.report = { ...NVIDIA_REPORT };
    await page.reload();
    await check("update");
  });
});
