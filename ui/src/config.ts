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
// How long the launch button stays busy when the host never confirms the
// start. A failed start is only shown by the host's own message box, so
// without this limit the button would stay disabled for good. The host hashes
// the whole engine program before starting it, which takes seconds on a slow
// disk; 30 s covers that with room to spare.
export const LAUNCH_ANSWER_TIMEOUT_MS = 30000;
export const LAUNCHER_TOKEN_KEY = "launcher_token";
export const LAUNCHER_USER_KEY = "launcher_user";
