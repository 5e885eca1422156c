// Build-time settings of the page: the service addresses baked into the
// document and the Content-Security-Policy derived from them.

export interface BuildTimeUrls {
  apiBaseUrl: string;
  cdnBaseUrl: string;
}

export const DEFAULT_API_BASE_URL = "http://127.0.0.1:8787/api/v1";
export const DEFAULT_CDN_BASE_URL = "http://127.0.0.1:8787";

function trimTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, "");
}

function checkedUrl(name: string, value: string): string {
  const parsed = new URL(value); // throws on a malformed address: fail the build, not the page
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
    throw new Error(`${name} must be an http or https address, got ${value}`);
  }
  return trimTrailingSlashes(value);
}

export function readBuildTimeUrls(env: Record<string, string | undefined>): BuildTimeUrls {
  return {
    apiBaseUrl: checkedUrl("QUELLIX_API_BASE_URL", env.QUELLIX_API_BASE_URL || DEFAULT_API_BASE_URL),
    cdnBaseUrl: checkedUrl("QUELLIX_CDN_BASE_URL", env.QUELLIX_CDN_BASE_URL || DEFAULT_CDN_BASE_URL),
  };
}

export function contentSecurityPolicy(urls: BuildTimeUrls): string {
  const origins = [...new Set([new URL(urls.apiBaseUrl).origin, new URL(urls.cdnBaseUrl).origin])];
  return [
    "default-src 'none'",
    "script-src 'unsafe-inline'",
    "style-src 'unsafe-inline'",
    "font-src data:",
    "img-src data:",
    `connect-src ${origins.join(" ")}`,
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}
