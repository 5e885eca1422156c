import type { CheckResult, ComponentType, ResolvedUpdate } from "./types";

export function toResolvedUpdate(componentType: ComponentType, result: CheckResult | null | undefined): ResolvedUpdate | null {
  if (!result || !result.updateRequired || result.versionId === undefined || result.versionId === null || result.versionId === "") {
    return null;
  }
  return {
    componentType,
    versionId: result.versionId,
    version: result.version ?? "",
    sizeBytes: result.sizeBytes ?? 0,
    uncompressedSizeBytes: result.uncompressedSizeBytes ?? 0,
    changelog: result.changelog ?? "",
    checksumSha256: result.checksumSha256 ?? "",
    isMandatory: Boolean(result.isMandatory),
    isDelta: Boolean(result.isDelta),
    gpuVariant: result.gpuVariant,
  };
}
