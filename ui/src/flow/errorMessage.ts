// Which text the error view shows for a flow error.

import type { Translate } from "../i18n/language";
import type { FlowError } from "../release/types";

const NETWORK_NOISE = ["failed", "error", "network", "Network"];

export function errorViewMessage(error: FlowError | null, t: Translate, isKey: (text: string) => boolean): string {
  const reason = error?.reason ?? "";
  const message = error?.message ?? "";
  switch (reason) {
    case "GPU_NOT_SUPPORTED":
      return t("tip.hardware_unsupported");
    case "NO_ENGINE_FOR_GPU":
      return t("tip.no_engine_for_gpu");
    case "NO_ACTIVE_RELEASE":
      return t("tip.no_active_release");
    case "NATIVE_TIMEOUT":
      return t("tip.native_timeout");
    case "NETWORK":
      return message && !NETWORK_NOISE.some((word) => message.includes(word)) ? message : t("tip.network_error");
    default:
      break;
  }
  if (message && isKey(message)) return t(message);
  return message || t("tip.network_error");
}

export function isPermanentError(error: FlowError | null): boolean {
  if (!error) return false;
  if (error.isPermanent !== undefined && error.isPermanent !== null) return Boolean(error.isPermanent);
  return error.reason === "GPU_NOT_SUPPORTED";
}
