// Constants of the page. The two service addresses are fixed when the page
// is built (see config/buildConfig.ts).

declare const __QUELLIX_API_BASE_URL__: string;
declare const __QUELLIX_CDN_BASE_URL__: string;

function trimTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, "");
}

export const API_BASE_URL = trimTrailingSlashes(
  typeof __QUELLIX_API_BASE_URL__ === "string" ? __QUELLIX_API_BASE_URL__ : "http://127.0.0.1:8787/api/v1",
);
export const CDN_BASE_URL = trimTrailingSlashes(
  typeof __QUELLIX_CDN_BASE_URL__ === "string" ? __QUELLIX_CDN_BASE_URL__ : "http://127.0.0.1:8787",
);
export const POLL_INTERVAL_MS = 3600000;
export const RETRY_INTERVAL_MS = 60000;
export const SCAN_TIMEOUT_MS = 30000;
export const MIN_VERIFICATION_DISPLAY_MS = 1000;
export const LAUNCHER_TOKEN_KEY = "launcher_token";
export const LAUNCHER_USER_KEY = "launcher_user";
