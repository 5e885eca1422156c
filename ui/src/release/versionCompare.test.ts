import { describe, expect, it } from "vitest";
import { isNewerVersion } from "./versionCompare";

describe("isNewerVersion", () => {
  it.each([
    ["1.0.0", "", true],
    ["1.0.0", undefined, true],
    ["0.0.1", null, true],
    ["v2.0.0", "2.0.0", false],
    ["2.0.0", "V2.0.0", false],
    ["2.0", "2.0.0", false],
    ["2.0.1", "2.0", true],
    ["2.0.0.9", "2.0.0", false],
    ["1.10.0", "1.9.9", true],
    ["1.9.9", "1.10.0", false],
    [" 1.2.3 ", "1.2.2", true],
    ["1.x.0", "1.0.0", false],
    ["1.2.3-beta", "1.2.2", true],
    ["2", "1.9.9", true],
    ["1.0.0", "1.0.1", false],
  ])("%j newer than %j is %s", (a, b, expected) => {
    expect(isNewerVersion(a, b as string | undefined)).toBe(expected);
  });
});
