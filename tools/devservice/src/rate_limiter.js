// Sliding-window counters kept in memory, with an injected clock.

// No window is longer than a day; older events are dropped now and then so that keys that are
// never asked about again do not pile up.
const LONGEST_WINDOW_MS = 24 * 3600 * 1000;
const PRUNE_EVERY = 1000;

export class RateLimiter {
  constructor(now) {
    this.now = now;
    this.events = new Map();
    this.recordsSincePrune = 0;
  }

  prune() {
    for (const key of [...this.events.keys()]) this.recent(key, LONGEST_WINDOW_MS);
  }

  recent(key, windowMs) {
    const since = this.now() - windowMs;
    const kept = (this.events.get(key) || []).filter((t) => t > since);
    if (kept.length > 0) this.events.set(key, kept);
    else this.events.delete(key);
    return kept;
  }

  // True when fewer than limit events of key happened within the window.
  allows(key, limit, windowMs) {
    return this.recent(key, windowMs).length < limit;
  }

  // Returns the event's time, which forget() takes to take it back.
  record(key) {
    if (++this.recordsSincePrune >= PRUNE_EVERY) {
      this.recordsSincePrune = 0;
      this.prune();
    }
    const list = this.events.get(key) || [];
    const at = this.now();
    list.push(at);
    this.events.set(key, list);
    return at;
  }

  // Takes back one event of key recorded at the given time.
  forget(key, at) {
    const list = this.events.get(key);
    if (!list) return;
    const index = list.lastIndexOf(at);
    if (index >= 0) list.splice(index, 1);
    if (list.length === 0) this.events.delete(key);
  }

  clear(key) {
    this.events.delete(key);
  }
}
