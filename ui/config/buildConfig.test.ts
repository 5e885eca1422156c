import { describe, expect, it } from "vitest";
import { contentSecurityPolicy, readBuildTimeUrls } from "./buildConfig";

describe("build-time service addresses", () => {
  it.each([
    [{}, "http://127.0.0.1:8787/api/v1", "http://127.0.0.1:8787"],
    [{ QUELLIX_API_BASE_URL: "https://api.example.test/api/v1///", QUELLIX_CDN_BASE_URL: "https://cdn.example.test/" }, "https://api.example.test/api/v1", "https://cdn.example.test"],
    [{ QUELLIX_API_BASE_URL: "" }, "http://127.0.0.1:8787/api/v1", "http://127.0.0.1:8787"],
  ])("%j", (env, api, cdn) => {
    expect(readBuildTimeUrls(env)).toEqual({ apiBaseUrl: api, cdnBaseUrl: cdn });
  });

  it.each(["not a url", "ftp://files.example.test", "javascript:alert(1)"])("refuses %j", (value) => {
    expect(() => readBuildTimeUrls({ QUELLIX_API_BASE_URL: value })).toThrow();
  });

  it("allows connections to exactly the two origins and no eval", () => {
    const csp = contentSecurityPolicy({ apiBaseUrl: "https://api.example.test/api/v1", cdnBaseUrl: "https://cdn.example.test:8443" });
    expect(csp).toContain("connect-src https://api.example.test https://cdn.example.test:8443;");
    expect(csp).toContain("default-src 'none'");
    expect(csp).not.toContain("unsafe-eval");
    expect(contentSecurityPolicy({ apiBaseUrl: "http://127.0.0.1:8787/api/v1", cdnBaseUrl: "http://127.0.0.1:8787" })).toContain("connect-src http://127.0.0.1:8787;");
  });
});
