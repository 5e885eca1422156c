// Download addresses and download outcome reports for the update view.

import { postJson } from "./apiClient";

export interface DownloadUrlResponse {
  downloadUrl?: string;
}

export function fingerprintForServer(fingerprint: string | undefined): string {
  return fingerprint || "unknown-device";
}

export function requestDownloadUrl(
  versionId: string | number,
  checksumSha256: string,
  fingerprint: string | undefined,
  isDelta: boolean,
): Promise<DownloadUrlResponse> {
  return postJson<DownloadUrlResponse>("/version/download-url", {
    versionId,
    checksumSha256,
    deviceFingerprint: fingerprintForServer(fingerprint),
    isDelta,
  });
}

export async function reportDownload(
  versionId: string | number,
  fingerprint: string | undefined,
  result: "success" | "failed",
): Promise<void> {
  try {
    await postJson("/version/download/report", { versionId, deviceFingerprint: fingerprintForServer(fingerprint), result });
  } catch (error) {
    console.error("Failed to report download:", error);
  }
}
