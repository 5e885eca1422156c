// Package sizes as the update view shows them: GB above 100 MiB, else MB,
// one decimal; the downloaded share uses the total's unit.

const MIB = 1048576;
const GIB = 1073741824;
const GB_THRESHOLD = 100 * MIB;

function inUnitOf(total: number, bytes: number): string {
  return total > GB_THRESHOLD ? `${(bytes / GIB).toFixed(1)} GB` : `${(bytes / MIB).toFixed(1)} MB`;
}

export function formatPackageSize(bytes: number): string {
  if (!bytes || bytes <= 0) return "";
  return inUnitOf(bytes, bytes);
}

export function formatDownloaded(progressPercent: number, total: number): string {
  if (!total || total <= 0) return "";
  return inUnitOf(total, (progressPercent / 100) * total);
}
