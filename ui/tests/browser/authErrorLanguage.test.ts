// The sign-in form's error line shows texts that do not come from the
// language tables (the page's own HTTP failure text, a server's words); such
// a text carries the language it is written in.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchBrowser, openLauncher } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());
afterEach(async () => {
  await Promise.all(browser.contexts().map((context) => context.close()));
});

describe("the sign-in error line", () => {
  it("marks an English failure text on the Chinese page as English", async () => {
    const { page, service } = await openLauncher(browser, { lang: "zh" });
    service.api.set("POST /api/v1/auth/login", () => ({ status: 500, body: {} }));
    await page.locator("#auth-account").waitFor();
    await page.locator("#auth-account").fill("pilot@quellix.dev");
    await page.locator("#auth-password").fill("hunter2");
    await page.keyboard.press("Enter");
    const error = page.getByTestId("auth-error");
    await expect.poll(() => error.textContent()).toBe("HTTP error! status: 500");
    expect(await page.locator("html").getAttribute("lang")).toBe("zh");
    expect(await error.getAttribute("lang")).toBe("en");
  });

  it("marks a Chinese server text on the English page as Chinese", async () => {
    const { page, service } = await openLauncher(browser, { lang: "en" });
    service.api.set("POST /api/v1/auth/login", () => ({ status: 400, body: { error: "账号已被停用" } }));
    await page.locator("#auth-account").waitFor();
    await page.locator("#auth-account").fill("pilot@quellix.dev");
    await page.locator("#auth-password").fill("hunter2");
    await page.keyboard.press("Enter");
    const error = page.getByTestId("auth-error");
    await expect.poll(() => error.textContent()).toBe("账号已被停用");
    expect(await error.getAttribute("lang")).toBe("zh");
  });
});
