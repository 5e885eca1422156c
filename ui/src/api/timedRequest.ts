// Every request of the page has a deadline. Without one a server that accepts
// the connection and never answers would hold the scanning or update view
// forever; with it the request fails like any other network failure and the
// view offers its retry.
//
// 20 s: the service answers in well under a second, so the limit only has to
// cover a slow or congested link (TLS set-up, a retransmitted packet or two)
// and the largest answer, the release list. It stays below the 30 s the page
// already gives the host for its hardware scan, so the scanning view never
// waits longer on the network than on the machine.

import type { Timers } from "../platform/timers";

export const REQUEST_TIMEOUT_MS = 20_000;

// A key of the language tables, so that a view showing the error text
// translates it.
export const REQUEST_TIMEOUT_TEXT = "error.request_timeout";

// Runs `work` (a fetch and the reading of its body) with an abort signal that
// fires after `timeoutMs`; a run past the deadline rejects with
// REQUEST_TIMEOUT_TEXT.
export function withDeadline<T>(timers: Timers, timeoutMs: number, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const timer = timers.setTimeout(() => {
      controller.abort();
      reject(new Error(REQUEST_TIMEOUT_TEXT));
    }, timeoutMs);
    work(controller.signal).then(
      (value) => {
        timers.clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        timers.clearTimeout(timer);
        reject(controller.signal.aborted ? new Error(REQUEST_TIMEOUT_TEXT) : error);
      },
    );
  });
}
