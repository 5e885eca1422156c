import { describe, expect, it } from "vitest";
import { translatorFor } from "../i18n/language";
import { isApplyFailure, updateFailureText } from "./failureText";

describe("update failure texts", () => {
  it.each([
    ["en", "DISK_SPACE_ERROR:2048.0:1024.0", "Insufficient disk space. Required: 2048 MB, Free: 1024 MB. Please clean up your disk and try again. (Free up at least 1.0 GB to continue)"],
    ["zh", "DISK_SPACE_ERROR:2048.0:1024.0", "磁盘空间不足。需要约 2048 MB，可用空间为 1024 MB。请清理磁盘空间并重试。 (请至少释放 1.0 GB 的空间以继续)"],
    ["en", "DISK_SPACE_ERROR:5000.7:120.2", "Insufficient disk space. Required: 5000 MB, Free: 120 MB. Please clean up your disk and try again. (Free up at least 4.8 GB to continue)"],
    ["en", "DISK_SPACE_ERROR:garbage", "DISK_SPACE_ERROR:garbage"],
    ["en", "Failed to apply staging update. Is the engine still running?", "Failed to apply update. The engine might still be running or locked. Please make sure the game is fully closed and try again."],
    ["en", "Staging directory swap failed after retries", "Failed to apply update. The engine might still be running or locked. Please make sure the game is fully closed and try again."],
    ["zh", "could not apply staging update", "应用更新失败，可能是引擎仍处于运行或占用状态。请确保彻底关闭游戏后重试。"],
    ["en", "SHA-256 mismatch", "SHA-256 mismatch"],
    ["en", "", "Download failed. Please try again."],
  ])("%s: %j", (lang, error, expected) => {
    expect(updateFailureText(error, translatorFor(lang))).toBe(expected);
  });

  it.each([
    ["directory swap failed", true],
    ["apply staging update", true],
    ["Failed to apply staging update", true],
    ["Apply Staging Update", false],
    ["delta_validation_failed", false],
  ])("%j is an apply failure: %s", (text, expected) => {
    expect(isApplyFailure(text)).toBe(expected);
  });
});
