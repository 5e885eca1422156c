// Which view follows the release checks. Shared by the verification sequence
// and the launch view's background check so both decide by the same rules.

import type { ResolvedUpdate } from "../release/types";

export interface CheckFindings {
  launcherUpdate: ResolvedUpdate | null;
  engineUpdate: ResolvedUpdate | null;
  // False when the engine check found no package family for this machine.
  engineSupported: boolean;
  // An engine of the variant this machine needs is installed.
  engineUsable: boolean;
}

export type FollowingView =
  | { view: "update"; update: ResolvedUpdate }
  | { view: "error"; error: "unsupported_gpu" | "no_active_release" }
  | { view: "launch"; update: ResolvedUpdate | null };

export function followingView(findings: CheckFindings): FollowingView {
  const { launcherUpdate, engineUpdate, engineSupported, engineUsable } = findings;
  if (launcherUpdate?.isMandatory) return { view: "update", update: launcherUpdate };
  if (!engineSupported) return { view: "error", error: "unsupported_gpu" };
  if (engineUpdate?.isMandatory) return { view: "update", update: engineUpdate };
  if (!engineUsable) {
    const update = launcherUpdate ?? engineUpdate;
    return update ? { view: "update", update } : { view: "error", error: "no_active_release" };
  }
  return { view: "launch", update: launcherUpdate ?? engineUpdate ?? null };
}
