// Visits every view and screen in both languages, checks the key texts and
// accessibility, and leaves screenshots in screenshots/ for a visual check.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchBrowser, NVIDIA_REPORT, openLauncher, release, screenshot, seriousAxeViolations } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const TEXTS = {
  en: {
    access: "System Access",
    register: "Register Now",
    registerTitle: "Register Account",
    forgot: "Forgot Password?",
    resetTitle: "Reset Password",
    phoneTab: "Phone SMS",
    sendCode: "Send Code",
    codeSent: "Verification code sent. Please check your inbox/messages.",
    banned: "Account has been banned",
    launcherBanner: "New Launcher version v0.2.0 available!",
    stopFirst: "Stop Engine First",
    warning: "Action Restricted",
    confirm: "Confirm",
    noEngine: "No engine version is currently available for your hardware architecture. Please try again later.",
    retry: "Retry Environment Scan",
  },
  zh: {
    access: "系统安全访问",
    register: "立即注册",
    registerTitle: "注册新账号",
    forgot: "忘记密码？",
    resetTitle: "重置密码",
    phoneTab: "手机验证码",
    sendCode: "发送验证码",
    codeSent: "验证码已发送，请注意查收",
    banned: "账号已被封禁",
    launcherBanner: "发现 Launcher 新版本 v0.2.0！",
    stopFirst: "请先停止引擎",
    warning: "操作受限",
    confirm: "我知道了",
    noEngine: "当前没有适配您硬件的引擎版本，请稍后重试。",
    retry: "重新扫描环境",
  },
} as const;

describe.each(["en", "zh"] as const)("every view in %s", (lang) => {
  const text = TEXTS[lang];

  it("sign-in forms", async () => {
    const { page, host, service } = await openLauncher(browser, { lang });
    service.api.set("POST /api/v1/auth/login", () => ({ status: 403, body: { error: "error.account_banned" } }));
    await page.getByRole("heading", { name: text.access }).waitFor();
    await page.getByRole("tab", { name: text.phoneTab }).click();
    await page.locator("#auth-phone").fill("13800000000");
    await page.getByRole("button", { name: text.sendCode }).click();
    await expect.poll(() => page.getByTestId("send-code").textContent()).toMatch(/^(60|59)s$/);
    expect(await page.getByTestId("send-code").isDisabled()).toBe(true);
    await expect.poll(() => page.getByTestId("auth-info").textContent()).toBe(text.codeSent);
    await expect.poll(() => host.commands).toContainEqual({ cmd: "sendVerificationCode", type: "phone", target: "13800000000" });
    await page.locator("#auth-code").fill("123456");
    await page.getByTestId("auth-submit").click();
    await expect.poll(() => page.getByTestId("auth-error").textContent()).toBe(text.banned);
    await screenshot(page, `${lang}-auth-phone`);
    expect(await seriousAxeViolations(page)).toEqual([]);

    await page.getByRole("button", { name: text.register }).click();
    await page.getByRole("heading", { name: text.registerTitle }).waitFor();
    await expect.poll(() => page.getByTestId("auth-error").count()).toBe(0);
    await screenshot(page, `${lang}-auth-register`);
    await page.getByRole("button", { name: lang === "en" ? "Back to Login" : "返回登录" }).click();
    await page.getByRole("button", { name: text.forgot }).click();
    await page.getByRole("heading", { name: text.resetTitle }).waitFor();
    await screenshot(page, `${lang}-auth-reset`);
    expect(await seriousAxeViolations(page)).toEqual([]);
  });

  it("scanning, launch with banners, notice dialog and launch error", async () => {
    const { page, host, service } = await openLauncher(browser, { lang, signedIn: true });
    host.report = null; // hold the scan so the picture can be taken
    service.releases = [release({ version: "1.1.0" }), release({ id: 900, gpuVariant: "launcher", version: "0.2.0" })];
    await page.locator("[data-view=scanning]").waitFor();
    await screenshot(page, `${lang}-scanning`);
    await host.deliver({ ...NVIDIA_REPORT });
    await page.locator("[data-view=launch]").waitFor();
    await expect.poll(() => page.getByTestId("banner-launcher_update").textContent()).toContain(text.launcherBanner);
    await screenshot(page, `${lang}-launch-banner`);
    expect(await seriousAxeViolations(page)).toEqual([]);
    await host.deliver({ engineRunning: true, isLaunching: false });
    await page.getByRole("button", { name: text.stopFirst }).click();
    await page.getByRole("alertdialog", { name: text.warning }).waitFor();
    await screenshot(page, `${lang}-launch-running-notice`);
    expect(await seriousAxeViolations(page)).toEqual([]);
    await page.getByRole("button", { name: text.confirm }).click();
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    // While the engine runs the banner only explains; nothing goes to the host.
    expect(host.names()).toEqual(["startEnvironmentCheck"]);
  });

  it("update screens and the error view", async () => {
    const { page, host, service } = await openLauncher(browser, { lang, signedIn: true });
    service.releases = [release({ isMandatory: true })];
    await page.locator("[data-view=update][data-screen=confirm]").waitFor();
    await screenshot(page, `${lang}-update-confirm`);
    await page.getByTestId("update-action").click();
    await page.locator("[data-view=update][data-screen=downloading]").waitFor();
    await expect.poll(() => host.names()).toContain("startUpdate");
    await host.deliver({ updateProgress: 37, updateState: "downloading", updateSpeedMB: 16.4, remainingSeconds: 21 });
    await expect.poll(() => page.getByTestId("update-percent").textContent()).toBe("37%");
    await screenshot(page, `${lang}-update-downloading`);
    await host.deliver({ updateProgress: 95, updateState: "extracting", updateSpeedMB: 0, remainingSeconds: 0 });
    await page.locator("[data-view=update][data-screen=extracting]").waitFor();
    await screenshot(page, `${lang}-update-extracting`);
    await host.deliver({ updateProgress: -1, updateError: "Checksum mismatch for Quellix.exe" });
    await page.locator("[data-view=update][data-screen=error]").waitFor();
    await expect.poll(() => page.getByTestId("update-error").textContent()).toBe("Checksum mismatch for Quellix.exe");
    await screenshot(page, `${lang}-update-error`);

    const second = await openLauncher(browser, { lang, signedIn: true });
    second.host.report = { ...NVIDIA_REPORT, gpuSmArch: 70, gpuModel: "NVIDIA TITAN V" };
    await second.page.locator("[data-view=error]").waitFor();
    expect(await second.page.getByTestId("error-message").textContent()).toBe(text.noEngine);
    expect(await second.page.getByRole("button", { name: text.retry }).count()).toBe(1);
    await screenshot(second.page, `${lang}-error-no-engine`);
    expect(await seriousAxeViolations(second.page)).toEqual([]);
  });
});
