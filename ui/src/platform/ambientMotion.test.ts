import { describe, expect, it } from "vitest";
import { followAmbientMotion } from "./ambientMotion";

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
  doc.hidden = initial.hidden;
  doc.focused = initial.focused;
  const target = { dataset: {} as DOMStringMap };
  const stop = followAmbientMotion(doc, win, target);
  return { doc, win, target, stop };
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

  it("stops following once stopped", () => {
    const { doc, win, target, stop } = setUp({ hidden: false, focused: true });
    stop();
    doc.focused = false;
    win.dispatchEvent(new Event("blur"));
    expect(target.dataset.ambient).toBeUndefined();
  });
});
