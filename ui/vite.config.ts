import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { viteSingleFile } from "vite-plugin-singlefile";
import { readBuildTimeUrls, contentSecurityPolicy } from "./config/buildConfig";
import { fontSubsetPlugin } from "./config/fontSubset";

const urls = readBuildTimeUrls(process.env);

// The document carries its own policy: scripts and styles only inline (the
// page is one file), no eval, and network access only to the two service
// origins the page was built for.
function contentSecurityPolicyPlugin(): Plugin {
  return {
    name: "quellix-csp",
    transformIndexHtml(html) {
      return html.replace("%QUELLIX_CSP%", contentSecurityPolicy(urls));
    },
  };
}

export default defineConfig({
  plugins: [tailwindcss(), fontSubsetPlugin(fileURLToPath(new URL("./src", import.meta.url))), viteSingleFile({ removeViteModuleLoader: true }), contentSecurityPolicyPlugin()],
  esbuild: { jsx: "automatic" },
  define: {
    __QUELLIX_API_BASE_URL__: JSON.stringify(urls.apiBaseUrl),
    __QUELLIX_CDN_BASE_URL__: JSON.stringify(urls.cdnBaseUrl),
  },
  resolve: {
    // The page is written against React's API and runs on Preact's implementation of it: the
    // same components in a fraction of react-dom's size, which the one inlined file carries.
    alias: [
      { find: "@fontsource", replacement: fileURLToPath(new URL("./node_modules/@fontsource", import.meta.url)) },
      { find: /^react-dom\/client$/, replacement: "preact/compat/client" },
      { find: /^react-dom\/server$/, replacement: "preact/compat/server" },
      { find: /^react(-dom)?$/, replacement: "preact/compat" },
      { find: /^react\/jsx-(dev-)?runtime$/, replacement: "preact/jsx-runtime" },
    ],
  },
  build: {
    target: "es2022",
    assetsInlineLimit: 100_000_000,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
  },
  test: {
    include: ["src/**/*.test.ts", "config/**/*.test.ts"],
    environment: "node",
  },
});
