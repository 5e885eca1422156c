import { describe, expect, it } from "vitest";
import { rolloutBucket } from "./rolloutBucket";

// Reference: Java's String.hashCode with exact integers, reduced to int32.
function referenceBucket(text: string): number {
  let h = 0n;
  for (let i = 0; i < text.length; i++) h = (h * 31n + BigInt(text.charCodeAt(i))) % (1n << 32n);
  const signed = h >= 1n << 31n ? h - (1n << 32n) : h;
  const magnitude = signed < 0n ? -signed : signed;
  return Number(magnitude % 100n);
}

describe("rolloutBucket", () => {
  it.each([
    [""],
    ["a"],
    ["default-fp"],
    ["3f2a9c0d5e7b1a4c8d6e2f0a9b3c5d7e1f4a6b8c0d2e4f6a8b0c2d4e6f8a0b2c"],
    ["设备-指纹"],
    ["zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"],
  ])("matches the 32-bit string hash for %j", (text) => {
    expect(rolloutBucket(text)).toBe(referenceBucket(text));
  });

  it("maps a hash of exactly -2^31 to 48", () => {
    const text = "dzexp\uD7FE7";
    expect(referenceBucket(text)).toBe(48);
    expect(rolloutBucket(text)).toBe(48);
  });

  it("always gives the same bucket for the same device, within 0..99", () => {
    for (let i = 0; i < 500; i++) {
      const fp = `device-${i}-${i * 7919}`;
      const bucket = rolloutBucket(fp);
      expect(bucket).toBe(rolloutBucket(fp));
      expect(bucket).toBeGreaterThanOrEqual(0);
      expect(bucket).toBeLessThan(100);
    }
  });
});
