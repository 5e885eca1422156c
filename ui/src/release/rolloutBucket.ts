// Stable bucket 0..99 of a device for staged rollouts: the Java-style string
// hash over UTF-16 code units, wrapped to signed 32 bits.

export function rolloutBucket(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) {
    h = ((h << 5) - h + text.charCodeAt(i)) | 0;
  }
  // Math.abs(-2^31) is 2^31 as a double, so the smallest value lands on 48.
  return Math.abs(h) % 100;
}
