import { describe, expect, it } from "vitest";
import { embedderTimers, EMBEDDER_CLOCK_GLOBAL, type TimerHandle } from "./timers";

describe("the clock an embedder hands the page", () => {
  it("is used, called on its own object, when it has all three members", () => {
    const scheduled: Array<[number, number]> = [];
    const cleared: unknown[] = [];
    const clock = {
      time: 1234,
      now() {
        return this.time;
      },
      setTimeout(_callback: () => void, ms: number) {
        scheduled.push([this.time, ms]);
        return 7;
      },
      clearTimeout(handle: unknown) {
        cleared.push(handle);
      },
    };
    const timers = embedderTimers({ [EMBEDDER_CLOCK_GLOBAL]: clock });
    expect(timers).not.toBeNull();
    expect(timers!.now()).toBe(1234);
    const handle = timers!.setTimeout(() => {}, 30000);
    timers!.clearTimeout(handle);
    expect(scheduled).toEqual([[1234, 30000]]);
    expect(cleared).toEqual([7 as unknown as TimerHandle]);
  });

  it.each([
    ["no clock", {}],
    ["a clock that is not an object", { [EMBEDDER_CLOCK_GLOBAL]: 5 }],
    ["a clock without now", { [EMBEDDER_CLOCK_GLOBAL]: { setTimeout: (): number => 1, clearTimeout: () => {} } }],
    ["a clock without clearTimeout", { [EMBEDDER_CLOCK_GLOBAL]: { setTimeout: (): number => 1, now: (): number => 0 } }],
  ])("is not used when there is %s", (_name, scope) => {
    expect(embedderTimers(scope)).toBeNull();
  });
});
