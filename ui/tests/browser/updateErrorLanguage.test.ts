// The update view's error line shows the download-address request's failure
// text as the service wrote it; the line carries that text's language.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchBrowser, NVIDIA_REPORT, openLauncher, release } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());
afterEach(async () => {
  await Promise.all(browser.contexts().map((context) => context.close()));
});

describe("the update view's request failure", () => {
  it("marks a Chinese service text on the English page as Chinese", async () => {
    const { page, host, service } = await openLauncher(browser, { lang: "en", signedIn: true });
    host.report = { ...NVIDIA_REPORT, engineInstalled: false };
    service.releases = [release({ version: "1.2.0" })];
    service.api.set("POST /api/v1/version/download-url", () => ({ status: 429, body: { error: "下载次数过多，请稍后再试" } }));
    await page.locator("[data-view=update][data-screen=error]").waitFor();
    const error = page.getByTestId("update-error");
    await expect.poll(() => error.textContent()).toBe("下载次数过多，请稍后再试");
    expect(await error.getAttribute("lang")).toBe("zh");
  });
});
