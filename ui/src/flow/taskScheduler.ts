// Background loops of the launch view: the update check (hourly after a
// success, every minute after a failure) and one telemetry upload (retried
// every minute until it succeeds once).

import { RETRY_INTERVAL_MS } from "../config";
import { pageTimers, type TimerHandle, type Timers } from "../platform/timers";

export interface TaskOptions {
  checkCallback: () => Promise<boolean>;
  telemetryCallback: () => Promise<boolean>;
  pollIntervalMs: number;
}

export class TaskScheduler {
  private checkTimer: TimerHandle | null = null;
  private telemetryTimer: TimerHandle | null = null;
  // Bumped on every start and stop so a callback still running from an
  // earlier start cannot schedule itself again.
  private generation = 0;

  constructor(private readonly timers: Timers = pageTimers) {}

  // Changes whenever the tasks are started or stopped; a callback compares it
  // before acting on a result that arrived after a stop.
  get currentGeneration(): number {
    return this.generation;
  }

  startTasks(options: TaskOptions): void {
    this.stopTasks();
    const generation = this.generation;
    void this.runCheck(options, generation);
    void this.runTelemetry(options, generation);
  }

  stopTasks(): void {
    this.generation++;
    if (this.checkTimer !== null) this.timers.clearTimeout(this.checkTimer);
    if (this.telemetryTimer !== null) this.timers.clearTimeout(this.telemetryTimer);
    this.checkTimer = null;
    this.telemetryTimer = null;
  }

  private async runCheck(options: TaskOptions, generation: number): Promise<void> {
    const ok = await settle(options.checkCallback);
    if (generation !== this.generation) return;
    const delay = ok ? options.pollIntervalMs : RETRY_INTERVAL_MS;
    this.checkTimer = this.timers.setTimeout(() => void this.runCheck(options, generation), delay);
  }

  private async runTelemetry(options: TaskOptions, generation: number): Promise<void> {
    const ok = await settle(options.telemetryCallback);
    if (generation !== this.generation || ok) return;
    this.telemetryTimer = this.timers.setTimeout(() => void this.runTelemetry(options, generation), RETRY_INTERVAL_MS);
  }
}

// A callback that throws counts as a failed run, not as a stopped loop.
async function settle(callback: () => Promise<boolean>): Promise<boolean> {
  try {
    return await callback();
  } catch {
    return false;
  }
}
