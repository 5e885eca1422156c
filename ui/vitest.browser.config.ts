import { defineConfig } from "vitest/config";

// Real-browser tests: Debian's Chromium driven by playwright-core against the
// built single-file page. One file at a time: the machine is small.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
    // Software-rendered Chromium on a busy machine can take seconds for a step; the 1 s default
    // turns slowness into failures. Polls return as soon as the value is right.
    expect: { poll: { timeout: 20000, interval: 50 } },
  },
});
