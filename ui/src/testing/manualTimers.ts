// A hand-driven clock for tests: callbacks run only when the test advances
// time, in due order, with real I/O and promise work flushed in between.

import type { TimerHandle, Timers } from "../platform/timers";

interface Pending {
  id: number;
  due: number;
  callback: () => void;
}

export function flushIo(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}

function realDelay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export class ManualTimers implements Timers {
  // realIo: false for code that does no I/O; settling then only drains promise chains and takes
  // no real time, however far the clock is advanced.
  constructor(private readonly options: { realIo?: boolean } = {}) {}

  private current = 1_700_000_000_000;
  private nextId = 1;
  private pending: Pending[] = [];

  now = (): number => this.current;

  setTimeout = (callback: () => void, ms: number): TimerHandle => {
    const id = this.nextId++;
    this.pending.push({ id, due: this.current + Math.max(0, ms), callback });
    return id as unknown as TimerHandle;
  };

  clearTimeout = (handle: TimerHandle): void => {
    this.pending = this.pending.filter((p) => p.id !== (handle as unknown as number));
  };

  get pendingCount(): number {
    return this.pending.length;
  }

  get pendingDelays(): number[] {
    return this.pending.map((p) => p.due - this.current).sort((a, b) => a - b);
  }

  async advance(ms: number): Promise<void> {
    const target = this.current + ms;
    await this.settle();
    for (;;) {
      const next = this.pending.filter((p) => p.due <= target).sort((a, b) => a.due - b.due || a.id - b.id)[0];
      if (!next) break;
      this.pending = this.pending.filter((p) => p !== next);
      this.current = next.due;
      next.callback();
      await this.settle();
    }
    this.current = target;
    await this.settle();
  }

  // Lets real I/O (loopback HTTP) and promise chains run to completion.
  async settle(rounds = 8): Promise<void> {
    if (this.options.realIo === false) {
      for (let i = 0; i < rounds; i++) await Promise.resolve();
      return;
    }
    for (let i = 0; i < rounds; i++) {
      await flushIo();
      await realDelay(1);
    }
  }

  // Waits in real time (the manual clock stands still) until the condition holds.
  async until(condition: () => boolean, timeoutMs = 5000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (!condition()) {
      if (Date.now() > deadline) throw new Error("condition not met in time");
      await realDelay(2);
    }
    await this.settle();
  }
}
