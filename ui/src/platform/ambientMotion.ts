// The backdrop's slow animations cost frames for as long as they run, and on
// a machine that draws in software every frame is paid for by the processor.
// They run only while someone is using the window: it is shown, it has the
// focus and the user has moved the pointer or typed within the last
// AMBIENT_REST_MS. Otherwise the picture stays where it is and asks for no
// frames. The stylesheet pauses every ambient animation while the root
// element carries data-ambient="paused".

import type { TimerHandle, Timers } from "./timers";

export const AMBIENT_REST_MS = 12_000;

const INPUT_EVENTS = ["pointermove", "pointerdown", "keydown", "wheel"];

interface EventSource {
  addEventListener(type: string, listener: () => void, options?: { passive?: boolean }): void;
  removeEventListener(type: string, listener: () => void): void;
}

export interface WindowFocusSource extends EventSource {
  readonly hidden: boolean;
  hasFocus(): boolean;
}

export interface AmbientTarget {
  readonly dataset: DOMStringMap;
}

// Keeps `target`'s data-ambient in step with what `doc` and `win` report; returns the way to stop.
export function followAmbientMotion(doc: WindowFocusSource, win: EventSource, target: AmbientTarget, timers: Timers): () => void {
  let lastInputAt = timers.now();
  let restTimer: TimerHandle | null = null;

  const recentlyUsed = () => timers.now() - lastInputAt < AMBIENT_REST_MS;
  const update = () => {
    if (!doc.hidden && doc.hasFocus() && recentlyUsed()) delete target.dataset.ambient;
    else target.dataset.ambient = "paused";
  };
  // One timer for the whole quiet spell: input only moves lastInputAt, and the
  // timer looks again when the spell could have run out.
  const scheduleRest = (delay: number) => {
    restTimer = timers.setTimeout(() => {
      restTimer = null;
      const quietFor = timers.now() - lastInputAt;
      if (quietFor < AMBIENT_REST_MS) scheduleRest(AMBIENT_REST_MS - quietFor);
      else update();
    }, delay);
  };
  const onInput = () => {
    lastInputAt = timers.now();
    if (restTimer === null) scheduleRest(AMBIENT_REST_MS);
    if (target.dataset.ambient === "paused") update();
  };

  const listeners: Array<[EventSource, string, () => void]> = [
    [doc, "visibilitychange", update],
    [win, "focus", update],
    [win, "blur", update],
    ...INPUT_EVENTS.map((type): [EventSource, string, () => void] => [win, type, onInput]),
  ];
  for (const [source, type, listener] of listeners) source.addEventListener(type, listener, { passive: true });
  scheduleRest(AMBIENT_REST_MS);
  update();
  return () => {
    for (const [source, type, listener] of listeners) source.removeEventListener(type, listener);
    if (restTimer !== null) timers.clearTimeout(restTimer);
  };
}
