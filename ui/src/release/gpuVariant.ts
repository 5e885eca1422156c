// Which engine package a machine needs, from its graphics vendor and CUDA
// compute architecture.

const NVIDIA_ARCH_VARIANTS: Readonly<Record<number, string>> = {
  61: "trt8",
  75: "trt10",
  86: "trt10",
  89: "trt10",
  120: "trt10",
};

export function resolveGpuVariant(gpuVendor: string | undefined, gpuSmArch: unknown): string {
  const vendor = (gpuVendor ?? "").toUpperCase();
  if (vendor.includes("AMD") || vendor.includes("ATI")) return "dml";
  if (vendor.includes("INTEL")) return "intel";
  if (vendor.includes("NVIDIA")) {
    const arch = Number(gpuSmArch);
    if (Object.prototype.hasOwnProperty.call(NVIDIA_ARCH_VARIANTS, arch)) return NVIDIA_ARCH_VARIANTS[arch];
  }
  return "unknown";
}
