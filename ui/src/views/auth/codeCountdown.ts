// The send-code button's 60-second countdown, one tick per second.

import type { TimerHandle, Timers } from "../../platform/timers";

export const CODE_COUNTDOWN_SECONDS = 60;

export class CodeCountdown {
  private remaining = 0;
  private handle: TimerHandle | null = null;

  constructor(
    private readonly timers: Timers,
    private readonly onChange: (secondsLeft: number) => void,
  ) {}

  get secondsLeft(): number {
    return this.remaining;
  }

  start(seconds = CODE_COUNTDOWN_SECONDS): void {
    this.stop();
    this.remaining = seconds;
    this.onChange(this.remaining);
    this.schedule();
  }

  stop(): void {
    if (this.handle !== null) this.timers.clearTimeout(this.handle);
    this.handle = null;
  }

  private schedule(): void {
    this.handle = this.timers.setTimeout(() => {
      this.remaining -= 1;
      this.onChange(this.remaining);
      if (this.remaining > 0) this.schedule();
      else this.handle = null;
    }, 1000);
  }
}

export function sendCodeLabel(secondsLeft: number, normalLabel: string): string {
  return secondsLeft > 0 ? `${secondsLeft}s` : normalLabel;
}
