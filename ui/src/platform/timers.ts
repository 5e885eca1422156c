// Timer seam: production uses the browser's timers, tests pass their own so
// waits, retries and countdowns run fast and exactly.

export type TimerHandle = ReturnType<typeof setTimeout>;

export interface Timers {
  setTimeout(callback: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
  now(): number;
}

export const browserTimers: Timers = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle),
  now: () => Date.now(),
};

// Whoever embeds the page may hand it a clock before the page's script runs,
// under this global name. A test harness does, so that the page's long waits
// (the host's 30 s to answer, request deadlines) pass when the test says,
// not in real time.
export const EMBEDDER_CLOCK_GLOBAL = "__quellixClock";

export function embedderTimers(scope: object): Timers | null {
  const candidate = (scope as Record<string, unknown>)[EMBEDDER_CLOCK_GLOBAL] as Partial<Timers> | undefined;
  if (!candidate || typeof candidate !== "object") return null;
  const { setTimeout: set, clearTimeout: clear, now } = candidate;
  if (typeof set !== "function" || typeof clear !== "function" || typeof now !== "function") return null;
  return {
    setTimeout: (callback, ms) => set.call(candidate, callback, ms),
    clearTimeout: (handle) => clear.call(candidate, handle),
    now: () => now.call(candidate),
  };
}

// The clock the page runs on: the embedder's when one was given, else the browser's.
export const pageTimers: Timers = embedderTimers(globalThis) ?? browserTimers;

export function sleep(timers: Timers, ms: number): Promise<void> {
  return new Promise((resolve) => timers.setTimeout(resolve, ms));
}
