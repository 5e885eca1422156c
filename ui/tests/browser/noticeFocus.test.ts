// The notice dialog is modal: a click on the dimmed page around it must not
// let Tab reach the controls behind it, and Escape still closes it.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, openLauncher, release } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());
afterEach(async () => {
  await Promise.all(browser.contexts().map((context) => context.close()));
});

const focusInDialog = (page: Page) => page.evaluate(() => document.activeElement?.closest("[role=alertdialog]") !== null);

describe("the notice dialog after a click beside it", () => {
  it("keeps Shift+Tab inside and still closes on Escape", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    service.releases = [release({ version: "1.1.0" }), release({ id: 9, gpuVariant: "launcher", version: "0.2.0" })];
    await page.getByTestId("banner-launcher_update").waitFor();
    await host.deliver({ engineRunning: true, isLaunching: false });
    const bannerButton = page.getByTestId("banner-launcher_update").getByRole("button");
    await expect.poll(() => bannerButton.textContent()).toBe("Stop Engine First");
    await bannerButton.click();
    await page.getByRole("alertdialog").waitFor();
    await expect.poll(() => focusInDialog(page)).toBe(true);

    // The dimmed area around the dialog, far from its panel.
    await page.mouse.click(20, 700);
    expect(await page.getByRole("alertdialog").count()).toBe(1);
    await page.keyboard.press("Shift+Tab");
    expect(await focusInDialog(page)).toBe(true);
    await page.mouse.click(20, 700);
    await page.keyboard.press("Escape");
    await page.getByRole("alertdialog").waitFor({ state: "detached" });
  });
});
