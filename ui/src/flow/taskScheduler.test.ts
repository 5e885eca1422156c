import { describe, expect, it } from "vitest";
import { ManualTimers } from "../testing/manualTimers";
import { TaskScheduler } from "./taskScheduler";

function recorder(results: boolean[], timers: ManualTimers) {
  const calls: number[] = [];
  let i = 0;
  const callback = async () => {
    calls.push(timers.now());
    return results[Math.min(i++, results.length - 1)];
  };
  return { calls, callback };
}

describe("TaskScheduler", () => {
  it("repeats the check hourly after success and every minute after failure", async () => {
    const timers = new ManualTimers();
    const start = timers.now();
    const check = recorder([true, false, false, true, true], timers);
    const telemetry = recorder([true], timers);
    const scheduler = new TaskScheduler(timers);
    scheduler.startTasks({ checkCallback: check.callback, telemetryCallback: telemetry.callback, pollIntervalMs: 3600000 });
    await timers.advance(3600000 + 60000 + 60000 + 3600000 + 1);
    expect(check.calls.map((t) => t - start)).toEqual([0, 3600000, 3660000, 3720000, 7320000]);
  });

  it("sends telemetry until it succeeds once, retrying every minute", async () => {
    const timers = new ManualTimers();
    const start = timers.now();
    const check = recorder([true], timers);
    const telemetry = recorder([false, false, true], timers);
    const scheduler = new TaskScheduler(timers);
    scheduler.startTasks({ checkCallback: check.callback, telemetryCallback: telemetry.callback, pollIntervalMs: 3600000 });
    await timers.advance(10 * 3600000);
    expect(telemetry.calls.map((t) => t - start)).toEqual([0, 60000, 120000]);
  });

  it("a throwing callback counts as a failure", async () => {
    const timers = new ManualTimers();
    const scheduler = new TaskScheduler(timers);
    let n = 0;
    scheduler.startTasks({
      checkCallback: async () => {
        n++;
        throw new Error("x");
      },
      telemetryCallback: async () => true,
      pollIntervalMs: 3600000,
    });
    await timers.advance(120000);
    expect(n).toBe(3);
  });

  it("stop cancels both loops, also for a callback still running; start restarts telemetry", async () => {
    const timers = new ManualTimers();
    const scheduler = new TaskScheduler(timers);
    let release: (v: boolean) => void = () => {};
    let checks = 0;
    let uploads = 0;
    const options = {
      checkCallback: () => {
        checks++;
        return new Promise<boolean>((r) => (release = r));
      },
      telemetryCallback: async () => {
        uploads++;
        return false;
      },
      pollIntervalMs: 1000,
    };
    scheduler.startTasks(options);
    await timers.settle();
    scheduler.stopTasks();
    release(true);
    await timers.advance(10 * 3600000);
    expect({ checks, uploads, pending: timers.pendingCount }).toEqual({ checks: 1, uploads: 1, pending: 0 });
    scheduler.startTasks({ ...options, telemetryCallback: async () => (uploads++, true) });
    await timers.settle();
    expect(uploads).toBe(2);
    scheduler.stopTasks();
  });
});
