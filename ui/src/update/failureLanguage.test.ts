import { describe, expect, it } from "vitest";
import { translatorFor } from "../i18n/language";
import { updateFailureLanguage, updateFailureText } from "./failureText";

// The language the update view marks a host failure with must be the one its
// shown text is written in.
describe("the language of an update failure text", () => {
  it.each([
    ["DISK_SPACE_ERROR:2048.0:1024.0", "zh", "zh"],
    ["DISK_SPACE_ERROR:garbage", "zh", "en"],
    ["Failed to apply staging update. Is the engine still running?", "zh", "zh"],
    ["SHA-256 mismatch", "zh", "en"],
    ["", "zh", "en"],
  ])("%j on the %s page is %s", (error, pageLang, expected) => {
    const lang = pageLang as "zh" | "en";
    const text = updateFailureText(error, translatorFor(lang));
    expect(updateFailureLanguage(error, lang), text).toBe(expected);
  });
});
