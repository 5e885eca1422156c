// Dotted version comparison over the first three components.

function components(version: string): number[] {
  let text = version.trim();
  if (text.startsWith("v") || text.startsWith("V")) text = text.slice(1);
  return text.split(".").map((piece) => {
    const value = parseInt(piece, 10);
    return Number.isNaN(value) ? 0 : value;
  });
}

// True when a is strictly newer than b; anything is newer than no version.
export function isNewerVersion(a: string | null | undefined, b: string | null | undefined): boolean {
  if (b === undefined || b === null || b === "") return true;
  const left = components(a ?? "");
  const right = components(b);
  for (let i = 0; i < 3; i++) {
    const l = left[i] ?? 0;
    const r = right[i] ?? 0;
    if (l !== r) return l > r;
  }
  return false;
}
