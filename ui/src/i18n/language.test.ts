import { describe, expect, it } from "vitest";
import { fillPlaceholders, initialLanguage, translate } from "./language";
import { EN_TEXTS, ZH_TEXTS } from "./tables";

describe("translation tables", () => {
  it("hold the same keys in both languages", () => {
    expect(Object.keys(ZH_TEXTS).sort()).toEqual(Object.keys(EN_TEXTS).sort());
  });

  it.each([
    ["en", "btn.lang", "语言"],
    ["zh", "btn.lang", "Language"],
    ["en", "title.launcher", "Quellix Launch Terminal"],
    ["zh", "title.launcher", "Quellix 启动终端"],
    ["fr", "btn.close", "Close"],
    ["en", "no.such.key", "no.such.key"],
    ["zh", "error.account_banned", "账号已被封禁"],
  ])("%s %s reads %j", (lang, key, text) => {
    expect(translate(lang, key)).toBe(text);
  });
});

describe("initialLanguage", () => {
  it.each([
    ["en", "zh-CN", "en"],
    ["zh", "en-US", "zh"],
    ["de", "zh-TW", "zh"],
    [null, "zh", "zh"],
    [null, "en-GB", "en"],
    [null, undefined, "en"],
  ])("stored %j, browser %j gives %s", (stored, browser, expected) => {
    expect(initialLanguage(stored, browser)).toBe(expected);
  });
});

describe("fillPlaceholders", () => {
  it("replaces known placeholders and keeps unknown ones", () => {
    expect(fillPlaceholders("v{version} {other}", { version: "1.2" })).toBe("v1.2 {other}");
  });
});
