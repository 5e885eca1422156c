import { describe, expect, it } from "vitest";
import { formatDownloaded, formatPackageSize } from "./sizes";

describe("package sizes", () => {
  it.each([
    [157286400, "0.1 GB"],
    [52428800, "50.0 MB"],
    [104857600, "100.0 MB"],
    [104857601, "0.1 GB"],
    [2147483648, "2.0 GB"],
    [1048576 * 1.25, "1.3 MB"],
    [0, ""],
  ])("%d bytes reads %j", (bytes, text) => {
    expect(formatPackageSize(bytes)).toBe(text);
  });

  it.each([
    [50, 52428800, "25.0 MB"],
    [50, 2147483648, "1.0 GB"],
    [0, 157286400, "0.0 GB"],
    [40, 0, ""],
  ])("%d%% of %d bytes reads %j", (percent, total, text) => {
    expect(formatDownloaded(percent, total)).toBe(text);
  });
});
