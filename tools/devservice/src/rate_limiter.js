// Sliding-window counters kept in memory, with an injected clock.
export class RateLimiter {
  constructor(now) {
    this.now = now;
    this.events = new Map();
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

  record(key) {
    const list = this.events.get(key) || [];
    list.push(this.now());
    this.events.set(key, list);
  }

  clear(key) {
    this.events.delete(key);
  }
}
