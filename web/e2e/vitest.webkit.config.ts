import { defineConfig } from "vitest/config";

// The WebKitGTK smoke test: one browser session through WebKitWebDriver.
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    include: ["e2e/**/*.webkit.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
  },
});
