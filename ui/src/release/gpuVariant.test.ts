import { describe, expect, it } from "vitest";
import { resolveGpuVariant } from "./gpuVariant";

describe("resolveGpuVariant", () => {
  it.each([
    ["AMD", 0, "dml"],
    ["Advanced Micro Devices (AMD)", undefined, "dml"],
    ["ATI Technologies", 0, "dml"],
    ["Intel", 0, "intel"],
    ["intel", 86, "intel"],
    ["NVIDIA", 61, "trt8"],
    ["NVIDIA", 75, "trt10"],
    ["nvidia", 86, "trt10"],
    ["NVIDIA", 89, "trt10"],
    ["NVIDIA", 120, "trt10"],
    ["NVIDIA", 70, "unknown"],
    ["NVIDIA", 0, "unknown"],
    ["NVIDIA", undefined, "unknown"],
    ["Unknown", 86, "unknown"],
    ["", 86, "unknown"],
  ])("%s with architecture %s needs %s", (vendor, arch, expected) => {
    expect(resolveGpuVariant(vendor, arch)).toBe(expected);
  });
});
