// A reply the test holds back until it opens the gate: lets a test decide
// exactly when a request of the page gets its answer, or keep it hanging.

import type { Reply } from "./loopbackServer";

export class Gate {
  private waiting: Array<() => void> = [];
  private opened = false;
  arrivals = 0;

  reply(reply: Reply): () => Promise<Reply> {
    return async () => {
      this.arrivals++;
      if (!this.opened) await new Promise<void>((resolve) => this.waiting.push(resolve));
      return reply;
    };
  }

  open(): void {
    this.opened = true;
    for (const resolve of this.waiting.splice(0)) resolve();
  }
}
