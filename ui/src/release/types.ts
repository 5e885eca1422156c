// Shapes shared by release selection and its callers.

export interface ReleaseRecord {
  id?: string | number;
  version?: string;
  gpuVariant?: string;
  status?: string;
  publishedAt?: string;
  createdAt?: string;
  rolloutPercent?: number | null;
  targetDeviceIds?: string | null;
  minSmArch?: number | null;
  maxSmArch?: number | null;
  checksumSha256?: string;
  sizeBytes?: number;
  uncompressedSizeBytes?: number;
  deltaBaseVersion?: string | null;
  deltaDownloadUrl?: string | null;
  deltaChecksumSha256?: string | null;
  deltaSizeBytes?: number | null;
  deltaUncompressedSizeBytes?: number | null;
  isMandatory?: boolean;
  changelog?: string;
}

export interface DetectedGpu {
  vendor: string;
  model: string;
  smArch?: number;
}

export interface CheckResult {
  supported: boolean;
  updateRequired: boolean;
  reason?: string;
  message?: string;
  versionId?: string | number;
  isMandatory?: boolean;
  version?: string;
  checksumSha256?: string;
  sizeBytes?: number;
  uncompressedSizeBytes?: number;
  isDelta?: boolean;
  changelog?: string;
  detectedGpu?: DetectedGpu;
  gpuVariant?: string;
}

export type ComponentType = "launcher" | "engine";

export interface ResolvedUpdate {
  componentType: ComponentType;
  versionId: string | number;
  version: string;
  sizeBytes: number;
  uncompressedSizeBytes: number;
  changelog: string;
  checksumSha256: string;
  isMandatory: boolean;
  isDelta: boolean;
  gpuVariant?: string;
}

// The members of the host's report that release selection reads.
export interface ReleaseEnv {
  gpuVendor?: string;
  gpuModel?: string;
  gpuSmArch?: number;
  deviceFingerprint?: string;
  engineInstalled?: boolean;
  engineVariant?: string;
  currentVersion?: string;
  launcherVersion?: string;
}

export interface FlowError {
  reason: string;
  message: string;
  detectedGpu?: DetectedGpu;
  isPermanent?: boolean;
}
