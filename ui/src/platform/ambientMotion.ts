// The backdrop's slow animations cost frames for as long as they run. A window
// nobody is looking at (hidden, minimised or behind another one) keeps its
// picture but pauses them; the stylesheet pauses every ambient animation while
// the root element carries data-ambient="paused".

export interface WindowFocusSource {
  readonly hidden: boolean;
  hasFocus(): boolean;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

export interface AmbientTarget {
  readonly dataset: DOMStringMap;
}

export function ambientMotionAllowed(source: WindowFocusSource): boolean {
  return !source.hidden && source.hasFocus();
}

// Keeps `target`'s data-ambient in step with what `doc` and `win` report; returns the way to stop.
export function followAmbientMotion(doc: WindowFocusSource, win: Pick<WindowFocusSource, "addEventListener" | "removeEventListener">, target: AmbientTarget): () => void {
  const update = () => {
    if (ambientMotionAllowed(doc)) delete target.dataset.ambient;
    else target.dataset.ambient = "paused";
  };
  const events: Array<[Pick<WindowFocusSource, "addEventListener" | "removeEventListener">, string]> = [
    [doc, "visibilitychange"],
    [win, "focus"],
    [win, "blur"],
  ];
  for (const [source, type] of events) source.addEventListener(type, update);
  update();
  return () => {
    for (const [source, type] of events) source.removeEventListener(type, update);
  };
}
