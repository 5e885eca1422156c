// The page renders with Preact behind React's API. React refuses an object
// where an element's content belongs (for instance a host message whose field
// holds an object instead of text) and the render error boundary then shows
// the error view; Preact would quietly draw nothing in its place. This hook
// gives elements React's refusal, so bad data fails as loudly as it did.

import { Fragment, isValidElement, options, type VNode } from "preact";

export const OBJECT_CHILD_ERROR = "Objects are not valid as a React child";

function checkChild(child: unknown): void {
  if (child === null || typeof child !== "object") return;
  if (Array.isArray(child)) {
    for (const item of child) checkChild(item);
    return;
  }
  if (isValidElement(child)) return;
  throw new Error(`${OBJECT_CHILD_ERROR} (found: object with keys {${Object.keys(child).join(", ")}})`);
}

// Components may take anything as children (render functions, data); only
// elements and fragments put their children on the screen.
export function refuseObjectChildren(): void {
  const previous = options.vnode;
  options.vnode = (vnode: VNode) => {
    if (typeof vnode.type === "string" || vnode.type === Fragment) checkChild((vnode.props as { children?: unknown }).children);
    previous?.(vnode);
  };
}
