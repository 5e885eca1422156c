// Shows one view at a time. When the flow moves on, the old view fades out
// first and the next one mounts only then, so a view never renders against
// state the flow is still replacing (a retry, for one, re-renders after the
// host's fresh report has arrived).

import { useState, type AnimationEvent, type ReactNode } from "react";

export function ViewSwitch<Key extends string>({ current, render }: { current: Key; render: (key: Key) => ReactNode }) {
  const [shown, setShown] = useState(current);
  const leaving = shown !== current;
  const onAnimationEnd = (event: AnimationEvent<HTMLDivElement>) => {
    if (leaving && event.target === event.currentTarget) setShown(current);
  };
  return (
    <div key={shown} className={`${leaving ? "leave-view" : "enter-view"} h-full`} onAnimationEnd={onAnimationEnd}>
      {render(shown)}
    </div>
  );
}
