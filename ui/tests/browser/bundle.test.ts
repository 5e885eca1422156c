import { readFileSync, statSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { PAGE_FILE } from "./harness";

describe("the built page", () => {
  it("carries no stand-in for the host and stays within its budget", () => {
    const html = readFileSync(PAGE_FILE, "utf8");
    // Texts only the development stand-in uses.
    expect(html).not.toContain("Quellix engine launched successfully");
    expect(html).not.toContain("Applying engine update...");
    expect(html).not.toContain("NVIDIA TITAN");
    expect(statSync(PAGE_FILE).size).toBeLessThanOrEqual(350_000);
  });
});
