import { describe, expect, it } from "vitest";
import { ManualTimers } from "../testing/manualTimers";
import { AMBIENT_REST_MS, followAmbientMotion } from "./ambientMotion";

class FakeWindowState extends EventTarget {
  hidden = false;
  focused = true;
  hasFocus(): boolean {
    return this.focused;
  }
}

function setUp(initial: { hidden: boolean; focused: boolean }) {
  const doc = new FakeWindowState();
  const win = new EventTarget();
  const timers = new ManualTimers({ realIo: false });
  doc.hidden = initial.hidden;
  doc.focused = initial.focused;
  const target = { dataset: {} as DOMStringMap };
  const stop = followAmbientMotion(doc, win, target, timers);
  return { doc, win, target, timers, stop };
}

describe("followAmbientMotion", () => {
  it.each([
    { hidden: false, focused: true, paused: undefined },
    { hidden: false, focused: false, paused: "paused" },
    { hidden: true, focused: true, paused: "paused" },
    { hidden: true, focused: false, paused: "paused" },
  ])("starts paused only when the window is hidden or unfocused: %o", ({ hidden, focused, paused }) => {
    const { target } = setUp({ hidden, focused });
    expect(target.dataset.ambient).toBe(paused);
  });

  it("pauses on blur and on hiding, and resumes when visible and focused again", () => {
    const { doc, win, target } = setUp({ hidden: false, focused: true });

    doc.focused = false;
    win.dispatchEvent(new Event("blur"));
    expect(target.dataset.ambient).toBe("paused");

    doc.focused = true;
    win.dispatchEvent(new Event("focus"));
    expect(target.dataset.ambient).toBeUndefined();

    doc.hidden = true;
    doc.dispatchEvent(new Event("visibilitychange"));
    expect(target.dataset.ambient).toBe("paused");

    doc.hidden = false;
    doc.dispatchEvent(new Event("visibilitychange"));
    expect(target.dataset.ambient).toBeUndefined();
  });

  it("comes to rest after a quiet spell without input and moves again on input", async () => {
    const { win, target, timers } = setUp({ hidden: false, focused: true });
    await timers.advance(AMBIENT_REST_MS - 1);
    expect(target.dataset.ambient).toBeUndefined();
    await timers.advance(1);
    expect(target.dataset.ambient).toBe("paused");

    win.dispatchEvent(new Event("pointermove"));
    expect(target.dataset.ambient).toBeUndefined();
    await timers.advance(AMBIENT_REST_MS / 2);
    win.dispatchEvent(new Event("keydown"));
    // The quiet spell starts again at the key press.
    await timers.advance(AMBIENT_REST_MS - 1);
    expect(target.dataset.ambient).toBeUndefined();
    await timers.advance(1);
    expect(target.dataset.ambient).toBe("paused");
    expect(timers.pendingCount).toBe(0);
  });

  it("input does not start the motion in a window that is not focused", () => {
    const { win, target } = setUp({ hidden: false, focused: false });
    win.dispatchEvent(new Event("wheel"));
    expect(target.dataset.ambient).toBe("paused");
  });

  it("stops following once stopped", () => {
    const { doc, win, target, timers, stop } = setUp({ hidden: false, focused: true });
    stop();
    doc.focused = false;
    win.dispatchEvent(new Event("blur"));
    expect(target.dataset.ambient).toBeUndefined();
    expect(timers.pendingCount).toBe(0);
  });
});
