// The one top-level heading of a view. It takes the focus when it appears, so
// a keyboard or screen-reader user lands on the new view instead of on a
// control of the view that just left.

import { useEffect, useRef, type ReactNode } from "react";

export function ViewHeading(props: { id: string; className: string; lang?: string; testId?: string; children: ReactNode }) {
  const ref = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    const active = document.activeElement;
    // A dialog that holds the focus keeps it.
    if (active && active !== document.body && active.closest("[role=dialog],[role=alertdialog]")) return;
    ref.current?.focus({ preventScroll: true });
  }, []);
  return (
    <h1 ref={ref} id={props.id} tabIndex={-1} lang={props.lang} data-testid={props.testId} className={`${props.className} outline-none`}>
      {props.children}
    </h1>
  );
}
